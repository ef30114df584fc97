#include "options.h"

#include "diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace morvik::cli {

namespace {

// Between the parts of the help; nothing to translate.
const char blankLine[] = "\n";

// The help in parts, each translated on its own: a changed or new option then leaves
// every other part in the user's language rather than the whole help in English.
const char *const helpParts[] = {
    N_("Usage: morvik-convert --to-full|--to-half|--fold [OPTION...] [FILE...]\n"
       "Converts UTF-8 text between half-width (ASCII) and full-width forms.\n"
       "Reads each FILE in turn, or standard input when no FILE is given or for -,\n"
       "and writes the converted text to standard output.\n"),
    blankLine,
    N_("  --to-full    half-width to full-width: ! to ~ become U+FF01..U+FF5E,\n"
       "               space becomes U+3000, full stop U+3002\n"),
    N_("  --to-half    full-width to half-width: U+FF01..U+FF5E become ! to ~,\n"
       "               U+3000 becomes a space, U+3002 a full stop\n"),
    N_("  --fold       each character to the width Unicode prefers for it, for\n"
       "               matching and indexing: full-width letters, digits, signs and\n"
       "               U+3000 become ASCII (and ￥ ¥, ￦ ₩, ｟ ⦅...), half-width\n"
       "               katakana, Hangul and signs full-width, and a katakana with\n"
       "               its voiced mark one character: 'ＡＢＣ１２３ｶﾞｲﾄﾞ' becomes\n"
       "               'ABC123ガイド'; '.' and 。 stay as they are; every class\n"
       "               converts unless --only or --except says otherwise; --period\n"
       "               does not apply and --unicode changes nothing\n"),
    blankLine,
    N_("What converts:\n"),
    N_("  --only=LIST      convert only these classes (comma-separated):\n"
       "                   letters, digits, punct, space (the default four), and\n"
       "                   kana, symbols, hangul (only when named):\n"
       "                   kana: half-width katakana, ｰ and ｡｢｣､･ with their\n"
       "                   full-width forms; a katakana and its voiced mark make one\n"
       "                   character ('ｶﾞｲﾄﾞﾌﾞｯｸ' becomes 'ガイドブック'), a lone\n"
       "                   mark becomes U+3099 or U+309A, and back;\n"
       "                   symbols: ¢ £ ¬ ¯ ¦ ¥ ₩ with U+FFE0..U+FFE6, U+FFE8..U+FFEE\n"
       "                   with │ ← ↑ → ↓ ■ ○, and ｟｠ with ⦅⦆;\n"
       "                   hangul: U+FFA0..U+FFDC with the Hangul compatibility letters\n"),
    N_("  --except=LIST    convert all classes but these\n"),
    N_("  --add=LIST       convert the default four classes and these\n"),
    N_("  --unicode        exactly Unicode's width pairs: every class, '.' with U+FF0E\n"
       "                   and U+3002 with ｡ (not with --period)\n"),
    N_("  --keep=CHARS     never convert these characters (given in either width),\n"
       "                   nor anything into them\n"),
    N_("  --period=WHICH   with --to-full, '.' becomes U+3002 (ideographic, the\n"
       "                   default) or U+FF0E (fullwidth)\n"),
    N_("  --protect=LIST   leave alone what must not change (comma-separated):\n"),
    N_("                   numbers: a '.', ',', U+FF0E, U+FF0C or U+3002 between\n"
       "                   two digits takes the width the digit before it ends up\n"
       "                   in ('.' or ',', or U+FF0E or U+FF0C), whether or not its\n"
       "                   own class converts ('1.5' becomes '１．５', never\n"
       "                   '１。５');\n"),
    N_("                   urls: URLs (scheme://... or www....) and e-mail addresses\n"
       "                   stay as they are; they are ASCII up to a space, a\n"
       "                   non-ASCII character or one of < > \" `, less any . , ; :\n"
       "                   ! ? ' * and unmatched closing brackets at the end.\n"),
    N_("                   Protection sees runs of up to 4096 bytes without white\n"
       "                   space; a longer run is protected piece by piece.\n"),
    N_("  --syntax=WHICH   how the text is read: text (the default); markdown, where\n"
       "                   only the text of paragraphs, headings, lists, quotes,\n"
       "                   table cells and links converts, while code, HTML, link\n"
       "                   destinations, front matter and Markdown's own characters\n"
       "                   stay, a character that would become syntax where it\n"
       "                   stands is left, and directives are HTML comments; or auto,\n"
       "                   markdown for .md, .markdown, .mdown, .mkd and .mkdn files\n"
       "                   and text otherwise (standard input too, unless\n"
       "                   --stdin-filename names it so); a Markdown file is read\n"
       "                   whole into memory\n"),
    blankLine,
    N_("Encodings:\n"),
    N_("  --encoding=NAME  read and write FILE in NAME, any encoding that iconv knows\n"
       "                   (CP932 for Japanese files from Windows, EUC-JP, GBK or\n"
       "                   GB18030, BIG5, EUC-KR, UTF-16LE...); a converted character\n"
       "                   that NAME cannot hold is an error, and nothing of that FILE\n"
       "                   is written; bytes that do not decode are an error with\n"
       "                   their offset; with --check, a change to a character NAME\n"
       "                   cannot hold is that error, with its line and column; a\n"
       "                   walk does not take NUL bytes for binary data when NAME's\n"
       "                   text holds them (UTF-16LE, UTF-32...)\n"),
    N_("  --encoding=auto  read each FILE in its own encoding: a byte-order mark, else\n"
       "                   UTF-8 when its first 64 KiB are valid UTF-8, else what the\n"
       "                   detector recognises in them (CP932, EUC-JP, GB18030, BIG5,\n"
       "                   EUC-KR, UTF-16...); a FILE whose encoding is not\n"
       "                   recognised is named on standard error and left untouched;\n"
       "                   for example 'morvik-convert --to-half -i --encoding=auto\n"
       "                   docs/'\n"),
    N_("  --output-encoding=NAME  write in NAME instead of the encoding\n"
       "                          read; a character that NAME cannot hold is an\n"
       "                          error, and nothing of that FILE is written; for\n"
       "                          example, a Windows file becomes UTF-8 with\n"
       "                          '--encoding=CP932 --output-encoding=UTF-8'\n"),
    N_("Without --encoding, a file that starts with a UTF-16 byte-order mark (FF FE or\n"
       "FE FF) is read and written as UTF-16 in its byte order, mark included; other\n"
       "input is UTF-8, and a file that is clearly not gets a warning that names the\n"
       "encoding that the detector of --encoding=auto recognises in it, if any.\n"),
    blankLine,
    N_("Checking and rewriting:\n"),
    N_("  --check          convert nothing; print FILE:LINE:COLUMN: U+XXXX 'a' -> 'b'\n"
       "                   for every character that would change, and a summary on\n"
       "                   standard error (LINE and COLUMN count from 1; a byte-order\n"
       "                   mark at the start of a file is not counted)\n"),
    N_("  --columns=UNIT   what COLUMN counts: characters (the default), bytes of the\n"
       "                   line in UTF-8 (as Vim's quickfix list and LSP count them)\n"
       "                   or display (terminal cells: East Asian wide and full-width\n"
       "                   characters 2, a tab up to the next multiple of 8, as GCC\n"
       "                   counts)\n"),
    N_("  --format=json    with --check, one JSON object a line (text is the default)\n"
       "                   with the members file, line, column, byte (the offset in\n"
       "                   the file, from 0), from and to; a FILE name that is not\n"
       "                   UTF-8 comes as file_base64 instead of file\n"),
    N_("  --format=sarif   with --check, one SARIF 2.1.0 document for code scanning:\n"
       "                   a result for each change, with a fix that makes it\n"),
    N_("  --format=github  with --check, a GitHub Actions ::warning line for each\n"
       "                   change\n"),
    // The long option on a line of its own, so that help2man keeps the description
    // in one paragraph.
    N_("  -l, --files-with-changes\n"
       "                   with --check, print only the names of the files where\n"
       "                   something would change\n"),
    N_("  --count          with --check, print FILE:N, how many characters would\n"
       "                   change in each FILE where some would\n"),
    N_("  --stdin-filename=NAME  with --check, the name shown for standard input\n"),
    N_("  -i, --in-place   rewrite each FILE that changes, through a temporary file\n"
       "                   beside it that is flushed to disk and renamed over it,\n"
       "                   keeping its permissions, and its owner and group where the\n"
       "                   user may (else a warning says so); files that would not\n"
       "                   change are not written; a symbolic link's target is rewritten\n"),
    N_("  --backup=SUFFIX  with -i or -o, keep the old file as FILE followed by SUFFIX\n"),
    N_("  --force          with -i or -o, replace files the user may not write too\n"
       "                   (read-only ones); without it they are left, with a message\n"
       "                   and exit status 1\n"),
    N_("  -o, --output=FILE  write the result to FILE the same safe way (FILE may\n"
       "                     also be an input; it must be a regular file if it\n"
       "                     exists)\n"),
    N_("  --diff           convert nothing; print what -i would change as a unified\n"
       "                   diff (--- FILE, +++ FILE, 3 lines of context)\n"),
    N_("  -v, --verbose    name each rewritten file, and each file a search skips\n"
       "                   with the reason, on standard error\n"),
    N_("  -j, --jobs=N     with --check, -i or --diff, work on N files at once\n"
       "                   (default: one job per processor); the output is the same\n"
       "                   whatever N is\n"),
    N_("-i and -o rewrite only text: a FILE with bytes that are not valid in its\n"
       "encoding (say, a PDF) is left as it was, with a message and exit status 1.\n"),
    N_("With --check, -i, --diff or -o, SIGINT, SIGTERM and SIGHUP stop the run\n"
       "cleanly: no temporary file is left, files already rewritten keep their new\n"
       "text and the one in progress its old one, a line says how far the run got,\n"
       "and the exit status is 128 plus the signal's number (130 for Ctrl-C).\n"),
    blankLine,
    N_("Searching directories:\n"),
    N_("With --check, -i or --diff, a directory is searched recursively in sorted\n"
       "order. Left out, and counted in the summary by reason: files with a NUL byte in\n"
       "their first 8 KiB (binary), files that are not valid text (not text), what\n"
       "git ignores inside a work tree (.gitignore, .git/info/exclude and the global\n"
       "excludes file; a directory named on the command line is searched even when\n"
       "git ignores it) (ignored), directories whose name starts with a dot (hidden),\n"
       "files and directories that --exclude or --include leave out (excluded), and\n"
       "with --backup, files whose names end in SUFFIX (backup). Symbolic links are\n"
       "never followed, and .git is never searched.\n"),
    N_("  --no-ignore      also take what git ignores\n"),
    N_("  --hidden         also search directories whose name starts with a dot\n"),
    N_("  --exclude=GLOB   leave out files and directories that GLOB matches\n"),
    N_("  --include=GLOB   take only files that GLOB matches (directories are still\n"
       "                   searched); both may be given several times\n"),
    N_("GLOB is matched against the path below the directory searched: * and ? stay\n"
       "within one part of it, [a-z] is one of a set, ** stands for any number of\n"
       "parts ('src/**', '**/*.txt'); a GLOB without '/' matches a name at any depth\n"
       "('*.min.js').\n"),
    // The Windows build reads no .gitignore files (it has no libgit2), and says so.
#if defined(_WIN32)
    N_("This build reads no git ignore rules: --exclude leaves files out.\n"),
#endif
    blankLine,
    N_("Settings:\n"),
    N_("Each FILE takes the settings of the nearest .morvik.toml, or pyproject.toml\n"
       "with a [tool.morvik] table, in its folder or above, up to the root of its git\n"
       "repository. Their keys are the long options: direction = \"half\" or \"full\",\n"
       "only, except, add, keep, period, protect, unicode, columns, encoding,\n"
       "output-encoding, include and exclude (their globs relative to the settings\n"
       "file's folder), and [[overrides]] tables with files = [\"GLOB\", ...] and keys\n"
       "for those files. An option on the command line goes over its key; -v names\n"
       "the settings file of each FILE. A wrong setting stops the run with status 2\n"
       "and FILE:LINE:COLUMN: what is wrong, before anything is converted.\n"),
    N_("  --config=FILE    take the settings from FILE for every FILE\n"),
    N_("  --no-config      read no settings file\n"),
    blankLine,
    N_("Directives in the text:\n"),
    N_("A line that holds morvik-disable-line is not changed or reported, nor is the\n"
       "line after one that holds morvik-disable-next-line, nor anything from a line\n"
       "that holds morvik-disable to one that holds morvik-enable, both included. They\n"
       "work in every mode, in any comment syntax (// # /* */ <!-- -->...).\n"),
    blankLine,
    // The Windows build has no language server.
#if !defined(_WIN32)
    N_("  --lsp        run as a language server (the Language Server Protocol) on\n"
       "               standard input and output, for editors: a diagnostic for\n"
       "               each change --check reports, quick fixes, fix-all and\n"
       "               formatting; the options come from the settings file, then\n"
       "               the client's settings ({\"direction\": \"half\"}); no other\n"
       "               option goes with it\n"),
#endif
    N_("  -h, --help   show this help and exit\n"),
    N_("  --version    show the version and exit\n"),
    N_("  --           end of options: every later argument is a FILE\n"),
    blankLine,
    N_("Controls, line breaks and all other characters stay as they are. Bytes that\n"
       "are not valid UTF-8 are copied unchanged. Each FILE is converted on its own.\n"),
    blankLine,
    N_("Exit status:\n"),
    N_("  0  success; with --check or --diff, nothing would change\n"),
    N_("  1  a FILE could not be opened or read, was not text (for -i or -o, or\n"
       "     named to --check or --diff), or did not fit its encoding; the other\n"
       "     files are still converted; with --check or --diff, something would\n"
       "     change\n"),
    N_("  2  wrong usage: an unknown option or value, no direction or more than one\n"),
    N_("  3  standard output or a rewritten file could not be written (disk full...);\n"
       "     a closed pipe ends the run at once and quietly with this status\n"),
    N_("  4  not enough memory\n"),
    N_("  5  with --check or --diff, a FILE could not be read (the others are still\n"
       "     checked)\n"),
    N_("  128+N  with --check, -i, --diff or -o, stopped by signal N\n"),
};

} // namespace

