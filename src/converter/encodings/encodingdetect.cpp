#include "encodings/encodingdetect.h"

#include "encodings/iconvtext.h"
#include "encodings/languagemodel.h"
#include "encodings/textencoding.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <vector>

#if MORVIK_HAVE_UCHARDET
#include <uchardet.h>
#endif

namespace morvik::converter {

namespace {

// How far ahead (in natural log of likelihood) the first candidate must be to be the
// answer on its own. With bench/detect/run.sh the first was never wrong at a lead of
// more than 2; this leaves room for texts unlike the manual pages.
constexpr double clearLead = 5;
// Two candidates closer than this are level: the text alone cannot tell them apart
// (kanji without kana read as GB2312's hanzi, or the other way round).
constexpr double level = 1;
// Of the characters beyond ASCII, at least this share must be in the classes their
// language uses often, or the text is no text in that language.
constexpr double commonShare = 0.8;

struct Candidate {
    const char *encoding;
    // Read instead when the first does not decode: Windows' form of the same encoding.
    const char *wider;
    std::optional<Language> language; // none: any, for UTF-16 and UTF-32
    // Whether it is worth decoding at all without NUL bytes in the text.
    bool needsNul;
};

constexpr Candidate candidates[] = {
    {"CP932", nullptr, Language::Japanese, false},
    {"EUC-JP", nullptr, Language::Japanese, false},
    {"GB18030", nullptr, Language::SimplifiedChinese, false},
    {"BIG5", "CP950", Language::TraditionalChinese, false},
    {"EUC-KR", "CP949", Language::Korean, false},
    {"UTF-16LE", nullptr, std::nullopt, false},
    {"UTF-16BE", nullptr, std::nullopt, false},
    {"UTF-32LE", nullptr, std::nullopt, true},
    {"UTF-32BE", nullptr, std::nullopt, true},
};

struct Weighed {
    std::string encoding;
    const Candidate *candidate;
    LanguageScore score;
    bool plausible() const
    {
        return score.controls == 0 && double(score.common) >= commonShare * double(score.wide);
    }
};

#if MORVIK_HAVE_UCHARDET
// libuchardet's answer, or "" when it recognises nothing.
std::string uchardetAnswer(const unsigned char *data, std::size_t size)
{
    const std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(uchardet_new(),
                                                                                          uchardet_delete);
    if (!detector)
        return std::string();
    if (uchardet_handle_data(detector.get(), reinterpret_cast<const char *>(data), size) != 0)
        return std::string();
    uchardet_data_end(detector.get());
    const char *charset = uchardet_get_charset(detector.get());
    std::string name = charset ? std::string(charset) : std::string();
    // A few of its names carry an "X-" that iconv does not; its Shift_JIS is our CP932,
    // its UHC our CP949.
    if (name.compare(0, 2, "X-") == 0)
        name.erase(0, 2);
    if (sameEncodingName(name, "SHIFT_JIS"))
        name = "CP932";
    else if (sameEncodingName(name, "UHC"))
        name = "CP949";
    return name;
}
#else
std::string uchardetAnswer(const unsigned char *, std::size_t)
{
    return std::string();
}
#endif

// The score of text in its candidate's language, or in the likeliest for UTF-16 and
// UTF-32.
LanguageScore scoreOf(const Candidate &candidate, const std::u32string &text)
{
    if (candidate.language)
        return scoreText(*candidate.language, text.data(), text.size());
    LanguageScore best;
    for (std::size_t language = 0; language < languageCount; ++language) {
        const LanguageScore score = scoreText(Language(language), text.data(), text.size());
        if (language == 0 || score.logLikelihood > best.logLikelihood)
            best = score;
    }
    return best;
}

// Whether libuchardet's name is the candidate's encoding, or its wider form.
bool names(const std::string &named, const Weighed &weighed)
{
    const Candidate &candidate = *weighed.candidate;
    return sameEncodingName(named, candidate.encoding) || (candidate.wider && sameEncodingName(named, candidate.wider));
}

// Opening a conversion loads its module each time; each thread keeps its own.
IconvCodePoints *decoderFor(const char *encoding)
{
    thread_local std::map<std::string, std::unique_ptr<IconvCodePoints>> decoders;
    const auto found = decoders.find(encoding);
    if (found != decoders.end())
        return found->second.get();
    std::unique_ptr<IconvCodePoints> decoder;
    try {
        decoder = std::make_unique<IconvCodePoints>(encoding);
    } catch (const std::invalid_argument &) {
    }
    return decoders.emplace(encoding, std::move(decoder)).first->second.get();
}

// Every candidate that decodes data, weighed, best first.
std::vector<Weighed> weighCandidates(const unsigned char *data, std::size_t size, bool atEnd)
{
    const bool hasNul = std::memchr(data, 0, size) != nullptr;
    std::vector<Weighed> weighed;
    std::u32string text;
    for (const Candidate &candidate : candidates) {
        if (candidate.needsNul && !hasNul)
            continue;
        for (const char *encoding : {candidate.encoding, candidate.wider}) {
            if (!encoding)
                break;
            IconvCodePoints *decoder = decoderFor(encoding);
            if (!decoder || !decoder->decode(data, size, atEnd, text))
                continue;
            weighed.push_back({encoding, &candidate, scoreOf(candidate, text)});
            break;
        }
    }
    std::sort(weighed.begin(), weighed.end(), [](const Weighed &a, const Weighed &b) {
        return a.score.logLikelihood > b.score.logLikelihood;
    });
    return weighed;
}

bool isLetterOfAnAlphabet(char32_t c) noexcept
{
    return (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x52F)
           || (c >= 0x5D0 && c <= 0x5EA) || (c >= 0x620 && c <= 0x64A) || (c >= 0xE01 && c <= 0xE4E);
}

bool isTypographic(char32_t c) noexcept
{
    return (c >= 0xA0 && c <= 0xBF) || (c >= 0x2010 && c <= 0x203A) || c == 0x20AC || c == 0x2122;
}

// Whether a single-byte encoding's text reads as words: no control characters, every
// character beyond ASCII a letter of an alphabet or a typographic mark, most letters
// inside words.
bool readsAsWords(const std::u32string &text)
{
    const auto isLetter = [](char32_t c) {
        return (c < 0x80 && std::isalpha(static_cast<int>(c))) || isLetterOfAnAlphabet(c);
    };
    std::size_t letters = 0, inWords = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f')
            return false;
        if (c < 0x80 || isTypographic(c))
            continue;
        if (!isLetterOfAnAlphabet(c))
            return false;
        ++letters;
        inWords += (i > 0 && isLetter(text[i - 1])) || (i + 1 < text.size() && isLetter(text[i + 1]));
    }
    return letters > 0 && 2 * inWords >= letters;
}

// When no candidate reads as text: what libuchardet recognises, if it is UTF-8 with a
// few stray bytes, or a single-byte encoding whose text reads as words.
std::optional<std::string> outsideCandidates(const unsigned char *data, std::size_t size, bool atEnd)
{
    const std::string named = uchardetAnswer(data, size);
    if (named.empty())
        return std::nullopt;
    if (sameEncodingName(named, "UTF-8")) {
        Utf8Sniffer sniffer;
        sniffer.feed(data, size);
        return sniffer.clearlyNotUtf8(atEnd) ? std::nullopt : std::optional<std::string>(named);
    }
    std::u32string text;
    IconvCodePoints *decoder = decoderFor(named.c_str());
    // Single-byte: as many code points as bytes.
    if (!decoder || !decoder->decode(data, size, true, text) || text.size() != size)
        return std::nullopt;
    if (!readsAsWords(text))
        return std::nullopt;
    return named;
}

bool isIso2022Jp(const unsigned char *data, std::size_t size, bool atEnd)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    for (const char *escape : {"\x1b$B", "\x1b$@", "\x1b(I"}) {
        if (text.find(escape) != text.npos)
            return decodesIn("ISO-2022-JP", data, size, atEnd);
    }
    return false;
}

} // namespace

