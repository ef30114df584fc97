#pragma once

#include <cstddef>
#include <cstring>

// The directives a text carries to keep parts of itself as they are:
//   a line holding morvik-disable-line is left alone;
//   so is the line after one holding morvik-disable-next-line;
//   so is everything from a line holding morvik-disable to one holding morvik-enable,
//   both included.
// A directive is found wherever it stands on its line, in any comment syntax, as a
// word of its own ("morvik-disabled" is none).
//
// Lines are found in the chunks the pipelines read: a chunk is cut after its last line
// break and the rest waits for the next one, unless the line is longer than a chunk,
// which is then seen in pieces (a directive applies to the piece it is in and those
// after it).
namespace morvik::converter {

class Directives
{
public:
    // A new input: nothing is left alone.
    void reset() noexcept;

    // How much of in[0..n) to take now: up to its last line break (none when there
    // is none), all of it at the end of input or when the line at its end is longer
    // than maxLine.
    static std::size_t completeLines(const unsigned char *in, std::size_t n, bool atEnd, std::size_t maxLine) noexcept;

    // Calls onStretch(begin, end, converts) for stretches of text[0..n) in order, each
    // either converted or left alone as a whole; text ends after a line break unless
    // it is the last piece of a line.
    template <class OnStretch>
    void split(const unsigned char *text, std::size_t n, const OnStretch &onStretch);

private:
    // Whether a stretch where no directive stands and none is in force converts
    // whole: the common case, found with one search.
    bool quiet(const unsigned char *text, std::size_t n) const noexcept;
    // Reads the directives of one line (or piece of one) and returns whether it is
    // left alone.
    bool takeLine(const unsigned char *line, std::size_t n) noexcept;

    bool m_inBlock = false;     // between morvik-disable and morvik-enable
    bool m_nextLine = false;    // the line after morvik-disable-next-line
    bool m_atLineStart = true;  // the last piece ended a line
    bool m_lineLeftAlone = false; // what the line being read in pieces is
};

template <class OnStretch>
void Directives::split(const unsigned char *text, std::size_t n, const OnStretch &onStretch)
{
    if (n == 0)
        return;
    if (quiet(text, n)) {
        m_atLineStart = text[n - 1] == '\n';
        onStretch(text, text + n, true);
        return;
    }
    const unsigned char *end = text + n;
    const unsigned char *stretch = text;
    bool stretchConverts = true;
    for (const unsigned char *line = text; line < end;) {
        const auto *found = static_cast<const unsigned char *>(std::memchr(line, '\n', std::size_t(end - line)));
        const unsigned char *next = found ? found + 1 : end;
        const bool converts = !takeLine(line, std::size_t(next - line));
        if (line != text && converts != stretchConverts) {
            onStretch(stretch, line, stretchConverts);
            stretch = line;
        }
        stretchConverts = converts;
        line = next;
    }
    onStretch(stretch, end, stretchConverts);
}

} // namespace morvik::converter
