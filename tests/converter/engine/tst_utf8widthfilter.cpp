/*
 * Checks the converter at three levels: single convert() and findChange() calls on a filter, whole
 * runs of StreamConverter with chosen buffer and read sizes, and runs whose callbacks fail. The
 * expected bytes come from handwritten table rows, from routine() for decoded text, or from
 * reference() for bytes that may be invalid. The conversion rows hold reference() itself to
 * handwritten results, and the random tests then lean on it. Tests that take a path repeat their
 * check for each entry of supportedPaths(), so a vector path that differs from the plain one is
 * caught. Random input comes from generators with fixed seeds, and a failure message gives the
 * seed, the round and the bytes.
 */
#include "utf8reference.h"
#include "engine/utf8widthfilter.h"
#include "widthconversion.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

// The streaming UTF-8 filter against the QString routines: valid UTF-8 must convert
// as the routines convert the decoded text, invalid bytes must come out as they went
// in, and neither may depend on where the input is cut into reads.

using morvik::converter::Direction;
using morvik::converter::StreamConverter;
using morvik::converter::StreamResult;
using morvik::converter::Utf8WidthFilter;

// Lets QTest store a Direction in a test table column and QFETCH read it back. The macro has to
// stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(morvik::converter::Direction)

namespace {

// Fixed, so that a failing round comes back on the next run. The random tests use seed, seed + 1,
// seed + 2 and seed + 3, which gives each its own sequence.
constexpr quint32 seed = 20261216;

// The text ends at its first zero unit, so U+0000 cannot be part of it.
QByteArray utf8(const char16_t *text)
{
    return QString::fromUtf16(text).toUtf8();
}

// Expected result for text that is already decoded. The routines fill an output argument; this
// returns it, so that a test can compare in one expression.
QString routine(Direction direction, const QString &text)
{
    QString result;
    if (direction == Direction::ToFull)
        ToFullWidth(text, result);
    else
        ToHalfWidth(text, result);
    return result;
}

// Expected result for bytes that need not be valid UTF-8, which routine() cannot take because it
// starts from a QString.
QByteArray reference(Direction direction, const QByteArray &bytes)
{
    return convertWellFormedStretches(bytes, direction == Direction::ToFull ? ToFullWidth : ToHalfWidth);
}

// Runs the streaming converter; each read returns the next of pieces (cycled),
// never more than the converter asks for.
QByteArray stream(Direction direction, const QByteArray &input, std::size_t chunkSize,
                  const std::vector<std::size_t> &pieces)
{
    // Making a converter builds its tables; the thousands of runs below share them.
    static std::map<std::pair<Direction, std::size_t>, std::unique_ptr<StreamConverter>> converters;
    // operator[] puts in a null pointer for a new key, and the test below fills it. Direction and
    // chunk size are the whole key, so a converter with a narrowed mapping or a chosen path must
    // not come from here; streamWith() makes its own.
    auto &made = converters[{direction, chunkSize}];
    if (!made)
        made = std::make_unique<StreamConverter>(direction, chunkSize);
    // The same converter serves many runs, so these tests also depend on run() starting afresh:
    // bytes left over from one input would show up in the next output.
    StreamConverter &converter = *made;
    qsizetype position = 0;
    std::size_t next = 0;
    QByteArray out;
    const StreamResult result = converter.run(
        [&](unsigned char *buffer, std::size_t size) {
            // The list must not be empty, because of the modulo, and must hold no zero: a count of
            // 0 is how this callback reports the end of the input.
            const std::size_t piece = pieces[next++ % pieces.size()];
            // The smallest of the room offered, the planned piece and what is left. With room for
            // 64, a piece of 5 and 3 bytes left, it copies 3; the call after that copies 0 and
            // ends the run.
            const auto count = qsizetype(std::min({size, piece, std::size_t(input.size() - position)}));
            std::memcpy(buffer, input.constData() + position, std::size_t(count));
            position += count;
            return long(count);
        },
        [&](const unsigned char *data, std::size_t size) {
            out.append(reinterpret_cast<const char *>(data), qsizetype(size));
            return true;
        });
    // These callbacks never fail, so another status means the converter is broken. QFAIL would not
    // do here: it returns without a value, and this function has to return one.
    if (result.status != StreamResult::Done)
        qFatal("unexpected stream failure %d", result.status);
    return out;
}

// The plain case: each read may fill the whole default buffer, so a short input arrives in a
// single read.
QByteArray stream(Direction direction, const QByteArray &input)
{
    return stream(direction, input, StreamConverter::defaultChunkSize, {StreamConverter::defaultChunkSize});
}

// Comparing hex text makes a failed QCOMPARE show the exact bytes, including invalid ones that
// would not print.
QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

// Never returns a surrogate, so the result can always be encoded. Of seven equal shares, two go to
// ASCII and one each to the listed edge values, the full-width block and the range from U+3000; a
// uniform draw would hardly ever hit a character that changes.
char32_t randomCodePoint(QRandomGenerator &rng)
{
    // Edges where the encoded length or the mapping switches: 0x7F and 0x80 take one and two
    // bytes, 0x7FF and 0x800 two and three, 0xFFFF and 0x10000 three and four. 0xD7FF and 0xE000
    // are the neighbours of the surrogate range.
    static const char32_t interesting[] = {
        0x00, 0x09, 0x0A, 0x0D, 0x1F, 0x20, 0x21, 0x2E, 0x41, 0x7E, 0x7F, 0x80, 0x7FF, 0x800,
        0x3000, 0x3001, 0x3002, 0x3003, 0xD7FF, 0xE000, 0xFEE0, 0xFEFF, 0xFF00, 0xFF01, 0xFF0E,
        0xFF21, 0xFF5E, 0xFF5F, 0xFFFD, 0xFFFE, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF,
    };
    switch (rng.bounded(7)) {
    case 0:
        return interesting[rng.bounded(int(std::size(interesting)))];
    case 1:
    case 2:
        return char32_t(rng.bounded(0x80));
    case 3:
        // U+FF00 to U+FF60, which takes in the forms U+FF01 to U+FF5E and a few neighbours on both
        // sides.
        return char32_t(0xFF00 + rng.bounded(0x61));
    case 4:
        return char32_t(0x3000 + rng.bounded(0x100));
    case 5: {
        const char32_t c = char32_t(rng.bounded(0x10000));
        // Moves a surrogate up past its range: 0xD800 becomes 0xE000 and 0xDFFF becomes 0xE7FF.
        return c >= 0xD800 && c <= 0xDFFF ? c + 0x800 : c;
    }
    default:
        // bounded() leaves out its limit, so the highest value is 0x10000 + 0xFFFFF = 0x10FFFF,
        // the last code point.
        return char32_t(0x10000 + rng.bounded(0x100000));
    }
}

// The length counts code points; the QString may hold up to twice as many units.
QString randomText(QRandomGenerator &rng, int length)
{
    QString text;
    for (int i = 0; i < length; ++i) {
        const char32_t c = randomCodePoint(rng);
        if (c >= 0x10000) {
            // A code point above U+FFFF needs two units, high one first: U+1F600 becomes D83D
            // DE00.
            text += QChar(QChar::highSurrogate(c));
            text += QChar(QChar::lowSurrogate(c));
        } else {
            text += QChar(char16_t(c));
        }
    }
    return text;
}

// Well-formed sequences mixed with the ways UTF-8 goes wrong.
QByteArray randomBytes(QRandomGenerator &rng, int fragments)
{
    QByteArray bytes;
    for (int i = 0; i < fragments; ++i) {
        const char32_t c = randomCodePoint(rng);
        // The explicit length of 1 matters for U+0000, which would otherwise end the text before
        // it began.
        const QByteArray encoded = QString::fromUcs4(&c, 1).toUtf8();
        // Both ends are included, hence the + 1. The calls below stand in braced lists, which are
        // evaluated left to right, so the draws come in the same order with every compiler and the
        // seed keeps its meaning.
        const auto any = [&](int low, int high) { return char(low + rng.bounded(high - low + 1)); };
        const auto sequence = [](std::initializer_list<char> list) { return QByteArray(list.begin(), qsizetype(list.size())); };
        // Three of the nine outcomes append a well-formed sequence. Fragments are joined without
        // regard to their neighbours, so a cut-short one followed by a stray continuation byte can
        // also form a valid sequence again.
        switch (rng.bounded(9)) {
        case 0:
            // The length runs from 1 to one less than the full sequence; a draw of 0 is raised to
            // 1. A one-byte character therefore stays whole.
            bytes += encoded.left(std::max(1, int(rng.bounded(int(encoded.size()))))); // cut short
            break;
        case 1:
            bytes += any(0x80, 0xFF);
            break;
        case 2: // overlong forms
            // Both shapes spell a character in more bytes than it needs: C1 81 and E0 81 81 would
            // each decode to 0x41, the letter A. A filter that took them for that letter would
            // change bytes it has to leave alone.
            bytes += rng.bounded(2) ? sequence({any(0xC0, 0xC1), any(0x80, 0xBF)})
                                    : sequence({char(0xE0), any(0x80, 0x9F), any(0x80, 0xBF)});
            break;
        case 3: // surrogates
            // ED A0 80 would be U+D800 and ED BF BF U+DFFF, so the second byte alone tells these
            // from valid sequences, which have 80 to 9F there.
            bytes += sequence({char(0xED), any(0xA0, 0xBF), any(0x80, 0xBF)});
            break;
        case 4: // beyond U+10FFFF
            // F4 90 80 80 would be 0x110000, one past the last code point. With F4 the second byte
            // decides; F5 to F7 can start nothing valid.
            bytes += sequence({any(0xF4, 0xF7), any(0x90, 0xBF), any(0x80, 0xBF), any(0x80, 0xBF)});
            break;
        case 5:
            bytes += any(0x00, 0xFF);
            break;
        default:
            bytes += encoded;
        }
    }
    return bytes;
}

// One to eight read sizes, none of them zero, as the read callbacks require. About half lie
// between 1 and 5, so that reads often end inside a sequence; the rest go up to 100.
std::vector<std::size_t> randomPieces(QRandomGenerator &rng)
{
    std::vector<std::size_t> pieces(1 + rng.bounded(8));
    for (auto &piece : pieces)
        piece = 1 + rng.bounded(rng.bounded(2) ? 5 : 100);
    return pieces;
}

std::size_t randomChunkSize(QRandomGenerator &rng)
{
    // 1 and 2 are shorter than a three-byte form, 17, 18 and 33 lie just above 16 and 32, and 4096
    // takes many inputs whole. The short fixed list also bounds how many converters stream()
    // keeps.
    static const std::size_t sizes[] = {1, 2, 3, 7, 16, 17, 18, 33, 4096};
    return sizes[rng.bounded(int(std::size(sizes)))];
}


// The paths this CPU has, the reference first.
std::vector<const Utf8WidthFilter::Path *> supportedPaths()
{
    // Pointers into the table that paths() returns, in its order. everyPathMatchesReferencePath()
    // takes the first element as its yardstick, so entry 0 of that table has to be supported on
    // each machine.
    std::vector<const Utf8WidthFilter::Path *> paths;
    for (std::size_t i = 0; i < Utf8WidthFilter::pathCount; ++i) {
        if (Utf8WidthFilter::paths()[i].cpuSupports())
            paths.push_back(&Utf8WidthFilter::paths()[i]);
    }
    return paths;
}

// One call of convert() on a copy of input in a buffer of its own size, so that
// AddressSanitizer sees a read past it; the step is returned too.
QByteArray convertOnce(const Utf8WidthFilter &filter, const QByteArray &input, bool atEnd,
                       Utf8WidthFilter::Step *step = nullptr)
{
    const std::vector<unsigned char> in(input.begin(), input.end());
    // convert() is told no output size, so outputBound() must cover the worst case for this input
    // length; a bound that is too small shows up as a write past this vector.
    std::vector<unsigned char> out(Utf8WidthFilter::outputBound(in.size()));
    // With atEnd false, a cut-short sequence at the end may stay unconsumed and is then missing
    // from the result; step->consumed tells how far the call came.
    const auto done = filter.convert(in.data(), in.size(), out.data(), atEnd);
    if (step)
        *step = done;
    // The vector has the size of the upper bound; only the first done.written bytes are output.
    return QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(done.written));
}

