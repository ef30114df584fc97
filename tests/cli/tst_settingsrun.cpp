#include "testfiles.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// morvik-convert with settings files: which file holds for each FILE, the command line
// over it, --config, --no-config, -v, and wrong settings that stop the run before
// anything is converted.

namespace {

using morvik::test::readFile;
using morvik::test::utf8;
using morvik::test::writeFile;

const QString program = QStringLiteral(MORVIK_CONVERT_PATH);

// A repository with settings at its root, an override for docs, a folder of its own
// settings, an excluded folder and another settings file to name with --config.
void makeTree(const QString &root)
{
    QDir(root).mkpath(QStringLiteral(".git"));
    writeFile(root + QStringLiteral("/.morvik.toml"), "direction = \"half\"\n"
                                                      "only = [\"punct\"]\n"
                                                      "exclude = [\"vendor\"]\n"
                                                      "\n"
                                                      "[[overrides]]\n"
                                                      "files = [\"docs/**/*.md\"]\n"
                                                      "only = [\"letters\", \"punct\"]\n");
    writeFile(root + QStringLiteral("/src/b.c"), utf8(u"ｆ（ｘ）\n"));
    writeFile(root + QStringLiteral("/docs/a.md"), utf8(u"Ａ，Ｂ\n"));
    writeFile(root + QStringLiteral("/docs/a.txt"), utf8(u"Ａ，Ｂ\n"));
    writeFile(root + QStringLiteral("/vendor/v.c"), utf8(u"（）\n"));
    writeFile(root + QStringLiteral("/web/.morvik.toml"), "direction = \"full\"\nprotect = \"urls\"\n");
    writeFile(root + QStringLiteral("/web/p.txt"), "see www.x.org.\n");
    writeFile(root + QStringLiteral("/other.toml"), "direction = \"half\"\nonly = \"letters\"\n");
}

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForStarted())
        qFatal("cannot start %s", qPrintable(program));
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        qFatal("morvik-convert did not finish");
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Every file below root with its content, to show that nothing changed.
QByteArray contentsBelow(const QString &root)
{
    QByteArray all;
    for (const char *name : {"src/b.c", "docs/a.md", "docs/a.txt", "vendor/v.c", "web/p.txt"})
        all += QByteArray(name) + ':' + readFile(root + u'/' + QString::fromUtf8(name));
    return all;
}

class SettingsRun : public QObject
{
    Q_OBJECT

private slots:
    void runs_data();
    void runs();
    void wrongSettingsConvertNothing_data();
    void wrongSettingsConvertNothing();
};

void SettingsRun::runs_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QString>("err"); // a pattern standard error must hold

    const auto list = [](const char *text) { return QString::fromUtf8(text).split(u' '); };
    QTest::newRow("the direction and classes from the settings, an override for docs, vendor left out")
        << list("--check docs src vendor") << 1
        << utf8(u"docs/a.md:1:1: U+FF21 'Ａ' -> 'A'\ndocs/a.md:1:2: U+FF0C '，' -> ','\n"
                u"docs/a.md:1:3: U+FF22 'Ｂ' -> 'B'\ndocs/a.txt:1:2: U+FF0C '，' -> ','\n"
                u"src/b.c:1:2: U+FF08 '（' -> '('\nsrc/b.c:1:4: U+FF09 '）' -> ')'\n")
        << QStringLiteral("1 excluded");
    QTest::newRow("the command line's --only replaces the key")
        << list("--check --only=letters src/b.c") << 1 << utf8(u"src/b.c:1:1: U+FF46 'ｆ' -> 'f'\nsrc/b.c:1:3: U+FF58 'ｘ' -> 'x'\n")
        << QString();
    QTest::newRow("the command line's direction goes over the settings'")
        << list("--to-full --check src/b.c") << 0 << QByteArray() << QStringLiteral("nothing would change");
    QTest::newRow("a folder's own settings: to full width, URLs kept")
        << list("web/p.txt") << 0 << utf8(u"ｓｅｅ　www.x.org。\n") << QString();
    QTest::newRow("the override on standard output")
        << list("docs/a.md docs/a.txt") << 0 << utf8(u"A,B\nＡ,Ｂ\n") << QString();
    QTest::newRow("--config names the settings for every file")
        << list("--config=other.toml --check docs/a.txt") << 1 << utf8(u"docs/a.txt:1:1: U+FF21 'Ａ' -> 'A'\ndocs/a.txt:1:3: U+FF22 'Ｂ' -> 'B'\n")
        << QString();
    QTest::newRow("--no-config: no direction")
        << list("--no-config --check src/b.c") << 2 << QByteArray() << QStringLiteral("give the direction");
    QTest::newRow("-v names the settings file that applies")
        << list("--check -l -v docs/a.md web/p.txt") << 1 << QByteArray("docs/a.md\nweb/p.txt\n")
        << QStringLiteral("settings for 'docs/a.md': '.morvik.toml'\n.*settings for 'web/p.txt': 'web/.morvik.toml'");
    QTest::newRow("a FILE named on the command line that the settings exclude")
        << list("--check -v vendor/v.c") << 0 << QByteArray() << QStringLiteral("skipped 'vendor/v.c': excluded");
    QTest::newRow("--config and --no-config")
        << list("--config=other.toml --no-config src/b.c") << 2 << QByteArray() << QStringLiteral("cannot be combined");
    QTest::newRow("--config naming a missing file")
        << list("--config=missing.toml src/b.c") << 2 << QByteArray() << QStringLiteral("^missing.toml: cannot read the settings");
}

