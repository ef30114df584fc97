#include "check.h"
#include "glob.h"

#include <string>

// The patterns of --include and --exclude against paths below a walk's directory.

int main()
{
    const struct {
        const char *pattern;
        const char *path;
        bool matches;
    } rows[] = {
        {"*.js", "a.js", true},
        {"*.js", "deep/down/a.js", true},     // no '/': the name at any depth
        {"*.js", "a.json", false},
        {"*.min.js", "vendor/x.min.js", true},
        {"build", "build", true},
        {"build", "src/build", true},
        {"src/*.c", "src/a.c", true},
        {"src/*.c", "src/sub/a.c", false},     // '*' stays within one part
        {"/src/*.c", "src/a.c", true},
        {"src/**", "src", true},
        {"src/**", "src/a/b/c.txt", true},
        {"src/**", "srcx/a", false},
        {"**/*.txt", "a.txt", true},
        {"**/*.txt", "a/b/c.txt", true},
        {"a/**/b", "a/b", true},
        {"a/**/b", "a/x/y/b", true},
        {"a/**/b", "a/x/y/c", false},
        {"**", "anything/at/all", true},
        {"?.txt", "a.txt", true},
        {"?.txt", "ab.txt", false},
        {"[abc].txt", "b.txt", true},
        {"[!abc].txt", "b.txt", false},
        {"[a-c]x", "cx", true},
        {"[a-c]x", "dx", false},
        {"[", "[", true},                      // a set that never closes is a character
        {"doc/*", "doc/read me.md", true},
        {"*", "", true},
        {"*.txt", "名前.txt", true},
        {"a/**/**/b", "a/b", true},
        {"**/x/**", "x", true},
        {"**/x/**", "p/q/x/r", true},
        {"**/x/**", "p/q/xr", false},
    };
    for (const auto &row : rows) {
        MORVIK_CHECK(morvik::files::globMatches(row.pattern, row.path) == row.matches,
                     std::string(row.pattern) + " against " + row.path);
    }
    // Many "**" against a deep path: trying every split would take hours here.
    std::string deep;
    for (int i = 0; i < 150; ++i)
        deep += "d/";
    const std::string doubleStars = "**/d/**/d/**/d/**/d/**/d/**/e";
    MORVIK_CHECK(!morvik::files::globMatches(doubleStars, deep + "f"), "many double stars, no match");
    MORVIK_CHECK(morvik::files::globMatches(doubleStars, deep + "e"), "many double stars, a match");
    return morvik::test::finish("tst_glob");
}