// The whole input through a StreamConverter with that filter, reads of the given sizes.
QByteArray streamWith(const Utf8WidthFilter &filter, const QByteArray &input, std::size_t chunkSize,
                      const std::vector<std::size_t> &pieces, bool writerThread = false)
{
    // Made anew for each call, unlike in stream(), because the filter carries its own mapping and
    // path.
    StreamConverter converter(filter, chunkSize);
    converter.setWriterThread(writerThread);
    qsizetype position = 0;
    std::size_t next = 0;
    // With a writer thread the appends may happen on that thread. That works because only the
    // write callback touches out during the run and it is read after run() has returned.
    QByteArray out;
    const StreamResult result = converter.run(
        [&](unsigned char *buffer, std::size_t size) {
            const std::size_t piece = pieces[next++ % pieces.size()];
            const auto count = qsizetype(std::min({size, piece, std::size_t(input.size() - position)}));
            std::memcpy(buffer, input.constData() + position, std::size_t(count));
            position += count;
            return long(count);
        },
        [&](const unsigned char *data, std::size_t size) {
            out.append(reinterpret_cast<const char *>(data), qsizetype(size));
            return true;
        });
    if (result.status != StreamResult::Done)
        qFatal("unexpected stream failure %d", result.status);
    return out;
}

// Takes the filter by value, so the caller's one keeps its path and can be passed in again for the
// next.
Utf8WidthFilter onPath(Utf8WidthFilter filter, const Utf8WidthFilter::Path &path)
{
    filter.usePath(path);
    return filter;
}

