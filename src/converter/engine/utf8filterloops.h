// The filter's loops for one vector width W, included once per width by
// utf8filtervector.cpp inside a region compiled for that width's instructions.

MORVIK_INLINE Step convertToFull(const Utf8FilterTables &t, const unsigned char *in, std::size_t n, unsigned char *out,
                                 bool atEnd)
{
    const W::Full scan(t);
    std::size_t p = 0;
    unsigned char *o = out;
#if MORVIK_SHUFFLES
    // Whole vectors, so that the next load never waits for what this one found.
    const Expander expander(t);
    while (n - p >= W::width) {
        const W::V v = W::load(in + p);
        const std::uint64_t stops = scan.stops(v);
        if (stops == 0) {
            W::store(o, v);
            p += W::width;
            o += W::width;
            continue;
        }
        std::size_t done = 0;
        for (; done < W::width; done += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + p + done));
            if (((stops >> done) & 0xFFFF) == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o), x);
                o += 16;
                continue;
            }
            const std::size_t took = expander.convert(x, o);
            if (took < 16) {
                done += took;
                break;
            }
        }
        p += done;
        if (done < W::width) {
            // A change that does not expand, or a byte before it: through the table.
            const unsigned b = in[p++];
            if (b < 0x80)
                o = put(o, t.ascii[b]);
            else
                *o++ = static_cast<unsigned char>(b);
        }
    }
#else
    while (n - p >= W::width) {
        const W::V v = W::load(in + p);
        W::store(o, v);
        const std::uint64_t stops = scan.stops(v);
        const std::size_t keep = stops == 0 ? W::width : lowestBit(stops);
        p += keep;
        o += keep;
        // ASCII that follows goes through the table without a branch per byte.
        while (p < n && in[p] < 0x80)
            o = put(o, t.ascii[in[p++]]);
    }
#endif
    return finish(t, in, p, n, out, o, atEnd);
}

MORVIK_INLINE Step convertToHalf(const Utf8FilterTables &t, const unsigned char *in, std::size_t n, unsigned char *out,
                                 bool atEnd)
{
    std::size_t p = 0;
    unsigned char *o = out;
#if MORVIK_SHUFFLES
    // A block is tested with the two bytes after it, which must be there.
    const W::Half half(t);
    while (n - p >= W::width + 2) {
        const W::Half::Block block = half.block(in + p);
        if ((block.leads | block.others) == 0) {
            W::store(o, block.x);
            p += W::width;
            o += W::width;
            continue;
        }
        std::uint64_t leads = block.leads;
        std::uint64_t keep = 0;
        const std::size_t end = takeBlock(leads, block.others, W::width, keep);
        if (end == 0) {
            o = put(o, t.wide[Utf8FilterTables::wideIndex(in[p], in[p + 1], in[p + 2])]);
            p += 3;
            continue;
        }
        o = W::Half::compactBlock(block.y, keep, o);
        p += end;
    }
#else
    // Each vector is tested with the byte after it, which must be there.
    while (n - p > W::width) {
        const W::V v = W::load(in + p);
        W::store(o, v);
        const std::uint64_t stops = W::halfStops(v, W::load(in + p + 1));
        if (stops == 0) {
            p += W::width;
            o += W::width;
            continue;
        }
        const std::size_t keep = lowestBit(stops);
        p += keep;
        o += keep;
        if (n - p < 3)
            break;
        const unsigned b2 = in[p + 2];
        if ((b2 & 0xC0) != 0x80) {
            *o++ = in[p++];
            continue;
        }
        o = put(o, t.wide[Utf8FilterTables::wideIndex(in[p], in[p + 1], b2)]);
        p += 3;
    }
#endif
    return finish(t, in, p, n, out, o, atEnd);
}

MORVIK_INLINE Find findFirstChange(const Utf8FilterTables &t, const unsigned char *in, std::size_t n, bool atEnd)
{
    std::size_t p = 0;
    if (t.direction == Direction::ToFull) {
        const W::Full scan(t);
        while (n - p >= W::width) {
            const std::uint64_t stops = scan.stops(W::load(in + p));
            if (stops == 0) {
                p += W::width;
                continue;
            }
            p += lowestBit(stops);
            const Utf8Bytes &to = t.ascii[in[p]];
            if (to[3] != 1 || to[0] != in[p])
                return {p, 1};
            ++p;
        }
    } else {
        while (n - p > W::width) {
            const std::uint64_t stops = W::halfStops(W::load(in + p), W::load(in + p + 1));
            if (stops == 0) {
                p += W::width;
                continue;
            }
            p += lowestBit(stops);
            if (n - p < 3)
                break;
            const unsigned b2 = in[p + 2];
            if ((b2 & 0xC0) != 0x80) {
                ++p;
                continue;
            }
            const Utf8Bytes &to = t.wide[Utf8FilterTables::wideIndex(in[p], in[p + 1], b2)];
            if (to[3] != 3 || std::memcmp(to.data(), in + p, 3) != 0)
                return {p, 3};
            p += 3;
        }
    }
    const Find rest = utf8reference::findChange(t, in + p, n - p, atEnd);
    return {p + rest.offset, rest.length};
}

MORVIK_INLINE Step convertChunk(const Utf8FilterTables &t, const unsigned char *in, std::size_t n, unsigned char *out,
                           bool atEnd)
{
    return t.direction == Direction::ToFull ? convertToFull(t, in, n, out, atEnd)
                                            : convertToHalf(t, in, n, out, atEnd);
}

