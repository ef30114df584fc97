#include "messages.h"

#if MORVIK_HAVE_GETTEXT
#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string>
#endif

namespace morvik::cli {

namespace {

#if MORVIK_HAVE_GETTEXT

const char domain[] = "morvik-convert";

// The catalogs are found from where the program is, so that an unpacked package and
// an installed one both work; MORVIK_LOCALEDIR points the build tree's tests and
// manual pages at the catalogs made there.
std::string catalogDirectory()
{
    if (const char *directory = std::getenv("MORVIK_LOCALEDIR"); directory && *directory)
        return directory;
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return MORVIK_INSTALLED_LOCALEDIR;
    std::string program(path, std::size_t(length));
    return program.substr(0, program.rfind('/') + 1) + MORVIK_LOCALEDIR_FROM_BINDIR;
}

bool setUp()
{
    std::setlocale(LC_ALL, "");
    bindtextdomain(domain, catalogDirectory().c_str());
    textdomain(domain);
    return true;
}

#endif

} // namespace

void setUpMessages()
{
#if MORVIK_HAVE_GETTEXT
    static const bool done = setUp();
    (void)done;
#endif
}

const char *translate(const char *message)
{
#if MORVIK_HAVE_GETTEXT
    setUpMessages();
    return gettext(message);
#else
    return message;
#endif
}

const char *translatePlural(const char *singular, const char *plural, unsigned long count)
{
#if MORVIK_HAVE_GETTEXT
    setUpMessages();
    return ngettext(singular, plural, count);
#else
    return count == 1 ? singular : plural;
#endif
}

std::string translatePlural(const char *singular, const char *plural, unsigned long count,
                            const std::vector<std::string> &arguments)
{
    return formatMessage(translatePlural(singular, plural, count), arguments);
}

const char *listSeparator()
{
    // TRANSLATORS: between the items of a list, as in "3 binary, 2 hidden" or
    // "UTF-8 (3), CP932 (1)".
    return translate(", ");
}

std::string translate(const Message &message)
{
    return formatMessage(translate(message.pattern), message.arguments);
}

} // namespace morvik::cli
