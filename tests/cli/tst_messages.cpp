#include "check.h"
#include "messages.h"

#include <string>
#include <vector>

// Messages without a catalog, as in the C locale and on Windows: English as written,
// with the English plural.

namespace {

void untranslated()
{
    using morvik::cli::translate;
    using morvik::cli::translatePlural;
    MORVIK_CHECK(std::string(translate("give the direction: --to-full or --to-half")) == "give the direction: --to-full or --to-half",
                 translate("give the direction: --to-full or --to-half"));
    const morvik::Message message("cannot read %s: %s", {"'a.txt'", "No such file"});
    MORVIK_CHECK(translate(message) == message.text(), translate(message));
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
    untranslated();
    return morvik::test::finish("tst_messages");
}