std::string helpText()
{
    std::string text;
    for (const char *part : helpParts)
        text += part == blankLine ? part : translate(part);
    return text;
}

int usageError(const std::string &message)
{
    complain(message);
    std::fputs(formatMessage(translate("Try '%s --help' for more information.\n"), {program}).c_str(), stderr);
    return UsageError;
}

namespace {

std::optional<ReportFormat> reportFormatNamed(const std::string &name)
{
    static const struct {
        const char *name;
        ReportFormat format;
    } formats[] = {
        {"text", ReportFormat::Text},
        {"json", ReportFormat::Json},
        {"sarif", ReportFormat::Sarif},
        {"github", ReportFormat::Github},
    };
    for (const auto &format : formats) {
        if (name == format.name)
            return format.format;
    }
    return std::nullopt;
}

// The options that only switch something on, besides the direction and --help.
std::optional<bool *> switchOf(const std::string &name, Arguments &options)
{
    if (name == "--no-ignore")
        return &options.noIgnore;
    if (name == "--hidden")
        return &options.hidden;
    if (name == "-v" || name == "--verbose")
        return &options.verbose;
    if (name == "--diff")
        return &options.diff;
    if (name == "-l" || name == "--files-with-changes")
        return &options.filesWithChanges;
    if (name == "--count")
        return &options.count;
    if (name == "--force")
        return &options.force;
    return std::nullopt;
}

// The rules between the options for walks and reports; a message when one is broken.
std::optional<std::string> reportConflict(const Arguments &options)
{
    if (options.diff && (options.check || options.inPlace || options.output))
        return translate("option '--diff' cannot be combined with '--check', '--in-place' or '--output'");
    if (options.diff && options.files.empty())
        return translate("option '--diff' needs at least one FILE");
    if ((options.filesWithChanges || options.count) && !options.check)
        return formatMessage(translate("option '%s' works only with --check"),
                             {options.count ? "--count" : "--files-with-changes"});
    if (options.filesWithChanges && options.count)
        return translate("option '--files-with-changes' cannot be combined with '--count'");
    if ((options.filesWithChanges || options.count) && options.format == ReportFormat::Json)
        return formatMessage(translate("option '%s' cannot be combined with '--format=json'"),
                             {options.count ? "--count" : "--files-with-changes"});
    if ((options.filesWithChanges || options.count) && options.format != ReportFormat::Text)
        return formatMessage(translate("option '%s' cannot be combined with '--format=%s'"),
                             {options.count ? "--count" : "--files-with-changes",
                              options.format == ReportFormat::Sarif ? "sarif" : "github"});
    // SARIF says what its columns count; it has a word for characters only.
    const auto columns = std::find_if(options.conversionGiven.begin(), options.conversionGiven.end(),
                                      [](const auto &given) { return given.first == "--columns"; });
    if (options.format == ReportFormat::Sarif && columns != options.conversionGiven.end() && columns->second != "characters")
        return translate("option '--format=sarif' counts columns in characters; it cannot be combined with '--columns'");

    return std::nullopt;
}

} // namespace

