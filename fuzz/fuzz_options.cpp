// morvik-convert's option sets against a plain reference: every class selection,
// kept characters and full stop form must convert each well-formed character as the
// QString routine does, or for the kana, symbols and Hangul classes as Qt's Unicode
// data pairs it (width decompositions, and composition for the voiced marks), then
// put back what the options leave alone; check mode must name the same characters at
// the same positions, in every column unit, on its fast and its character-by-character
// path; protection must not depend on where reads end; and a protected conversion,
// which takes the vector path between the places protection changes, must give the
// bytes of the character-by-character filter alone.
//
// Input: byte 0 picks the direction (bit 0: towards half width, and with bit 1 a
// fold), the full-width full stop (bit 1, towards full width), the
// protection (bits 2-3) and the read size (bits 4-7); byte 1 the classes (bits 0-6)
// and Unicode's pairs (bit 7); byte 2 how many of the next bytes are kept characters
// (bits 0-1, when bits 2-3 are clear; bit 7 of each such byte gives it in full width);
// the rest is the text.

#include "engine/characterfilter.h"
#include "engine/pipeline.h"
#include "rules/selection.h"
#include "utf8reference.h"
#include "widthconversion.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace morvik::converter;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

struct Reference {
    Direction direction;
    unsigned classes;
    bool fullWidthPeriod;
    bool unicode;
    std::u16string keep; // as given: nothing changes from or into these
};
Reference reference;

// The class of a character by its half-width form, written out once more on purpose.
unsigned referenceClass(char16_t half)
{
    if (half == u' ')
        return Space;
    if ((half >= u'a' && half <= u'z') || (half >= u'A' && half <= u'Z'))
        return Letters;
    if (half >= u'0' && half <= u'9')
        return Digits;
    return Punct;
}

bool kept(char16_t c)
{
    return reference.keep.find(c) != std::u16string::npos;
}

// The width partner of c in Unicode's data as Qt has it, and the class of the pair;
// 0 when c has none or its pair is the routines' (ASCII and the space).
char16_t unicodePartner(char16_t c, bool &narrow, unsigned &characterClass)
{
    const QChar ch(c);
    narrow = ch.decompositionTag() == QChar::Narrow;
    if (!narrow && ch.decompositionTag() != QChar::Wide)
        return 0;
    const QString parts = ch.decomposition();
    if (parts.size() != 1)
        return 0;
    const char16_t partner = parts[0].unicode();
    const char16_t half = narrow ? c : partner;
    if (half <= 0x7E)
        return 0;
    characterClass = half >= 0xFF61 && half <= 0xFF9F ? Kana : half >= 0xFFA0 && half <= 0xFFDC ? Hangul : Symbols;
    return partner;
}

// What one unit becomes in the reference's direction, before --keep.
char16_t referenceUnit(char16_t c, char16_t kernel)
{
    const bool toFull = reference.direction == Direction::ToFull;
    const bool fold = reference.direction == Direction::Fold;
    if (c == 0x3002 && fold)
        return c;
    if (c == 0x3002 && !toFull) {
        if (!reference.unicode && (reference.classes & Punct))
            return u'.';
        return reference.classes & Kana ? char16_t(0xFF61) : c;
    }
    if (kernel != c) {
        const char16_t half = toFull ? c : kernel;
        if (!(referenceClass(half) & reference.classes))
            return c;
        return toFull && c == u'.' && (reference.fullWidthPeriod || reference.unicode) ? char16_t(0xFF0E) : kernel;
    }
    // Towards full width a narrow form becomes its partner, and a partner its wide form;
    // a fold turns every form into its partner.
    static const auto pairs = [] {
        std::vector<std::pair<char16_t, unsigned>> toFullOf(0x10000), toHalfOf(0x10000), foldOf(0x10000);
        for (char32_t other = 0x80; other < 0x10000; ++other) {
            bool narrow = false;
            unsigned characterClass = 0;
            const char16_t partner = unicodePartner(char16_t(other), narrow, characterClass);
            if (!partner)
                continue;
            const char16_t half = narrow ? char16_t(other) : partner;
            const char16_t full = narrow ? partner : char16_t(other);
            toFullOf[half] = {full, characterClass};
            toHalfOf[full] = {half, characterClass};
            foldOf[other] = {partner, characterClass};
        }
        return std::make_tuple(toFullOf, toHalfOf, foldOf);
    }();
    const auto &pair = fold ? std::get<2>(pairs)[c] : toFull ? std::get<0>(pairs)[c] : std::get<1>(pairs)[c];
    return pair.first && (pair.second & reference.classes) ? pair.first : c;
}

