#pragma once

#include "engine/utf8tablevector.h"
#include "engine/utf8widthfilter.h"
#include "rules/mapping.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The width conversion on UTF-8 for mappings that the vector filter cannot run: those
// beyond the routines' table (katakana, signs, Hangul) and those with sequences of at
// most two characters each way (ｶﾞ -> ガ, ガ -> ｶﾞ). Only a few lead bytes can start a
// change; stretches without them are copied sixteen bytes at a time, and each
// character that may change is looked up in a table per lead byte, with one
// character of lookahead for a sequence. Every byte that is not part of a valid
// sequence is copied unchanged, as in the other filters.
namespace morvik::converter {

class Utf8TableFilter
{
public:
    // Whether the filter can run mapping: sequences of one or two characters becoming
    // at most two, and no change on lead bytes E0, ED or F0-F4.
    static bool supports(const Mapping &mapping) noexcept;
    explicit Utf8TableFilter(const Mapping &mapping);

    using Step = Utf8WidthFilter::Step;
    // As Utf8WidthFilter::convert: unless atEnd, stops before a character that the
    // next chunk may complete or continue into a sequence (at most maxCarry bytes).
    Step convert(const unsigned char *in, std::size_t n, unsigned char *out, bool atEnd) const noexcept;

    static constexpr std::size_t maxCarry = 5;
    std::size_t outputBound(std::size_t n) const noexcept { return m_growth * n + 64; }

private:
    // What one character becomes: up to two characters' bytes, copied as one word.
    struct Entry {
        unsigned char bytes[8] = {};
        std::uint8_t length = 0;
        std::uint16_t pairs = 0; // 1 + its row in m_pairs when a sequence may start here
    };

    bool convertOne(const unsigned char *&p, const unsigned char *end, unsigned char *&o, bool atEnd) const noexcept;
    void setEntry(char16_t c, std::u16string_view to);
    void prepareVectorPath();
    void prepareHalfVectorPath();
    void prepareFoldVectorPath();
    Entry *entryOf(char16_t c);

    std::array<Entry, 128> m_ascii;
    std::array<std::int16_t, 256> m_blockOf; // lead byte -> its table in m_blocks, or -1
    std::vector<std::vector<Entry>> m_blocks;
    std::array<bool, 256> m_hot = {};          // lead bytes that may start a change
    std::array<unsigned char, 4> m_hotLeads = {}; // the hot bytes above 7F, when few
    std::size_t m_hotLeadCount = 0;
    bool m_vectorScan = false;
    unsigned char m_asciiLow = 0xFF, m_asciiHigh = 0; // hot ASCII bytes lie within
    std::array<const Entry *, 256> m_blockTable;   // m_blocks by lead byte
    std::vector<char16_t> m_seconds;                // second characters of sequences
    struct SecondBytes {
        unsigned char bytes[4] = {};
        std::uint8_t length = 0;
    };
    std::vector<SecondBytes> m_secondBytes; // their UTF-8
    std::vector<Entry> m_pairs;                     // row * m_seconds.size() + second
    std::size_t m_growth = 1;
    std::unique_ptr<kanavector::Tables> m_vector; // when the mapping has its shape
    std::unique_ptr<kanavector::HalfTables> m_halfVector;
    std::unique_ptr<kanavector::FoldTables> m_foldVector;
};

} // namespace morvik::converter
