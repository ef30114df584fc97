// The window program in the user's language, as real processes: what the boxes and the
// input box's context menu say under a Chinese and under other locales, a start-up
// without the program's own translation, and --help/--version without a display.

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

class LanguagesTest : public QObject
{
    Q_OBJECT

private slots:
    void startup_data();
    void startup();
    void commandLine_data();
    void commandLine();
};

namespace {

const QString englishMenu =
    QStringLiteral("menu: &Undo | &Redo | Cu&t | &Copy | &Paste | Delete | Select All");
const QString englishNotFound = QStringLiteral("box: Error | Style 'Luna' not found | Critical | &Close");
const QString englishOutOfMemory = QStringLiteral("box: %1 | Out of memory | Critical | OK");
const QString englishStartError =
    QStringLiteral("box: Application Error | Exception std::bad_alloc: Out of memory | Critical | OK");
const QString chineseNotFound = QStringLiteral(u"box: 错误 | 找不到样式“Luna” | Critical | 关闭(&C)");
const QString chineseOutOfMemory = QStringLiteral(u"box: %1 | 内存不足 | Critical | 确定");
const QString chineseStartError =
    QStringLiteral(u"box: 应用程序错误 | 异常 std::bad_alloc： 内存不足 | Critical | 确定");
const QString exited = QStringLiteral("exit");

// A locale's own settings only: nothing left over from the caller's environment may
// decide the language, nor the platform, which the command line gives.
QProcessEnvironment environmentFor(const QString &lang)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LANG"), lang);
    return environment;
}

// A Chinese or Japanese menu text keeps a Latin letter only as its access key: "复制(&C)".
bool isTranslated(const QString &text)
{
    static const QRegularExpression accessKey(QStringLiteral(R"(\(&[A-Z]\))"));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    QString rest = text;
    rest.remove(accessKey);
    return !rest.isEmpty() && !rest.contains(latin);
}

QString probeTitle(const QString &program)
{
    return QFileInfo(program).completeBaseName();
}

} // namespace

void LanguagesTest::startup_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines");

    const QString probe = QStringLiteral(MORVIK_LOCALE_PROBE);
    const QString untranslated = QStringLiteral(MORVIK_LOCALE_PROBE_UNTRANSLATED);
    const QStringList offscreen{QStringLiteral("-platform"), QStringLiteral("offscreen")};
    const QStringList failing = offscreen + QStringList{QStringLiteral("--throw-in-form")};
    const QString translatedMenu = QStringLiteral("menu: (translated)");

    QTest::newRow("Chinese: the boxes and the menu")
        << QStringLiteral("zh_CN.UTF-8") << probe << offscreen << 0
        << QStringList{chineseNotFound, translatedMenu, chineseOutOfMemory.arg(probeTitle(probe)), exited};
    QTest::newRow("Chinese: error before the window")
        << QStringLiteral("zh_CN.UTF-8") << probe << failing << 1 << QStringList{chineseNotFound, chineseStartError};
    QTest::newRow("Chinese without the program's translation: Qt's texts only")
        << QStringLiteral("zh_CN.UTF-8") << untranslated << offscreen << 0
        << QStringList{QStringLiteral(u"box: Error | Style 'Luna' not found | Critical | &Close"), translatedMenu,
                       QStringLiteral(u"box: %1 | Out of memory | Critical | 确定").arg(probeTitle(untranslated)),
                       exited};
    QTest::newRow("American English")
        << QStringLiteral("en_US.UTF-8") << probe << offscreen << 0
        << QStringList{englishNotFound, englishMenu, englishOutOfMemory.arg(probeTitle(probe)), exited};
    QTest::newRow("American English: error before the window")
        << QStringLiteral("en_US.UTF-8") << probe << failing << 1 << QStringList{englishNotFound, englishStartError};
    QTest::newRow("C locale")
        << QStringLiteral("C") << probe << offscreen << 0
        << QStringList{englishNotFound, englishMenu, englishOutOfMemory.arg(probeTitle(probe)), exited};
    QTest::newRow("a language nobody translated")
        << QStringLiteral("yo_NG.UTF-8") << probe << offscreen << 0
        << QStringList{englishNotFound, englishMenu, englishOutOfMemory.arg(probeTitle(probe)), exited};
    QTest::newRow("Traditional Chinese: its own messages, not Simplified ones")
        << QStringLiteral("zh_TW.UTF-8") << probe << offscreen << 0
        << QStringList{QStringLiteral(u"box: 錯誤 | 找不到樣式「Luna」 | Critical | 關閉(&C)"), translatedMenu,
                       QStringLiteral(u"box: %1 | 記憶體不足 | Critical | 確定").arg(probeTitle(probe)), exited};
    QTest::newRow("Traditional Chinese: error before the window")
        << QStringLiteral("zh_TW.UTF-8") << probe << failing << 1
        << QStringList{QStringLiteral(u"box: 錯誤 | 找不到樣式「Luna」 | Critical | 關閉(&C)"),
                       QStringLiteral(u"box: 應用程式錯誤 | 例外狀況 std::bad_alloc： 記憶體不足 | Critical | 確定")};
    QTest::newRow("Japanese: the boxes and the menu")
        << QStringLiteral("ja_JP.UTF-8") << probe << offscreen << 0
        << QStringList{QStringLiteral(u"box: エラー | スタイル「Luna」が見つかりません | Critical | 閉じる(&C)"), translatedMenu,
                       QStringLiteral(u"box: %1 | メモリが不足しています | Critical | OK").arg(probeTitle(probe)), exited};
    QTest::newRow("Japanese without the program's translation: Qt's texts only")
        << QStringLiteral("ja_JP.UTF-8") << untranslated << offscreen << 0
        << QStringList{englishNotFound, translatedMenu, englishOutOfMemory.arg(probeTitle(untranslated)), exited};
}