// The kernel's mapping, or one narrowed the ways the command line narrows it.
morvik::converter::UnitMapping randomMapping(QRandomGenerator &rng, Direction direction)
{
    auto mapping = morvik::converter::UnitMapping::kernel(direction);
    // Two of the four outcomes fall through to default and leave the kernel's mapping as it is.
    switch (rng.bounded(4)) {
    case 0: // a few characters stay
        // Up to eleven characters, with repeats possible: 0x20 to 0x7E towards full width, U+FF01
        // to U+FF5E towards half width.
        for (int i = 0, count = int(rng.bounded(12)); i < count; ++i) {
            const auto c = direction == Direction::ToFull ? char16_t(0x20 + rng.bounded(0x5F))
                                                          : char16_t(0xFF01 + rng.bounded(0x5E));
            mapping.keep(c);
        }
        // The space stays in each mapping of this case. Towards half width it needs its own line,
        // because U+3000 lies outside the range drawn from above.
        mapping.keep(direction == Direction::ToFull ? u' ' : u'\u3000');
        break;
    case 1: // the full stop becomes another one, and digits stay
        // Towards half width this makes a change as long as what it replaces: U+3002 and U+FF61
        // both take three bytes, while the kernel's full stop would take one. A path that counts
        // on a single output byte per change fails here.
        if (direction == Direction::ToFull)
            mapping.set(u'.', u'\uFF0E');
        else
            mapping.set(u'\u3002', u'\uFF61');
        for (char16_t d = 0; d < 10; ++d)
            mapping.keep(direction == Direction::ToFull ? char16_t(u'0' + d) : char16_t(u'０' + d));
        break;
    default:
        break;
    }
    return mapping;
}

QString describe(Direction direction)
{
    return direction == Direction::ToFull ? QStringLiteral("to full") : QStringLiteral("to half");
}

} // namespace

// QTest finds the tests through the private slots. For a slot named x it first calls x_data(), if
// there is one, and then x() once for each row added there.
class TestUtf8WidthFilter : public QObject
{
    Q_OBJECT

private slots:
    void conversion_data();
    void conversion();
    void incompleteSequenceIsCarried();
    void findChange_data();
    void findChange();
    void narrowedMapping_data();
    void narrowedMapping();
    void splitAtEveryPosition_data();
    void splitAtEveryPosition();
    void randomValidTextsMatchRoutines();
    void randomBytesMatchReference();
    void rulesMatchKernelMapping();
    void everyPathAtBoundaries_data();
    void everyPathAtBoundaries();
    void everyPathMatchesReferencePath();
    void writerThreadKeepsOrder();
    void readFailureKeepsWhatWasRead_data();
    void readFailureKeepsWhatWasRead();
    void writeFailureStops_data();
    void writeFailureStops();
};

