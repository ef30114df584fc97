"""What the benchmark's text generators share: a file of SIZE bytes drawn from a pool
of lines or paragraphs."""


def write_drawn(out, size, pool, rng):
    """Writes items of pool (bytes) in random order until the next would not fit, then
    an ASCII line that fills up to exactly SIZE bytes, so that the file stays valid
    UTF-8 of the asked size."""
    written = 0
    with open(out, "wb") as f:
        chunk = []
        while True:
            item = rng.choice(pool)
            if written + len(item) > size:
                break
            chunk.append(item)
            written += len(item)
            if len(chunk) >= 4096:
                f.write(b"".join(chunk))
                chunk = []
        rest = size - written
        chunk.append(b"x" * (rest - 1) + b"\n" if rest else b"")
        f.write(b"".join(chunk))