void LanguagesTest::startup()
{
    QFETCH(QString, lang);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);

    QProcess process;
    process.setProcessEnvironment(environmentFor(lang));
    process.start(program, arguments);
    QVERIFY2(process.waitForFinished(30000), qPrintable(program));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);

    QStringList out = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // The menu is Qt's translation: every action is checked for the language, not copied here.
    for (QString &line : out) {
        if (!line.startsWith(QLatin1String("menu: ")) || lines.contains(line))
            continue;
        const QStringList texts = line.mid(6).split(QStringLiteral(" | "));
        QCOMPARE(texts.size(), 7);
        for (const QString &text : texts)
            QVERIFY2(isTranslated(text), qPrintable(line));
        line = QStringLiteral("menu: (translated)");
    }
    QCOMPARE(out, lines);
    QCOMPARE(process.exitCode(), exitCode);
}

void LanguagesTest::commandLine_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("expected"); // lines of stdout, in this order
    QTest::addColumn<bool>("whole");           // stdout is exactly these lines

    const QString usage = QStringLiteral("Usage: morvik [options]");
    const QString description =
        QStringLiteral("Converts text between half-width (ASCII) and full-width characters in a window.");
    const QString helpLine = QStringLiteral("  -h, --help     Displays help on commandline options.");
    const QString versionLine = QStringLiteral("  -v, --version  Displays version information.");
    const QStringList help{usage, description, helpLine, versionLine};
    const QStringList version{QStringLiteral("Morvik 1.0.0.0")};
    const QString c = QStringLiteral("C.UTF-8");

    QTest::newRow("--help") << c << QStringList{QStringLiteral("--help")} << 0 << help << false;
    QTest::newRow("-h") << c << QStringList{QStringLiteral("-h")} << 0 << help << false;
    QTest::newRow("--version") << c << QStringList{QStringLiteral("--version")} << 0 << version << true;
    QTest::newRow("-v") << c << QStringList{QStringLiteral("-v")} << 0 << version << true;
    QTest::newRow("--help-all lists Qt's own options")
        << c << QStringList{QStringLiteral("--help-all")} << 0
        << QStringList{usage, QStringLiteral("  --platform <platformName[:options]>"), QStringLiteral("  --reverse")}
        << false;
    QTest::newRow("Qt's options beside --version")
        << c << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("-reverse"), QStringLiteral("-style"),
                           QStringLiteral("fusion"), QStringLiteral("--version")}
        << 0 << version << true;
    QTest::newRow("an unknown option beside --help is an error")
        << c << QStringList{QStringLiteral("--frobnicate"), QStringLiteral("--help")} << 1 << QStringList() << true;
    QTest::newRow("Chinese help")
        << QStringLiteral("zh_CN.UTF-8") << QStringList{QStringLiteral("--help")} << 0
        << QStringList{QStringLiteral(u"用法：morvik [选项]"),
                       QStringLiteral(u"在窗口中将文本在半角（ASCII）字符与全角字符之间转换。")}
        << false;
    QTest::newRow("Traditional Chinese help")
        << QStringLiteral("zh_TW.UTF-8") << QStringList{QStringLiteral("--help")} << 0
        << QStringList{QStringLiteral(u"用法：morvik [選項]"),
                       QStringLiteral(u"在視窗中將文字在半形（ASCII）字元與全形字元之間轉換。")}
        << false;
    QTest::newRow("Japanese help")
        << QStringLiteral("ja_JP.UTF-8") << QStringList{QStringLiteral("--help")} << 0
        << QStringList{QStringLiteral(u"使い方: morvik [オプション]"),
                       QStringLiteral(u"テキストの半角文字（ASCII）と全角文字をウィンドウで相互に変換します。"),
                       QStringLiteral(u"オプション:"),
                       QStringLiteral(u"  -h, --help     コマンドラインオプションのヘルプを表示する。"),
                       QStringLiteral(u"  --help-all     Qt 固有のオプションを含むヘルプを表示する。"),
                       QStringLiteral(u"  -v, --version  バージョン情報を表示する。")}
        << true;
}

// Without a display (no DISPLAY, no WAYLAND_DISPLAY, no platform chosen), as over ssh
// or under help2man at build time.
void LanguagesTest::commandLine()
{
    QFETCH(QString, lang);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, expected);
    QFETCH(bool, whole);

    QProcess process;
    process.setProcessEnvironment(environmentFor(lang));
    process.start(QStringLiteral(MORVIK_PROGRAM), arguments);
    QVERIFY2(process.waitForFinished(30000), MORVIK_PROGRAM);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(process.exitCode() == exitCode, err.constData());

    const QStringList out = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    if (whole) {
        QCOMPARE(out, expected);
        return;
    }
    // Each expected line is there, after the one before it.
    qsizetype from = 0;
    for (const QString &line : expected) {
        const auto found = std::find_if(out.begin() + from, out.end(),
                                        [&line](const QString &o) { return o.startsWith(line); });
        QVERIFY2(found != out.end(), qPrintable(line + QStringLiteral("\n---\n") + out.join(u'\n')));
        from = found - out.begin() + 1;
    }
}

QTEST_GUILESS_MAIN(LanguagesTest)
#include "tst_languages.moc"