void TestUtf8WidthFilter::conversion_data()
{
    // QFETCH looks a column up by this name and type, so both have to match the variables in
    // conversion().
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    const auto full = Direction::ToFull;
    const auto half = Direction::ToHalf;

    // Repeating it still gives nothing, so the loop over offsets in conversion() runs just once
    // for this row.
    QTest::newRow("empty") << full << QByteArray() << QByteArray();
    // The letters move up by 0xFEE0, as 0x41 to U+FF21. The space and the full stop do not follow
    // that sum: they become U+3000 and U+3002. Tab, line ends and 0x7F stay.
    QTest::newRow("ASCII to full width") << full << QByteArray("Ab 1.~\t\r\n\x7f")
                                         << utf8(u"Ａｂ　１。～\t\r\n\x7f");
    // Both U+3002 and U+FF0E become the ASCII full stop, so converting back does not always
    // restore the text. The ideographic comma and the half-width kana stay.
    QTest::newRow("full width to ASCII") << half << utf8(u"Ａｂ　１。．～、ｱ") << QByteArray("Ab 1..~") + utf8(u"、ｱ");
    QTest::newRow("other scripts stay") << full << utf8(u"日本語 é😀") << utf8(u"日本語　é😀");
    QTest::newRow("lone continuation byte") << full << QByteArray("a\x80z") << utf8(u"ａ") + "\x80" + utf8(u"ｚ");
    // EF BC 81 is used up by the exclamation mark; the BC 81 after it has no lead byte and must
    // not be joined to the earlier one.
    QTest::newRow("continuation bytes after a full-width form")
        << half << QByteArray("\xef\xbc\x81\xbc\x81") << QByteArray("!\xbc\x81");
    QTest::newRow("full-width form cut short at end")
        << half << QByteArray("\xef\xbc\x81\xef\xbc") << QByteArray("!\xef\xbc");
    QTest::newRow("lead byte alone at end") << half << utf8(u"ＡＢ") + "\xef" << QByteArray("AB\xef");
    // The literal is split because a hex escape takes in all the hex digits that follow it:
    // "\x80A" would be read as one escape.
    QTest::newRow("cut-short sequence before ASCII")
        << full << QByteArray("\xe3\x80" "A") << QByteArray("\xe3\x80") + utf8(u"Ａ");
    // E3 80 could still become U+3000 or U+3002, until EF arrives as the third byte. EF then has
    // to be looked at again as a lead byte, or the form it starts would be missed.
    QTest::newRow("cut-short sequence before a full-width form")
        << half << QByteArray("\xe3\x80\xef\xbc\xa1") << QByteArray("\xe3\x80" "A");
    QTest::newRow("lead byte before a full-width form")
        << half << QByteArray("\xe3\xef\xbc\xa1") << QByteArray("\xe3" "A");
    // C0 AE would decode to 0x2E, the full stop, if the length were not checked.
    QTest::newRow("overlong full stop") << full << QByteArray("\xc0\xae") << QByteArray("\xc0\xae");
    QTest::newRow("C0 before ASCII") << full << QByteArray("\xc0" "A") << QByteArray("\xc0") + utf8(u"Ａ");
    QTest::newRow("overlong A in three bytes") << full << QByteArray("\xe0\x81\x81") << QByteArray("\xe0\x81\x81");
    // F0 83 80 80 would decode to 0x3000, and the next row's F0 8F BC A1 to 0xFF21. Note that BC
    // A1 in that row also ends a valid full-width A, so only the byte before tells them apart.
    QTest::newRow("overlong ideographic space in four bytes")
        << half << QByteArray("\xf0\x83\x80\x80") << QByteArray("\xf0\x83\x80\x80");
    QTest::newRow("overlong full-width A in four bytes")
        << half << QByteArray("\xf0\x8f\xbc\xa1") << QByteArray("\xf0\x8f\xbc\xa1");
    QTest::newRow("encoded surrogates")
        << half << QByteArray("\xed\xa0\x80\xed\xbf\xbf") + utf8(u"＃") << QByteArray("\xed\xa0\x80\xed\xbf\xbf#");
    // D83D and DE00, each encoded on its own. Together they would be U+1F600, but the bytes must
    // neither be joined nor changed.
    QTest::newRow("encoded surrogate pair") << full << QByteArray("\xed\xa0\xbd\xed\xb8\x80")
                                            << QByteArray("\xed\xa0\xbd\xed\xb8\x80");
    QTest::newRow("bytes F5 to FF") << full << QByteArray("\xf5\xf8\xfe\xff" "a") << QByteArray("\xf5\xf8\xfe\xff")
            + utf8(u"ａ");
    // The form after the four invalid bytes checks that the filter finds its place again at once:
    // EF BC 8E becomes a full stop.
    QTest::newRow("beyond U+10FFFF") << half << QByteArray("\xf4\x90\x80\x80\xef\xbc\x8e")
                                     << QByteArray("\xf4\x90\x80\x80.");
    // F4 8F BF BF, the highest valid sequence, next to the invalid F4 90 of the row above.
    QTest::newRow("U+10FFFF itself") << half << utf8(u"\U0010FFFF") << utf8(u"\U0010FFFF");
    QTest::newRow("invalid bytes amid text") << full << QByteArray("x\xffy z.\xe3") << utf8(u"ｘ") + "\xff"
            + utf8(u"ｙ　ｚ。") + "\xe3";
}

void TestUtf8WidthFilter::conversion()
{
    QFETCH(Direction, direction);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);

    QCOMPARE(hex(stream(direction, input)), hex(expected));
    // Checks the reference against the handwritten bytes too, since the loop below and the random
    // tests take its word.
    QCOMPARE(hex(reference(direction, input)), hex(expected));
    // One byte per read and the smallest buffer: every sequence crosses a boundary.
    QCOMPARE(hex(stream(direction, input, 1, {1})), hex(expected));
    // Repeated, so that the vector paths see it too, and at every alignment.
    const Utf8WidthFilter filter(direction);
    for (const auto *path : supportedPaths()) {
        const QByteArray many = input.repeated(40);
        // Leaving out up to 63 leading bytes moves the sequences to other places within a vector.
        // Many offsets begin inside a sequence: one byte into EF BC 81 the input starts with BC
        // 81, which must pass unchanged. That is why the expected bytes are worked out per offset
        // and not taken from the row.
        for (qsizetype offset = 0; offset < 64 && offset <= many.size(); ++offset) {
            const QByteArray out = convertOnce(onPath(filter, *path), many.mid(offset), true);
            if (out != reference(direction, many.mid(offset)))
                QFAIL(qPrintable(QStringLiteral("%1 path, from byte %2: %3").arg(QLatin1String(path->name)).arg(offset).arg(hex(out))));
        }
    }
}

