#include "commandline.h"

#include "translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QStringList>

#include <vector>

namespace {

void describeOptions(QCommandLineParser &parser)
{
    // Qt's own options are still on the command line when it is first read: each word
    // after a single dash is one option, so that -reverse is not taken for -r -e -v ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QCoreApplication::translate(
        "CommandLine", "Converts text between half-width (ASCII) and full-width characters in a window."));
    parser.addHelpOption();
    parser.addVersionOption();
}

bool asksForHelpOrVersion(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    describeOptions(parser);
    parser.parse(arguments); // unknown options are Qt's or nobody's; only these three matter here
    return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))
           || parser.isSet(QStringLiteral("version"));
}

} // namespace

void AnswerHelpAndVersion(int argc, char **argv)
{
    if (!asksForHelpOrVersion(argc, argv))
        return;

    // The offscreen platform needs no display, and with a widget application --help-all
    // lists Qt's own options; given last, it wins over a -platform given before. The
    // usage line names the program as a user types it, not by the path it was run from.
    QByteArray programName = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toLocal8Bit();
    char platformOption[] = "-platform";
    char offscreen[] = "offscreen";
    std::vector<char *> arguments(argv, argv + argc);
    arguments[0] = programName.data();
    arguments.push_back(platformOption);
    arguments.push_back(offscreen);
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    QApplication application(count, arguments.data());
    LoadTranslations();

    QCommandLineParser parser;
    describeOptions(parser);
    parser.process(application); // prints and exits
}