const std::vector<char16_t> &referenceTable()
{
    static std::map<std::tuple<Direction, unsigned, bool, bool>, std::vector<char16_t>> tables;
    auto &table = tables[{reference.direction, reference.classes, reference.fullWidthPeriod, reference.unicode}];
    if (table.empty()) {
        QString all(0x10000, QChar(0));
        for (char32_t c = 0; c < 0x10000; ++c)
            all[qsizetype(c)] = QChar(char16_t(c));
        QString kernel;
        if (reference.direction == Direction::ToFull)
            ToFullWidth(all, kernel);
        else
            ToHalfWidth(all, kernel);
        table.resize(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c)
            table[c] = referenceUnit(char16_t(c), kernel[qsizetype(c)].unicode());
    }
    return table;
}

void referenceRoutine(QString text, QString &result)
{
    const std::vector<char16_t> &table = referenceTable();
    const bool toFull = reference.direction == Direction::ToFull;
    const bool joins = toFull || reference.direction == Direction::Fold;
    const bool kana = reference.classes & Kana;
    result.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char16_t next = i + 1 < text.size() ? text[i + 1].unicode() : 0;
        if (kana && joins && (next == 0xFF9E || next == 0xFF9F) && c >= 0xFF66 && c <= 0xFF9D) {
            const QString pair = QString(QChar(table[c])) + QChar(table[next]);
            const QString joined = pair.normalized(QString::NormalizationForm_C);
            if (joined.size() == 1 && !kept(c) && !kept(next) && !kept(joined[0].unicode())) {
                result += joined;
                ++i;
                continue;
            }
        }
        if (kana && !joins) {
            const QString parts = QString(QChar(c)).normalized(QString::NormalizationForm_D);
            if (parts.size() == 2 && (parts[1] == QChar(0x3099) || parts[1] == QChar(0x309A))
                && table[parts[0].unicode()] != parts[0].unicode() && c != parts[0].unicode()) {
                const char16_t base = table[parts[0].unicode()];
                const char16_t mark = table[parts[1].unicode()];
                if (!kept(c) && !kept(base) && !kept(mark)) {
                    result += QChar(base);
                    result += QChar(mark);
                    continue;
                }
            }
        }
        const char16_t to = table[c];
        result += QChar(kept(c) || kept(to) ? c : to);
    }
}

struct Output {
    QByteArray bytes;
    std::vector<Change> changes;
};

// Reads return at most readSize bytes, so that they end inside sequences and pieces.
Output runPipeline(Pipeline &pipeline, const QByteArray &text, std::size_t readSize, bool checkToo)
{
    Output result;
    qsizetype position = 0;
    const ReadFunction read = [&](unsigned char *buffer, std::size_t size) {
        const qsizetype count = std::min<qsizetype>({qsizetype(size), qsizetype(readSize), text.size() - position});
        std::copy(text.constData() + position, text.constData() + position + count, buffer);
        position += count;
        return long(count);
    };
    check(pipeline.convert(read,
                           [&](const unsigned char *data, std::size_t size) {
                               result.bytes.append(reinterpret_cast<const char *>(data), qsizetype(size));
                               return true;
                           })
              .status
          == StreamResult::Done);
    if (checkToo) {
        position = 0;
        check(pipeline.check(read, [&](const Change &change) { result.changes.push_back(change); }, false).status
              == StreamResult::Done);
    }
    return result;
}

bool sameChanges(const std::vector<Change> &a, const std::vector<Change> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].line != b[i].line || a[i].column != b[i].column || a[i].byte != b[i].byte || a[i].from != b[i].from
            || a[i].to != b[i].to)
            return false;
    }
    return true;
}

// Building a mapping and its filters takes longer than a run, and most runs reuse
// an option set, so the last few are kept.
struct Pipelines {
    Mapping mapping;
    Pipeline plain;
    CharacterFilter characterFilter;
    // Made when first needed: each protected pipeline builds a vector filter of its own.
    std::optional<Pipeline> protectedBy[3];
    std::optional<CharacterFilter> characterFilterProtectedBy[3];
    explicit Pipelines(const Mapping &m)
        : mapping(m)
        , plain(m, 0, chunkSize)
        , characterFilter(m, 0)
    {
    }
    Pipeline &protectedPipeline(unsigned protection)
    {
        if (!protectedBy[protection - 1])
            protectedBy[protection - 1].emplace(mapping, protection, chunkSize);
        return *protectedBy[protection - 1];
    }
    CharacterFilter &protectedCharacterFilter(unsigned protection)
    {
        if (!characterFilterProtectedBy[protection - 1])
            characterFilterProtectedBy[protection - 1].emplace(mapping, protection);
        return *characterFilterProtectedBy[protection - 1];
    }
    static constexpr std::size_t chunkSize = 61;
};