// Of the four bytes, EF BC may be the start of a form. Before the end of the input, convert()
// consumes only "ab" and leaves the other two for the caller to pass in again with what follows;
// at the end they can no longer be completed and come out as they are.
void TestUtf8WidthFilter::incompleteSequenceIsCarried()
{
    const Utf8WidthFilter filter(Direction::ToHalf);
    const QByteArray input("ab\xef\xbc");
    // Sized before the calls, since convert() writes through a bare pointer. Both calls start at
    // the beginning of this buffer, so the second overwrites the first.
    QByteArray out(qsizetype(Utf8WidthFilter::outputBound(std::size_t(input.size()))), '\0');
    const auto *in = reinterpret_cast<const unsigned char *>(input.constData());
    auto *o = reinterpret_cast<unsigned char *>(out.data());

    const auto middle = filter.convert(in, std::size_t(input.size()), o, false);
    QCOMPARE(middle.consumed, std::size_t(2));
    QCOMPARE(out.left(qsizetype(middle.written)), QByteArray("ab"));

    const auto end = filter.convert(in, std::size_t(input.size()), o, true);
    QCOMPARE(end.consumed, std::size_t(input.size()));
    QCOMPARE(out.left(qsizetype(end.written)), input);
}

void TestUtf8WidthFilter::findChange_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("atEnd");
    // Where the first change starts. If there is none, length is 0 and offset tells how many bytes
    // are settled: the whole input, or less if its tail has to wait for more.
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("length");

    const auto full = Direction::ToFull;
    const auto half = Direction::ToHalf;

    QTest::newRow("empty") << half << QByteArray() << false << 0 << 0;
    // Two ideographs take 6 bytes, the space and two letters 3, the comma 3: 12 in all, so the
    // whole input is settled.
    QTest::newRow("nothing changes") << half << utf8(u"漢字 ab、") << false << 12 << 0;
    QTest::newRow("ASCII changes") << full << utf8(u"漢\tx") << false << 4 << 1;
    QTest::newRow("controls stay") << full << QByteArray("\t\r\n\x7f") << true << 4 << 0;
    QTest::newRow("full-width form") << half << utf8(u"漢Ａ") << false << 3 << 3;
    QTest::newRow("ideographic full stop") << half << utf8(u"、。") << false << 3 << 3;
    QTest::newRow("cut-short form waits for the next chunk") << half << QByteArray("ab\xef\xbc") << false << 2 << 0;
    QTest::newRow("cut-short form at end") << half << QByteArray("ab\xef\xbc") << true << 4 << 0;
    QTest::newRow("lead byte alone waits") << half << QByteArray("ab\xe3") << false << 2 << 0;
    // E4 B8 is cut short as well, but no sequence that starts with E4 changes, so there is no need
    // to wait and all 4 bytes are settled. Compare E3 in the row above, which may still become
    // U+3000.
    QTest::newRow("cut-short sequence that cannot change") << half << QByteArray("ab\xe4\xb8") << false << 4 << 0;
    QTest::newRow("invalid third byte") << half << QByteArray("\xef\xbc" "A") << false << 3 << 0;
    // The first EF BC is ruled out by the EF after it, so the change starts at byte 2, not at 0.
    QTest::newRow("cut-short form before a change") << half << QByteArray("\xef\xbc\xef\xbc\x81") << false << 2 << 3;
    QTest::newRow("overlong form of A") << full << QByteArray("\xc1\x81" "\xe0\x81\x81") << true << 5 << 0;
    QTest::newRow("encoded surrogate") << half << QByteArray("\xed\xa0\x80") + utf8(u"！") << false << 3 << 3;
}

void TestUtf8WidthFilter::findChange()
{
    QFETCH(Direction, direction);
    QFETCH(QByteArray, input);
    QFETCH(bool, atEnd);
    QFETCH(int, offset);
    QFETCH(int, length);

    // Also behind a long stretch without changes, so that the vector paths reach it.
    const QByteArray padding = utf8(u"漢字、").repeated(30);
    const Utf8WidthFilter filter(direction);
    for (const auto *path : supportedPaths()) {
        for (const QByteArray &prefix : {QByteArray(), padding}) {
            const QByteArray text = prefix + input;
            const auto found = onPath(filter, *path).findChange(reinterpret_cast<const unsigned char *>(text.constData()),
                                                                std::size_t(text.size()), atEnd);
            // If a path stopped inside the padding, the unsigned difference would wrap to a huge
            // number and still fail the comparison.
            QCOMPARE(found.offset - std::size_t(prefix.size()), std::size_t(offset));
            QCOMPARE(found.length, std::size_t(length));
        }
    }
}

void TestUtf8WidthFilter::narrowedMapping_data()
{
    QTest::addColumn<Direction>("direction");
    // Characters taken out of the mapping, which therefore pass through unchanged.
    QTest::addColumn<QString>("keep");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("digits stay ASCII") << Direction::ToFull << QStringLiteral("0123456789")
                                       << QByteArray("a1 b22.") << utf8(u"ａ1　ｂ22。");
    QTest::newRow("spaces and letters stay full width")
        << Direction::ToHalf << QString::fromUtf16(u"　ＡＢＣ") << utf8(u"ＡＢ　Ｘ！。") << utf8(u"ＡＢ　X!.");
}

void TestUtf8WidthFilter::narrowedMapping()
{
    QFETCH(Direction, direction);
    QFETCH(QString, keep);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);

    auto mapping = morvik::converter::UnitMapping::kernel(direction);
    for (const QChar c : keep)
        mapping.keep(c.unicode());
    // Only towards full width: the full stop then becomes U+FF0E where the kernel's mapping gives
    // U+3002.
    if (direction == Direction::ToFull)
        mapping.set(u'.', u'\uFF0E');
    // The row is written with the kernel's full stop, so the expected bytes get the same
    // replacement as the mapping. Towards half width the row is used as it stands.
    QByteArray wanted = expected;
    if (direction == Direction::ToFull)
        wanted.replace(utf8(u"。"), utf8(u"\uFF0E"));

    const Utf8WidthFilter filter(mapping);
    // The rows hold only whole characters, so nothing joins where the copies meet and repeating
    // the expected bytes is correct.
    for (const auto *path : supportedPaths())
        QCOMPARE(hex(convertOnce(onPath(filter, *path), input.repeated(30), true)), hex(wanted.repeated(30)));

    // Gets the mapping and not the filter above, with the smallest chunk, so that the narrowed
    // rules are also followed for sequences spread over several reads.
    StreamConverter converter(mapping, 1);
    QByteArray streamed;
    qsizetype position = 0;
    converter.run(
        [&](unsigned char *buffer, std::size_t size) {
            const auto count = std::min(qsizetype(size), input.size() - position);
            std::memcpy(buffer, input.constData() + position, std::size_t(count));
            position += count;
            return long(count);
        },
        [&](const unsigned char *data, std::size_t size) {
            streamed.append(reinterpret_cast<const char *>(data), qsizetype(size));
            return true;
        });
    QCOMPARE(hex(streamed), hex(wanted));
}

