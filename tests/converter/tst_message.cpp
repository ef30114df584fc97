#include "check.h"
#include "options.h"

#include <string>
#include <vector>

// Filling a message's pattern: arguments in order, or by position as a translation
// may order them; what is not an argument's place is copied as it stands.

namespace {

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
        const std::string got = morvik::formatMessage(row.pattern, row.arguments);
        MORVIK_CHECK(got == row.expected, std::string(row.pattern) + " gave " + got);
    }
}

} // namespace

int main()
{
    formatting();
    return morvik::test::finish("tst_message");
}