void SettingsRun::runs()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QString, err);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    makeTree(root.path());
    const Run result = run(root.path(), arguments);
    QCOMPARE(result.out, out);
    QCOMPARE(result.exitCode, status);
    const QString errors = QString::fromUtf8(result.err);
    QVERIFY2(errors.contains(QRegularExpression(err, QRegularExpression::DotMatchesEverythingOption)), qPrintable(errors));
}

void SettingsRun::wrongSettingsConvertNothing_data()
{
    QTest::addColumn<QString>("settings"); // a .morvik.toml for src/
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("err");

    const QStringList inPlace = {QStringLiteral("-i"), QStringLiteral(".")};
    QTest::newRow("syntax error") << QStringLiteral("only = [\n") << inPlace << QStringLiteral("^src/.morvik.toml:1:10: ");
    QTest::newRow("unknown key") << QStringLiteral("direction = \"half\"\nonyl = [\"punct\"]\n") << inPlace
                                 << QStringLiteral("^src/.morvik.toml:2:1: unknown key 'onyl'");
    QTest::newRow("wrong value") << QStringLiteral("add = [\"emoji\"]\n") << inPlace
                                 << QStringLiteral("^src/.morvik.toml:1:7: in key 'add': unknown class 'emoji'");
    QTest::newRow("wrong type") << QStringLiteral("unicode = 1\n") << inPlace
                                << QStringLiteral("^src/.morvik.toml:1:11: key 'unicode' takes true or false");
    QTest::newRow("keys that do not go together") << QStringLiteral("direction = \"full\"\nunicode = true\nperiod = \"fullwidth\"\n")
                                                  << inPlace << QStringLiteral("^src/.morvik.toml:3:10: in key 'period': ");
    QTest::newRow("to standard output, the file before it")
        << QStringLiteral("keep = 1\n") << QStringList{QStringLiteral("docs/a.md"), QStringLiteral("src/b.c")}
        << QStringLiteral("^src/.morvik.toml:1:8: ");
    QTest::newRow("with -o") << QStringLiteral("keep = 1\n")
                             << QStringList{QStringLiteral("-o"), QStringLiteral("docs/a.md"), QStringLiteral("docs/a.md"), QStringLiteral("src/b.c")}
                             << QStringLiteral("^src/.morvik.toml:1:8: ");
}

// A wrong settings file deep in the tree stops the run with status 2 before the files
// walked earlier are rewritten.
void SettingsRun::wrongSettingsConvertNothing()
{
    QFETCH(QString, settings);
    QFETCH(QStringList, arguments);
    QFETCH(QString, err);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    makeTree(root.path());
    writeFile(root.path() + QStringLiteral("/src/.morvik.toml"), settings.toUtf8());
    const QByteArray before = contentsBelow(root.path());
    const Run result = run(root.path(), arguments);
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.out, QByteArray());
    QVERIFY2(QString::fromUtf8(result.err).contains(QRegularExpression(err)), result.err.constData());
    QCOMPARE(contentsBelow(root.path()), before);
}

} // namespace

QTEST_GUILESS_MAIN(SettingsRun)
#include "tst_settingsrun.moc"