// Returns the exit code of a usage error, or nothing when the arguments are good.
std::optional<int> parseArguments(int argc, char **argv, Arguments &options)
{
    bool optionsEnded = false;
    bool twoDirections = false;
    bool folds = false, widths = false; // --fold given; --to-full or --to-half given
    OptionParser conversion;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.files.push_back(arg);
            continue;
        }
        // An option's value follows '=' or comes as the next argument.
        const std::size_t equals = arg.find('=');
        const bool isLong = arg.compare(0, 2, "--") == 0;
        const std::string name = isLong ? arg.substr(0, equals) : arg.substr(0, 2);
        std::optional<std::string> attached;
        if (isLong && equals != std::string::npos)
            attached = arg.substr(equals + 1);
        else if (!isLong && arg.size() > 2)
            attached = arg.substr(2);
        std::optional<std::string> value;
        const auto takeValue = [&]() -> bool {
            if (attached) {
                value = attached;
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                return false;
            }
            return true;
        };
        const auto missingValue = [&] { return usageError(formatMessage(translate("option '%s' needs a value"), {name})); };
        const auto noValue = [&]() -> std::optional<int> {
            if (attached)
                return usageError(isLong ? formatMessage(translate("option '%s' takes no value"), {name})
                                         : formatMessage(translate("unknown option '%s'"), {arg}));
            return std::nullopt;
        };

        if (arg == "--") {
            optionsEnded = true;
        } else if (name == "--to-full" || name == "--to-half" || name == "--fold") {
            if (const auto error = noValue())
                return error;
            twoDirections = twoDirections || options.direction.has_value();
            (name == "--fold" ? folds : widths) = true;
            options.direction = name == "--fold"      ? Direction::Fold
                                : name == "--to-full" ? Direction::ToFull
                                                      : Direction::ToHalf;
        } else if (name == "--help" || name == "-h") {
            if (const auto error = noValue())
                return error;
            options.help = true;
        } else if (name == "--version") {
            if (const auto error = noValue())
                return error;
            options.version = true;
        } else if (name == "--lsp") {
            if (const auto error = noValue())
                return error;
            options.lsp = true;
        } else if (OptionParser::isFlag(name)) {
            if (const auto error = noValue())
                return error;
            conversion.set(name, "");
            options.conversionGiven.emplace_back(name, "");
        } else if (OptionParser::takes(name)) {
            if (!takeValue())
                return missingValue();
            try {
                conversion.set(name, *value);
            } catch (const OptionError &error) {
                return usageError(translate(error.message()));
            }
            options.conversionGiven.emplace_back(name, *value);
        } else if (name == "--config") {
            if (!takeValue())
                return missingValue();
            if (value->empty())
                return usageError(formatMessage(translate("option '%s' needs a file name"), {name}));
            options.config = *value;
        } else if (name == "--no-config") {
            if (const auto error = noValue())
                return error;
            options.noConfig = true;
        } else if (name == "--check") {
            if (const auto error = noValue())
                return error;
            options.check = true;
        } else if (name == "--format") {
            if (!takeValue())
                return missingValue();
            if (const auto format = reportFormatNamed(*value))
                options.format = *format;
            else
                return usageError(
                    formatMessage(translate("option '--format' takes text, json, sarif or github, not '%s'"), {*value}));
            options.formatGiven = true;
        } else if (name == "--stdin-filename") {
            if (!takeValue())
                return missingValue();
            options.stdinName = *value;
        } else if (name == "-i" || name == "--in-place") {
            // sed's -i.bak keeps a backup; here that takes an option of its own.
            if (name == "-i" && attached)
                return usageError(formatMessage(
                    translate("option '-i' takes no suffix; to keep the old file, use -i --backup=SUFFIX (here --backup=%s)"),
                    {*attached}));
            if (const auto error = noValue())
                return error;
            options.inPlace = true;
        } else if (const auto flag = switchOf(name, options)) {
            if (const auto error = noValue())
                return error;
            **flag = true;
        } else if (name == "--include" || name == "--exclude") {
            if (!takeValue())
                return missingValue();
            if (value->empty())
                return usageError(formatMessage(translate("option '%s' needs a pattern"), {name}));
            (name == "--include" ? options.include : options.exclude).push_back(*value);
        } else if (name == "--backup") {
            if (!takeValue())
                return missingValue();
            if (value->empty() || value->find('/') != std::string::npos)
                return usageError(translate("option '--backup' needs a suffix without '/'"));
            options.backup = *value;
        } else if (name == "--encoding") {
            if (!takeValue())
                return missingValue();
            if (value->empty())
                return usageError(translate("option '--encoding' needs an encoding name"));
            options.encoding = *value;
        } else if (name == "-j" || name == "--jobs") {
            if (!takeValue())
                return missingValue();
            const bool digits = !value->empty() && value->size() <= 4
                                && std::all_of(value->begin(), value->end(), [](char c) { return c >= '0' && c <= '9'; });
            if (!digits || std::stoul(*value) == 0)
                return usageError(formatMessage(translate("option '%s' takes a number of jobs from 1 to 9999, not '%s'"),
                                                 {name, *value}));
            options.jobs = unsigned(std::stoul(*value));
        } else if (name == "--output-encoding") {
            if (!takeValue())
                return missingValue();
            if (value->empty())
                return usageError(translate("option '--output-encoding' needs an encoding name"));
            options.outputEncoding = *value;
        } else if (name == "-o" || name == "--output") {
            if (!takeValue())
                return missingValue();
            if (value->empty())
                return usageError(formatMessage(translate("option '%s' needs a file name"), {name}));
            options.output = *value;
        } else {
            return usageError(formatMessage(translate("unknown option '%s'"), {arg}));
        }
    }
    if (options.help || options.version)
        return std::nullopt;
    // The server takes its options from the client, per document.
    if (options.lsp && argc > 2)
        return usageError(translate("option '--lsp' takes no other option or FILE"));
    if (options.lsp)
        return std::nullopt;
    if (options.config && options.noConfig)
        return usageError(translate("option '--config' cannot be combined with '--no-config'"));
    // Without a direction, the settings file that applies to each FILE may name one.
    if (!options.direction && options.noConfig)
        return usageError(translate("give the direction: --to-full or --to-half"));
    if (folds && widths)
        return usageError(translate("option '--fold' cannot be combined with '--to-full' or '--to-half'"));
    if (twoDirections)
        return usageError(translate("give only one direction: --to-full or --to-half"));
    try {
        if (options.direction)
            (void)conversion.finish(*options.direction);
    } catch (const OptionError &error) {
        return usageError(translate(error.message()));
    }
    if (options.check && (options.inPlace || options.output))
        return usageError(translate("option '--check' cannot be combined with '--in-place' or '--output'"));
    if (options.check && options.outputEncoding)
        return usageError(translate("option '--check' cannot be combined with '--output-encoding'"));
    if (options.inPlace && options.output)
        return usageError(translate("option '--in-place' cannot be combined with '--output'"));
    if ((options.formatGiven || options.stdinName) && !options.check)
        return usageError(formatMessage(translate("option '%s' works only with --check"),
                                        {options.formatGiven ? "--format" : "--stdin-filename"}));
    if (options.backup && !options.inPlace && !options.output)
        return usageError(translate("option '--backup' works only with '--in-place' or '--output'"));
    if (options.force && !options.inPlace && !options.output)
        return usageError(translate("option '--force' works only with '--in-place' or '--output'"));
    if (const auto conflict = reportConflict(options))
        return usageError(*conflict);
    if (options.inPlace) {
        if (options.files.empty())
            return usageError(translate("option '--in-place' needs at least one FILE"));
        if (std::find(options.files.begin(), options.files.end(), "-") != options.files.end())
            return usageError(translate("option '--in-place' cannot rewrite standard input"));
    }
    for (const Message &warning : conversion.warnings())
        complain(translate(warning));
    return std::nullopt;
}

} // namespace morvik::cli
