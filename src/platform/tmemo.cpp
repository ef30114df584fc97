#include "tmemo.h"

#include "memorypolicy.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

namespace {
constexpr QChar paragraphBreak = QChar::ParagraphSeparator;
constexpr QChar cr = u'\r';
constexpr QChar lf = u'\n';
} // namespace

TMemo::TMemo(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
}

// The document stores each break between blocks as one U+2029 and nothing else: writing
// turns every other break (and a literal U+2029) into a block. So the text with CR LF is
// the raw text widened by one unit per break; that is done in place, from the end, so
// the only copy of a large text is the one toRawText() makes.
QString TMemo::Text() const
{
    const QTextDocument *doc = document();
    QString text = doc->toRawText();
    qsizetype breaks = doc->blockCount() - 1;
    if (breaks == 0)
        return text;

    qsizetype end = text.size();
    qsizetype out = end + breaks;
    text.resize(out);
    QChar *data = text.data();
    while (breaks > 0) {
        const auto found = std::find(std::make_reverse_iterator(data + end),
                                     std::make_reverse_iterator(data), paragraphBreak);
        if (found.base() == data) { // cannot happen: one break per block boundary
            Q_ASSERT(false);
            break;
        }
        const qsizetype at = found.base() - data - 1;
        out -= end - at - 1;
        std::copy_backward(data + at + 1, data + end, data + out + (end - at - 1));
        data[--out] = lf;
        data[--out] = cr;
        end = at;
        --breaks;
    }
    Q_ASSERT(out == end);
    return text;
}

// Compares with what Text() would return without building it: the length is known from
// the document's counts, and only a text of that length is compared, line by line. A
// copy of the whole box would cost more than the comparison (fresh memory is slow to
// touch), and the first different line ends it. (A QTextCursor would read larger pieces,
// but placing one lays out the line it lands in.)
bool TMemo::hasText(const QString &text) const
{
    const QTextDocument *doc = document();
    const qsizetype breaks = doc->blockCount() - 1;
    const qsizetype rawLength = doc->characterCount() - 1; // without the final block's end
    if (text.size() != rawLength + breaks)
        return false;

    // Takes `part` off the front of the rest (startsWith() would tell a null text from
    // an empty one).
    QStringView rest = text;
    const auto take = [&rest](QStringView part) {
        if (rest.size() < part.size() || rest.first(part.size()) != part)
            return false;
        rest = rest.sliced(part.size());
        return true;
    };
    for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next()) {
        if (block != doc->firstBlock() && !take(u"\r\n"))
            return false;
        if (!take(block.text()))
            return false;
    }
    return true;
}

namespace {

// Units that make a line break (CR, LF, U+2029; CR LF counts twice), counted eight at a
// time: a plain loop over a large text would cost more than the rest of setText().
std::size_t countBreakUnits(const char16_t *text, std::size_t n)
{
    using Units = std::uint16_t __attribute__((vector_size(16)));
    constexpr std::size_t width = sizeof(Units) / sizeof(char16_t);
    std::size_t count = 0;
    std::size_t i = 0;
    while (n - i >= width) {
        // Each lane counts up to 0xFFFF before it is added up.
        const std::size_t end = i + std::min<std::size_t>((n - i) / width, 0xFFFF) * width;
        Units lanes{};
        for (; i < end; i += width) {
            Units units;
            std::memcpy(&units, text + i, sizeof units);
            lanes -= Units((units == u'\r') | (units == u'\n') | (units == paragraphBreak.unicode()));
        }
        for (std::size_t lane = 0; lane < width; ++lane)
            count += lanes[lane];
    }
    for (; i < n; ++i)
        count += text[i] == u'\r' || text[i] == u'\n' || text[i] == paragraphBreak;
    return count;
}

} // namespace

// What a document and its layout take for a text, with room to spare: two bytes a unit
// and, as measured with Qt 6.4, 500 to 700 bytes a line.
std::size_t TMemo::roomFor(QStringView text)
{
    const std::size_t breaks = countBreakUnits(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()));
    return 2 * std::size_t(text.size()) + 768 * (breaks + 1);
}

// Qt's text document does not survive running out of memory half-way through an insertion
// (it is built without exceptions), and setPlainText() empties the document before it
// inserts. So the room the new text will take is asked for first: failing, it leaves the
// box as it was; given back, it stays in the heap for the document (see memorypolicy.h).
void TMemo::setText(const QString &text)
{
    ReturnFreedMemoryWhenIdle(); // whatever this call and the command around it free
    if (hasText(text))
        return;
    void *room = std::malloc(roomFor(text));
    if (!room)
        throw std::bad_alloc();
    std::free(room);
    setPlainText(text);
}

void TMemo::Clear()
{
    ReturnFreedMemoryWhenIdle();
    clear();
}

// Qt's own copy goes through toPlainText(), which turns U+00A0 into a space and U+2028
// into a line break; copy the selected units as they are, breaks as the system's LF.
QMimeData *TMemo::createMimeDataFromSelection() const
{
    QString text = textCursor().selectedText();
    text.replace(paragraphBreak, lf);
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}