Pipelines &pipelinesFor(const Selection &selection)
{
    using Key = std::tuple<Direction, bool, bool, unsigned, std::u16string>;
    static std::map<Key, std::unique_ptr<Pipelines>> cache;
    const Key key{reference.direction, reference.fullWidthPeriod, reference.unicode, reference.classes, reference.keep};
    auto &entry = cache[key];
    if (!entry) {
        if (cache.size() > 16) {
            cache.clear();
            return pipelinesFor(selection);
        }
        entry = std::make_unique<Pipelines>(selectMapping(reference.direction, selection));
    }
    return *entry;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    Selection selection;
    reference.direction = (data[0] & 3) == 3 ? Direction::Fold : (data[0] & 1) ? Direction::ToHalf : Direction::ToFull;
    reference.fullWidthPeriod = (data[0] & 2) && reference.direction == Direction::ToFull;
    selection.period = reference.fullWidthPeriod ? Period::FullWidth : Period::Ideographic;
    const unsigned protection = (data[0] >> 2) & 3;
    const std::size_t readSize = std::size_t(data[0] >> 4) * 4 + 1;
    reference.classes = selection.classes = data[1] & EveryClass;
    reference.unicode = selection.unicode = data[1] & 0x80;
    reference.keep.clear();
    // Kept characters in one run out of four, so that option sets repeat often.
    const std::size_t keepBytes = std::min<std::size_t>((data[2] & 0x0C) == 0 ? data[2] & 3 : 0, size - 3);
    for (std::size_t i = 0; i < keepBytes; ++i) {
        const char16_t half = char16_t(0x20 + (data[3 + i] & 0x7F) % 95);
        const bool fullWidth = data[3 + i] & 0x80;
        const char16_t given = !fullWidth ? half : half == u' ' ? char16_t(0x3000) : char16_t(half + 0xFEE0);
        reference.keep += given;
        selection.keep += given;
    }
    const std::size_t offset = 3 + keepBytes;
    const QByteArray text(reinterpret_cast<const char *>(data + offset), qsizetype(size - offset));
    // The reference knows no directives (tst_pipeline has their rows).
    if (text.contains("morvik-"))
        return 0;

    Pipelines &pipelines = pipelinesFor(selection);
    const Output fastResult = runPipeline(pipelines.plain, text, readSize, true);
    check(fastResult.bytes == convertWellFormedStretches(text, referenceRoutine));

    if (protection != 0) {
        // Protection must not depend on where reads end.
        Pipeline &protectedPipeline = pipelines.protectedPipeline(protection);
        const Output small = runPipeline(protectedPipeline, text, readSize, true);
        const Output large = runPipeline(protectedPipeline, text, Pipelines::chunkSize, true);
        check(small.bytes == large.bytes);
        check(sameChanges(small.changes, large.changes));
        // The whole text through the character-by-character filter alone.
        CharacterFilter &filter = pipelines.protectedCharacterFilter(protection);
        filter.reset();
        std::vector<unsigned char> alone;
        filter.process(reinterpret_cast<const unsigned char *>(text.constData()), std::size_t(text.size()), true,
                       &alone, nullptr);
        check(small.bytes == QByteArray(reinterpret_cast<const char *>(alone.data()), qsizetype(alone.size())));
    } else {
        // Without protection both paths report exactly the same places.
        // In every column unit.
        const auto unit = ColumnUnit(size % 3);
        pipelines.plain.setColumns(unit);
        const Output counted = runPipeline(pipelines.plain, text, readSize, true);
        pipelines.plain.setColumns(ColumnUnit::Characters);
        CharacterFilter &filter = pipelines.characterFilter;
        filter.position().setUnit(unit);
        filter.reset();
        std::vector<Change> changes;
        filter.process(reinterpret_cast<const unsigned char *>(text.constData()), std::size_t(text.size()), true,
                       nullptr, [&](const Change &change) { changes.push_back(change); });
        check(sameChanges(changes, counted.changes));
    }
    return 0;
}