bool haveDetector() noexcept
{
    return haveIconv();
}

std::optional<std::string> detectEncoding(const unsigned char *data, std::size_t size, bool atEnd)
{
    if (!haveDetector())
        return std::nullopt;
    const std::vector<Weighed> weighed = weighCandidates(data, size, atEnd);
    const auto plausible = std::find_if(weighed.begin(), weighed.end(), [](const Weighed &w) { return w.plausible(); });
    if (plausible == weighed.end())
        return outsideCandidates(data, size, atEnd);
    // A plausible candidate behind an implausible one wins nothing.
    if (plausible != weighed.begin())
        return std::nullopt;
    // One character beyond ASCII is too little to tell a legacy encoding by: a German
    // "Äpfel" in ISO-8859-1 is a half-width katakana and four letters in CP932.
    const Candidate &first = *weighed[0].candidate;
    if (first.language && weighed[0].score.wide < 2)
        return std::nullopt;
    const double lead = weighed.size() > 1 ? weighed[0].score.logLikelihood - weighed[1].score.logLikelihood
                                           : clearLead;
    if (lead >= clearLead)
        return weighed[0].encoding;
    // Only a little ahead: libuchardet, which knows how often each character is used,
    // must name it too; when the first two are all but level and the rest far behind,
    // it chooses between them.
    const std::string named = uchardetAnswer(data, size);
    if (named.empty())
        return std::nullopt;
    if (names(named, weighed[0]))
        return weighed[0].encoding;
    const bool restFarBehind =
        weighed.size() < 3 || weighed[0].score.logLikelihood - weighed[2].score.logLikelihood >= clearLead;
    if (lead < level && restFarBehind && weighed[1].plausible() && names(named, weighed[1])
        && !(weighed[1].candidate->language && weighed[1].score.wide < 2))
        return weighed[1].encoding;
    return std::nullopt;
}