void TestUtf8WidthFilter::splitAtEveryPosition_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QByteArray>("input");

    // Holds sequences of one, two, three and four bytes, and EF BC cut short before a valid form,
    // so that cuts fall inside each length and inside an invalid stretch.
    QTest::newRow("to full") << Direction::ToFull
                             << utf8(u"漢字 ab.\u00e9\U0001F600c\u3000") + "\xef\xbc" + utf8(u"ｚ\r\n");
    QTest::newRow("to half") << Direction::ToHalf
                             << utf8(u"ＡＢ　。\U0001F600\u00e9ｚ、") + "\xe3\x80" + utf8(u"！漢．\r\n");
}

void TestUtf8WidthFilter::splitAtEveryPosition()
{
    QFETCH(Direction, direction);
    QFETCH(QByteArray, input);

    const QByteArray expected = reference(direction, input);
    QCOMPARE(hex(stream(direction, input)), hex(expected));
    // Starts at 1 and ends before the full length, so neither piece is ever 0, which would look
    // like the end of the input.
    for (std::size_t cut = 1; cut < std::size_t(input.size()); ++cut) {
        const std::size_t rest = std::size_t(input.size()) - cut;
        // The inputs have 27 and 37 bytes, both below the chunk size of 64, so the first read ends
        // at the cut because of the piece and not because the buffer is full.
        const QByteArray out = stream(direction, input, 64, {cut, rest});
        if (out != expected)
            QFAIL(qPrintable(QStringLiteral("cut after %1 bytes: %2").arg(cut).arg(hex(out))));
    }
}

void TestUtf8WidthFilter::randomValidTextsMatchRoutines()
{
    QRandomGenerator rng(seed);
    for (int round = 0; round < 2000; ++round) {
        // The first 1900 rounds stay below 64 code points, which keeps failures readable; the last
        // 100 go up to 1999, enough to fill buffers several times.
        const QString text = randomText(rng, int(rng.bounded(round < 1900 ? 64 : 2000)));
        const auto direction = rng.bounded(2) ? Direction::ToFull : Direction::ToHalf;
        const auto chunkSize = randomChunkSize(rng);
        const QByteArray out = stream(direction, text.toUtf8(), chunkSize, randomPieces(rng));
        // The routine sees the whole text at once, without chunks or UTF-8, so it shares neither
        // the filter's decoding nor its carrying of bytes.
        const QByteArray expected = routine(direction, text).toUtf8();
        // The bytes are compared directly and turned into hex only on a mismatch, which spares the
        // thousands of good rounds that work.
        if (out != expected) {
            QFAIL(qPrintable(QStringLiteral("seed %1, round %2, %3, chunk %4\ninput:    %5\nexpected: %6\nactual:   %7")
                                 .arg(seed)
                                 .arg(round)
                                 .arg(direction == Direction::ToFull ? u"to full" : u"to half")
                                 .arg(chunkSize)
                                 .arg(hex(text.toUtf8()), hex(expected), hex(out))));
        }
    }
}

void TestUtf8WidthFilter::randomBytesMatchReference()
{
    QRandomGenerator rng(seed + 1);
    for (int round = 0; round < 3000; ++round) {
        // Counts fragments, not bytes: below 40 in the first 2900 rounds, up to 1499 in the last
        // 100.
        const QByteArray input = randomBytes(rng, int(rng.bounded(round < 2900 ? 40 : 1500)));
        const auto direction = rng.bounded(2) ? Direction::ToFull : Direction::ToHalf;
        const auto chunkSize = randomChunkSize(rng);
        const QByteArray out = stream(direction, input, chunkSize, randomPieces(rng));
        const QByteArray expected = reference(direction, input);
        if (out != expected) {
            QFAIL(qPrintable(QStringLiteral("seed %1, round %2, %3, chunk %4\ninput:    %5\nexpected: %6\nactual:   %7")
                                 .arg(seed + 1)
                                 .arg(round)
                                 .arg(direction == Direction::ToFull ? u"to full" : u"to half")
                                 .arg(chunkSize)
                                 .arg(hex(input), hex(expected), hex(out))));
        }
    }
}

