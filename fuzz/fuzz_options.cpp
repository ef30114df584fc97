// morvik-convert's option sets against a plain reference: every class selection,
// kept characters and full stop form must convert each well-formed character as the
// QString routine does, then put back what the options leave alone; check mode must
// name the same characters at the same positions, in every column unit, on its fast
// and its character-by-character path; and
// protection must not depend on where reads end.
//
// Input: byte 0 picks the direction (bit 0), the full-width full stop (bit 1), the
// protection (bits 2-3) and the read size (bits 4-7); byte 1 the classes (bits 0-3);
// byte 2 how many of the next bytes are kept characters (bits 0-1, when bits 2-3 are
// clear; bit 7 of each such byte gives it in full width); the rest is the text.

#include "pipeline.h"
#include "protect.h"
#include "selection.h"
#include "utf8reference.h"
#include "widthconversion.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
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
    std::u16string keep; // half-width forms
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

void referenceRoutine(QString text, QString &result)
{
    QString kernel;
    if (reference.direction == Direction::ToFull)
        ToFullWidth(text, kernel);
    else
        ToHalfWidth(text, kernel);
    result = text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t from = text[i].unicode();
        char16_t to = kernel[i].unicode();
        if (to == from)
            continue;
        const char16_t half = reference.direction == Direction::ToHalf ? to : from;
        if (!(referenceClass(half) & reference.classes) || reference.keep.find(half) != std::u16string::npos)
            continue;
        if (reference.fullWidthPeriod && from == u'.')
            to = 0xFF0E;
        result[i] = QChar(to);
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
    UnitMapping mapping;
    Pipeline plain;
    Pipeline protectedBy[3];
    CharacterFilter characterFilter;
    explicit Pipelines(const UnitMapping &m)
        : mapping(m)
        , plain(m, 0, chunkSize)
        , protectedBy{Pipeline(m, 1, chunkSize), Pipeline(m, 2, chunkSize), Pipeline(m, 3, chunkSize)}
        , characterFilter(m, 0)
    {
    }
    static constexpr std::size_t chunkSize = 61;
};

Pipelines &pipelinesFor(const Selection &selection)
{
    using Key = std::tuple<Direction, bool, unsigned, std::u16string>;
    static std::map<Key, std::unique_ptr<Pipelines>> cache;
    const Key key{reference.direction, reference.fullWidthPeriod, reference.classes, reference.keep};
    auto &entry = cache[key];
    if (!entry) {
        if (cache.size() > 16) {
            cache.clear();
            return pipelinesFor(selection);
        }
        entry = std::make_unique<Pipelines>(makeMapping(reference.direction, selection));
    }
    return *entry;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    Selection selection;
    reference.direction = (data[0] & 1) ? Direction::ToHalf : Direction::ToFull;
    reference.fullWidthPeriod = (data[0] & 2) && reference.direction == Direction::ToFull;
    selection.period = reference.fullWidthPeriod ? Period::FullWidth : Period::Ideographic;
    const unsigned protection = (data[0] >> 2) & 3;
    const std::size_t readSize = std::size_t(data[0] >> 4) * 4 + 1;
    reference.classes = selection.classes = data[1] & AllClasses;
    reference.keep.clear();
    // Kept characters in one run out of four, so that option sets repeat often.
    const std::size_t keepBytes = std::min<std::size_t>((data[2] & 0x0C) == 0 ? data[2] & 3 : 0, size - 3);
    for (std::size_t i = 0; i < keepBytes; ++i) {
        const char16_t half = char16_t(0x20 + (data[3 + i] & 0x7F) % 95);
        reference.keep += half;
        const bool fullWidth = data[3 + i] & 0x80;
        selection.keep += !fullWidth ? half : half == u' ' ? char16_t(0x3000) : char16_t(half + 0xFEE0);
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
        Pipeline &protectedPipeline = pipelines.protectedBy[protection - 1];
        const Output small = runPipeline(protectedPipeline, text, readSize, true);
        const Output large = runPipeline(protectedPipeline, text, Pipelines::chunkSize, true);
        check(small.bytes == large.bytes);
        check(sameChanges(small.changes, large.changes));
        // It only ever leaves characters alone or picks the width of a separator.
        check(small.changes.size() <= fastResult.changes.size());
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
