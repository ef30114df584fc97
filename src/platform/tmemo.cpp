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

// How many units of text are one of `wanted`, counted eight at a time: a plain loop
// over a large text would cost more than the rest of setText().
template <typename... Wanted>
std::size_t countUnits(QStringView text, Wanted... wanted)
{
    using Units = std::uint16_t __attribute__((vector_size(16)));
    constexpr std::size_t width = sizeof(Units) / sizeof(char16_t);
    const auto *p = reinterpret_cast<const char16_t *>(text.utf16());
    const auto n = std::size_t(text.size());
    std::size_t count = 0;
    std::size_t i = 0;
    while (n - i >= width) {
        // Each lane counts up to 0xFFFF before it is added up.
        const std::size_t end = i + std::min<std::size_t>((n - i) / width, 0xFFFF) * width;
        Units lanes{};
        for (; i < end; i += width) {
            Units units;
            std::memcpy(&units, p + i, sizeof units);
            lanes -= Units(((units == char16_t(wanted)) | ...));
        }
        for (std::size_t lane = 0; lane < width; ++lane)
            count += lanes[lane];
    }
    for (; i < n; ++i)
        count += ((p[i] == char16_t(wanted)) || ...);
    return count;
}
} // namespace

TMemo::TMemo(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
}

// The document stores each break between blocks as one U+2029 and nothing else: writing
// turns every other break (and a literal U+2029) into a block. So the text with CR LF is
// the raw text widened by one unit per break. That is done in place, from the end, after
// resize() has grown the raw text (moving it at most once), not in a second text.
QString TMemo::Text() const
{
    QString text = document()->toRawText();
    // Counted in the text itself, so that each search below finds its break.
    qsizetype breaks = qsizetype(countUnits(text, paragraphBreak.unicode()));
    if (breaks == 0)
        return text;

    qsizetype end = text.size();
    qsizetype out = end + breaks;
    text.resize(out);
    QChar *data = text.data();
    while (breaks > 0) {
        const auto found = std::find(std::make_reverse_iterator(data + end),
                                     std::make_reverse_iterator(data), paragraphBreak);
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

// What a document and its layout take for a text, with room to spare: two bytes a unit
// and, as measured with Qt 6.4, 500 to 700 bytes a line.
std::size_t TMemo::roomFor(QStringView text)
{
    // CR LF counts twice, which only adds to the room.
    const std::size_t breaks = countUnits(text, u'\r', u'\n', paragraphBreak.unicode());
    return 2 * std::size_t(text.size()) + 768 * (breaks + 1);
}

// Qt's text document does not survive running out of memory half-way through an insertion
// (it is built without exceptions), and setPlainText() empties the document before it
// inserts. So the room the new text will take is asked for first: failing, it leaves the
// box as it was; given back, it stays in the heap for the document (see memorypolicy.h).
void TMemo::setText(const QString &text)
{
    if (!hasText(text)) {
        void *room = std::malloc(roomFor(text));
        if (!room)
            throw std::bad_alloc();
        std::free(room);
        setPlainText(text);
    }
    // Counted from the end of the work, which on a large text can take a while.
    ReturnFreedMemoryWhenIdle();
}

void TMemo::Clear()
{
    clear();
    ReturnFreedMemoryWhenIdle();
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