// Works in both directions between rules and mapping, but a unit that stays may well start with
// named bytes: U+3001 is E3 80 81 and shares its first two bytes with U+3002, which changes
// towards half width. Such units are not counted as errors.
void TestUtf8WidthFilter::rulesMatchKernelMapping()
{
    // The header's rules, against what the kernel does to every code unit: each unit it
    // changes starts with bytes the rules name and has the length they say, and each
    // first two bytes the rules name start some unit that changes.
    for (const Direction direction : {Direction::ToFull, Direction::ToHalf}) {
        const auto mapping = morvik::converter::UnitMapping::kernel(direction);
        // Which first two bytes were seen at the start of a unit that changes. Filled by the first
        // loop and read by the second.
        std::map<std::pair<unsigned, unsigned>, bool> used;
        for (unsigned u = 0; u < 0x10000; ++u) {
            // A lone surrogate has no UTF-8 form, so there are no bytes to hold against the rules;
            // it only must not change.
            if (u >= 0xD800 && u <= 0xDFFF) {
                QVERIFY(!mapping.changes(char16_t(u)));
                continue;
            }
            const QByteArray bytes = QString(QChar(char16_t(u))).toUtf8();
            const unsigned lead = quint8(bytes[0]);
            // A one-byte character has no second byte, and 0 stands in for it.
            const unsigned second = bytes.size() > 1 ? quint8(bytes[1]) : 0;
            const bool starts = Utf8WidthFilter::mayStartChange(direction, lead, second);
            if (mapping.changes(char16_t(u))) {
                QVERIFY2(starts && std::size_t(bytes.size()) == Utf8WidthFilter::changeLength(direction),
                         qPrintable(QStringLiteral("U+%1 changes outside the rules").arg(u, 4, 16, QLatin1Char('0'))));
                // Towards full width a change is a single ASCII byte and what follows it is
                // another character, so the second byte is stored as 0. Towards half width both
                // bytes count, as EF and BC for U+FF01.
                used[{lead, direction == Direction::ToFull ? 0 : second}] = true;
            }
        }
        for (unsigned lead = 0; lead < 0x100; ++lead) {
            for (unsigned second = 0; second < 0x100; ++second) {
                if (!Utf8WidthFilter::mayStartChange(direction, lead, second))
                    continue;
                // Has to be formed as in the loop above. Letter A followed by 0x80 is then looked
                // up as {0x41, 0}, the entry that A itself left.
                const unsigned key = direction == Direction::ToFull ? 0 : second;
                QVERIFY2(used.count({lead, key}),
                         qPrintable(QStringLiteral("%1 %2 starts nothing that changes").arg(lead, 2, 16).arg(second, 2, 16)));
            }
        }
        // A sequence that waits for the next chunk is a change cut short.
        QVERIFY(Utf8WidthFilter::changeLength(direction) - 1 <= Utf8WidthFilter::maxCarry);
    }
}

void TestUtf8WidthFilter::everyPathAtBoundaries_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QByteArray>("background");
    QTest::addColumn<QByteArray>("piece");

    const auto full = Direction::ToFull;
    const auto half = Direction::ToHalf;
    // Towards full width nothing in this text changes, while nearly all of the ASCII text does;
    // towards half width the ASCII text stays and the forms change. The rows thus put a change
    // into a still stretch, or a byte that stays into a run of changes.
    const QByteArray cjk = utf8(u"漢字、かな。");
    const QByteArray ascii("The quick brown fox. ");
    const QByteArray forms = utf8(u"ＡＢＣ　ｘｙｚ。");

    QTest::newRow("letter amid CJK") << full << cjk << QByteArray("A");
    QTest::newRow("space and full stop amid CJK") << full << cjk << QByteArray(". ");
    QTest::newRow("line break amid ASCII") << full << ascii << QByteArray("\n");
    QTest::newRow("invalid byte amid ASCII") << full << ascii << QByteArray("\xff");
    QTest::newRow("CJK amid ASCII") << full << ascii << utf8(u"漢");
    QTest::newRow("full-width form amid CJK") << half << cjk << utf8(u"Ａ");
    QTest::newRow("ideographic full stop amid ASCII") << half << ascii << utf8(u"。");
    QTest::newRow("form cut short amid forms") << half << forms << QByteArray("\xef\xbc" "A");
    QTest::newRow("lead byte alone amid forms") << half << forms << QByteArray("\xe3");
    QTest::newRow("comma that stays amid forms") << half << forms << utf8(u"、");
    QTest::newRow("CJK amid forms") << half << forms << utf8(u"漢");
}

void TestUtf8WidthFilter::everyPathAtBoundaries()
{
    // The piece at every position across the first vectors of each width and across
    // a chunk boundary, every path against the reference.
    QFETCH(Direction, direction);
    QFETCH(QByteArray, background);
    QFETCH(QByteArray, piece);

    // At least 360 bytes with each background, so left(at) below really gives at bytes and plenty
    // of text follows the piece.
    const QByteArray filler = background.repeated(20);
    const Utf8WidthFilter filter(direction);
    // 140 takes the piece past the 128-byte buffer used below. The filler is cut at a byte and not
    // at a character, so with three-byte backgrounds the piece often follows a broken sequence;
    // the reference is asked each time for that reason.
    for (qsizetype at = 0; at <= 140; ++at) {
        const QByteArray input = filler.left(at) + piece + filler;
        const QByteArray expected = reference(direction, input);
        for (const auto *path : supportedPaths()) {
            const Utf8WidthFilter onThis = onPath(filter, *path);
            const QByteArray whole = convertOnce(onThis, input, true);
            // The first read ends just after the piece's first, second and third byte.
            for (std::size_t cut = std::size_t(at) + 1; cut <= std::size_t(at) + 3; ++cut) {
                // Once cut exceeds 128 the buffer limits the first read, and the boundary falls at
                // its end instead. For a piece of one byte, the later cuts lie in the filler
                // behind it.
                const QByteArray streamed = streamWith(onThis, input, 128, {cut, 128});
                if (whole != expected || streamed != expected)
                    QFAIL(qPrintable(QStringLiteral("%1 path, piece at %2, first read of %3: %4")
                                         .arg(QLatin1String(path->name))
                                         .arg(at)
                                         .arg(cut)
                                         .arg(whole != expected ? u"whole input differs" : u"streamed input differs")));
            }
        }
    }
}

