#pragma once

#include "engine/characterfilter.h"
#include "engine/utf8widthfilter.h"
#include "rules/mapping.h"

#include <cstddef>
#include <memory>
#include <vector>

// Conversion with protection at nearly the speed of the plain filter. Protection
// changes the result only in a piece (see characterfilter.h) that holds a separator between
// digits, a ':' before '/', an '@' or a "www.": a piece with an address goes through
// the CharacterFilter, a separator in a piece without one takes its digit's width
// directly, and everything between them goes through the vector filter, which gives
// the same bytes there. A long run without white space, where the CharacterFilter cuts its
// pieces, goes through the CharacterFilter whole. Conversion only: checks count lines
// and columns, which the CharacterFilter does; and a mapping with sequences needs it
// throughout.
namespace morvik::converter {

class ProtectedFilter
{
public:
    // mapping must have no sequences.
    ProtectedFilter(const Mapping &mapping, unsigned protection);

    // As CharacterFilter::process converting without change reports: appends the
    // result of in[0..n) to out; unless atEnd, stops before a piece the next chunk
    // may continue (at most CharacterFilter::maxPiece bytes); returns the bytes
    // consumed. Each input starts with reset().
    std::size_t process(const unsigned char *in, std::size_t n, bool atEnd, std::vector<unsigned char> &out);
    void reset() noexcept { m_slow.reset(); }

    // Where protection may change the piece around in[at], whose piece lies in
    // in[0..n): true for every such place, and for a few more.
    bool maySite(const unsigned char *in, std::size_t n, std::size_t at) const noexcept;

private:
    std::size_t nextSite(const unsigned char *in, std::size_t n, std::size_t from) const noexcept;
    // Whether an address may start to be marked at in[at].
    bool urlSite(const unsigned char *in, std::size_t n, std::size_t at) const noexcept;
    // Where the separator that ends at in[at] starts, when it stands between two digits.
    std::size_t separatorStart(const unsigned char *in, std::size_t n, std::size_t at) const noexcept;
    static constexpr std::size_t notSeparator = std::size_t(-1);
    void convertFast(const unsigned char *in, std::size_t n, std::vector<unsigned char> &out) const;
    void convertBlock(const unsigned char *in, std::size_t n, std::vector<unsigned char> &out);

    Utf8WidthFilter m_fast;
    UnitMapping m_units;
    CharacterFilter m_slow;
    unsigned m_protection;
    std::unique_ptr<unsigned char[]> m_scratch; // the vector filter's output for one block
};

} // namespace morvik::converter
