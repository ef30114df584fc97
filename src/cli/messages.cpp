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

std::string formatMessage(const char *pattern, const std::vector<std::string> &values)
{
    std::string out;
    std::size_t next = 0;
    for (const char *p = pattern; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
            continue;
        }
        // "%s" or "%N$s"; anything else is copied as it stands.
        std::size_t index = next;
        const char *q = p + 1;
        if (*q >= '1' && *q <= '9') {
            std::size_t number = 0;
            while (*q >= '0' && *q <= '9')
                number = number * 10 + std::size_t(*q++ - '0');
            if (*q != '$') {
                out += *p;
                continue;
            }
            index = number - 1;
            ++q;
        }
        if (*q != 's' || index >= values.size()) {
            out += *p;
            continue;
        }
        out += values[index];
        next = index + 1;
        p = q;
    }
    return out;
}

} // namespace morvik::cli