void TestUtf8WidthFilter::everyPathMatchesReferencePath()
{
    // Each path with the reference path on the same chunks: the same bytes written and
    // the same count consumed, for narrowed mappings too.
    QRandomGenerator rng(seed + 2);
    const auto paths = supportedPaths();
    for (int round = 0; round < 600; ++round) {
        const auto direction = rng.bounded(2) ? Direction::ToFull : Direction::ToHalf;
        const Utf8WidthFilter filter(randomMapping(rng, direction));
        const QByteArray input = randomBytes(rng, int(rng.bounded(400)));
        // With false, the paths also have to agree on how much of a cut-short tail they leave
        // unconsumed, which the output alone might not show.
        const bool atEnd = rng.bounded(2);
        Utf8WidthFilter::Step expectedStep{};
        // The yardstick is the first supported path, not reference(): the latter knows neither
        // narrowed mappings nor how many bytes a single call should consume.
        const QByteArray expected = convertOnce(onPath(filter, *paths[0]), input, atEnd, &expectedStep);
        const auto expectedFind = onPath(filter, *paths[0]).findChange(
            reinterpret_cast<const unsigned char *>(input.constData()), std::size_t(input.size()), atEnd);
        for (const auto *path : paths) {
            Utf8WidthFilter::Step step{};
            const QByteArray out = convertOnce(onPath(filter, *path), input, atEnd, &step);
            const auto found = onPath(filter, *path).findChange(reinterpret_cast<const unsigned char *>(input.constData()),
                                                                std::size_t(input.size()), atEnd);
            if (out != expected || step.consumed != expectedStep.consumed || found.offset != expectedFind.offset
                || found.length != expectedFind.length)
                QFAIL(qPrintable(QStringLiteral("seed %1, round %2, %3 path, %4\\ninput:    %5\\nexpected: %6\\nactual:   %7")
                                     .arg(seed + 2)
                                     .arg(round)
                                     .arg(QLatin1String(path->name), describe(direction))
                                     .arg(hex(input), hex(expected), hex(out))));
        }
    }
}

void TestUtf8WidthFilter::writerThreadKeepsOrder()
{
    // Written on a second thread, one chunk behind: the same bytes in the same order.
    QRandomGenerator rng(seed + 3);
    // Made once for all rounds; the draw below picks the direction by index.
    const Utf8WidthFilter filters[] = {Utf8WidthFilter(Direction::ToFull), Utf8WidthFilter(Direction::ToHalf)};
    for (int round = 0; round < 300; ++round) {
        const Utf8WidthFilter &filter = filters[rng.bounded(2)];
        const QByteArray input = randomBytes(rng, int(rng.bounded(600)));
        const std::size_t chunkSize = randomChunkSize(rng);
        const auto pieces = randomPieces(rng);
        // The single-threaded run gives the expected bytes. Both runs get the same chunk size and
        // pieces, so the thread is the only difference; chunks as small as one byte make for many
        // handovers.
        const QByteArray alone = streamWith(filter, input, chunkSize, pieces);
        const QByteArray threaded = streamWith(filter, input, chunkSize, pieces, true);
        if (threaded != alone)
            QFAIL(qPrintable(QStringLiteral("seed %1, round %2, chunk %3\ninput:    %4\nexpected: %5\nactual:   %6")
                                 .arg(seed + 3)
                                 .arg(round)
                                 .arg(chunkSize)
                                 .arg(hex(input), hex(alone), hex(threaded))));
    }
}

void TestUtf8WidthFilter::readFailureKeepsWhatWasRead_data()
{
    QTest::addColumn<bool>("writerThread");
    QTest::newRow("one thread") << false;
    QTest::newRow("writer thread") << true;
}

void TestUtf8WidthFilter::readFailureKeepsWhatWasRead()
{
    // The read fails after the first two bytes of a full-width form: what was read
    // still comes out, the cut-short sequence as it is.
    QFETCH(bool, writerThread);
    StreamConverter converter(Direction::ToHalf, 16);
    converter.setWriterThread(writerThread);
    // Eight bytes, which fit into the 16-byte buffer, so the first read can deliver them all
    // without looking at the size it is offered.
    const QByteArray input = utf8(u"ＡＢ") + "\xef\xbc";
    int reads = 0;
    QByteArray out;
    const StreamResult result = converter.run(
        [&](unsigned char *buffer, std::size_t) {
            if (reads++ > 0) {
                // Set just before returning, since the converter is expected to hand on this value
                // as result.error.
                errno = EIO;
                return -1L;
            }
            std::memcpy(buffer, input.constData(), std::size_t(input.size()));
            return long(input.size());
        },
        [&](const unsigned char *data, std::size_t size) {
            out.append(reinterpret_cast<const char *>(data), qsizetype(size));
            return true;
        });
    QCOMPARE(result.status, StreamResult::ReadFailed);
    QCOMPARE(result.error, EIO);
    // The failed read ends the input for the bytes held back: EF BC is written out after the
    // converted letters, not dropped.
    QCOMPARE(hex(out), hex(QByteArray("AB\xef\xbc")));
}

void TestUtf8WidthFilter::writeFailureStops_data()
{
    QTest::addColumn<bool>("writerThread");
    QTest::newRow("one thread") << false;
    QTest::newRow("writer thread") << true;
}

void TestUtf8WidthFilter::writeFailureStops()
{
    // With the writer thread, the failure is seen after at most one more read.
    QFETCH(bool, writerThread);
    StreamConverter converter(Direction::ToFull, 16);
    converter.setWriterThread(writerThread);
    int reads = 0;
    int writes = 0;
    const StreamResult result = converter.run(
        [&](unsigned char *buffer, std::size_t size) {
            ++reads;
            // Fills each read and never reports an end, so only the failed write can stop the run;
            // a converter that ignored it would loop forever.
            std::memset(buffer, 'a', size);
            return long(size);
        },
        [&](const unsigned char *, std::size_t) {
            ++writes;
            // errno belongs to the thread that sets it. With a writer thread the value has to be
            // picked up there and handed over to reach result.error.
            errno = ENOSPC;
            return false;
        });
    QCOMPARE(result.status, StreamResult::WriteFailed);
    QCOMPARE(result.error, ENOSPC);
    // The second read is allowed because, with the writer thread, reading goes on while the first
    // chunk is being written.
    QVERIFY(reads == 1 || (writerThread && reads == 2));
    // A failed write is neither repeated nor followed by another. The counter is read only after
    // run() has returned.
    QCOMPARE(writes, 1);
}

// Runs the tests with a QCoreApplication, so no display is needed. The include after it brings in
// the code moc generates for the Q_OBJECT class, which is needed because that class is defined in
// a source file and not in a header.
QTEST_GUILESS_MAIN(TestUtf8WidthFilter)
#include "tst_utf8widthfilter.moc"