std::optional<std::string> inputEncoding(const unsigned char *data, std::size_t size, bool atEnd)
{
    if (const auto order = byteOrderMark(data, size))
        return std::string(*order == ByteOrder::Little ? "UTF-16LE" : "UTF-16BE");
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        return std::string("UTF-8");
    Utf8Sniffer sniffer;
    sniffer.feed(data, size);
    if (sniffer.invalidSequences(atEnd) == 0) {
        // UTF-16 of ASCII and kana or kanji may hold only bytes below 80, NUL among
        // them, and so be valid UTF-8 as well.
        if (std::memchr(data, 0, size)) {
            const std::optional<std::string> found = detectEncoding(data, size, atEnd);
            if (found && found->rfind("UTF-", 0) == 0)
                return found;
        }
        return std::string(isIso2022Jp(data, size, atEnd) ? "ISO-2022-JP" : "UTF-8");
    }
    return detectEncoding(data, size, atEnd);
}

bool looksLikeText(const unsigned char *data, std::size_t size) noexcept
{
    std::size_t controls = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char b = data[i];
        if (b == 0)
            return false;
        controls += (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != 0x0B && b != 0x1B) || b == 0x7F;
    }
    return controls * 100 <= size;
}

bool sameEncodingName(const std::string &a, const std::string &b) noexcept
{
    const auto next = [](const std::string &s, std::size_t &i) {
        while (i < s.size() && (s[i] == '-' || s[i] == '_'))
            ++i;
        return i < s.size() ? std::toupper(static_cast<unsigned char>(s[i++])) : -1;
    };
    std::size_t i = 0, j = 0;
    for (;;) {
        const int x = next(a, i), y = next(b, j);
        if (x != y)
            return false;
        if (x < 0)
            return true;
    }
}

} // namespace morvik::converter
