#include "check.h"
#include "messages.h"

#include <string>
#include <vector>

// Messages without a catalog, as in the C locale and on Windows: English as written,
// the English plural, and arguments put in by position as a translation may order them.

namespace {

using morvik::cli::formatMessage;

void formatting()
{
    const struct {
        const char *pattern;
        std::vector<std::string> arguments;
        const char *expected;
    } rows[] = {
        {"cannot read %s: %s", {"'a.txt'", "No such file"}, "cannot read 'a.txt': No such file"},
        {"%2$s で %1$s 文字が変わります", {"57", "2 of 3"}, "2 of 3 で 57 文字が変わります"},
        {"%1$s, %1$s again, then %s", {"a", "b"}, "a, a again, then b"},
        {"100%% of %s", {"files"}, "100% of files"},
        {"no arguments", {}, "no arguments"},
        {"one too few: %s %s", {"x"}, "one too few: x %s"},
        {"not a string: %d, %", {"x"}, "not a string: %d, %"},
        {"a position past the end: %3$s", {"x"}, "a position past the end: %3$s"},
        {"", {"x"}, ""},
    };
    for (const auto &row : rows) {
        const std::string got = formatMessage(row.pattern, row.arguments);
        MORVIK_CHECK(got == row.expected, std::string(row.pattern) + " gave " + got);
    }
}

void untranslated()
{
    using morvik::cli::translate;
    using morvik::cli::translatePlural;
    MORVIK_CHECK(std::string(translate("give the direction: --to-full or --to-half")) == "give the direction: --to-full or --to-half",
                 translate("give the direction: --to-full or --to-half"));
    const struct {
        unsigned long count;
        const char *expected;
    } rows[] = {{0, "%s files"}, {1, "%s file"}, {2, "%s files"}, {21, "%s files"}};
    for (const auto &row : rows) {
        const std::string got = translatePlural("%s file", "%s files", row.count);
        MORVIK_CHECK(got == row.expected, std::to_string(row.count) + " gave " + got);
    }
}

} // namespace

int main()
{
    formatting();
    untranslated();
    return morvik::test::finish("tst_messages");
}
