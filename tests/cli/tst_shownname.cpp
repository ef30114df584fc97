#include "check.h"
#include "shownname.h"

#include <string>

// File names in text output: as they are, or quoted as a shell reads them when they hold
// control characters.

int main()
{
    using morvik::cli::quotedName;
    using morvik::cli::shownName;
    const struct {
        const char *name;
        const char *shown;
        const char *quoted;
    } rows[] = {
        {"a.txt", "a.txt", "'a.txt'"},
        {"read me.md", "read me.md", "'read me.md'"},
        {"名前.txt", "名前.txt", "'名前.txt'"},
        {"back\\slash", "back\\slash", "'back\\slash'"},
        {"a\nb", "$'a\\nb'", "$'a\\nb'"},
        {"\x1b[31mred", "$'\\033[31mred'", "$'\\033[31mred'"},
        {"tab\there\r", "$'tab\\there\\r'", "$'tab\\there\\r'"},
        {"it's\n", "$'it\\'s\\n'", "$'it\\'s\\n'"},
        {"back\\slash\n", "$'back\\\\slash\\n'", "$'back\\\\slash\\n'"},
        {"del\x7f", "$'del\\177'", "$'del\\177'"},
        {"csi\xc2\x9b" "2J", "$'csi\\302\\2332J'", "$'csi\\302\\2332J'"},
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp", "'\xc2\xa0nbsp'"},
    };
    for (const auto &row : rows) {
        MORVIK_CHECK(shownName(row.name) == row.shown, std::string(row.name) + " shown as " + shownName(row.name));
        MORVIK_CHECK(quotedName(row.name) == row.quoted, std::string(row.name) + " quoted as " + quotedName(row.name));
    }
    return morvik::test::finish("tst_shownname");
}
