// morvik-convert in the user's language: --help, the usage errors and the run's own
// messages in Simplified and Traditional Chinese, Japanese and English, English where
// there is no catalog, and the output that other programs read (the converted text,
// the check lines, the JSON) the same in every locale.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>

class ConvertLanguagesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void help_data();
    void help();
    void helpWording_data();
    void helpWording();
    void usageErrors_data();
    void usageErrors();
    void runMessages_data();
    void runMessages();
    void machineOutput_data();
    void machineOutput();

private:
    QTemporaryDir m_folder;
};

namespace {

const QString program = QStringLiteral(MORVIK_CONVERT_PATH);
const QString catalogs = QStringLiteral(MORVIK_CATALOG_DIR);
const char *const locales[] = {"C", "C.UTF-8", "zh_CN.UTF-8", "zh_TW.UTF-8", "ja_JP.UTF-8"};

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Only the given settings decide the language: nothing is left over from the caller's.
Run run(const QStringList &arguments, const QStringList &settings, const QString &folder = QString(),
        const QByteArray &input = QByteArray())
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG", "LANGUAGE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("MORVIK_LOCALEDIR"), catalogs);
    for (const QString &setting : settings)
        environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForStarted())
        qFatal("cannot start %s", qPrintable(program));
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        qFatal("morvik-convert did not finish");
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

} // namespace

// Without the locales generated, the C library stays in C and every row would seem to
// say that the catalogs are missing.
void ConvertLanguagesTest::initTestCase()
{
    for (const char *locale : locales)
        QVERIFY2(std::setlocale(LC_ALL, locale), qPrintable(QStringLiteral("the locale %1 is not generated; tools/setup.sh does it")
                                                               .arg(QString::fromLatin1(locale))));
    std::setlocale(LC_ALL, "C");
    QVERIFY(m_folder.isValid());
}

void ConvertLanguagesTest::help_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("usage");      // the first line
    QTest::addColumn<QString>("toFullLine"); // a line of the option list

    const QString englishUsage = QStringLiteral("Usage: morvik-convert --to-full|--to-half|--fold [OPTION...] [FILE...]");
    const QString englishToFull = QStringLiteral("  --to-full    half-width to full-width: ! to ~ become U+FF01..U+FF5E,");
    const QString chineseUsage = QStringLiteral(u"用法：morvik-convert --to-full|--to-half|--fold [选项...] [FILE...]");
    const QString chineseToFull = QStringLiteral(u"  --to-full    半角转全角：! 到 ~ 变为 U+FF01..U+FF5E，");
    const QString taiwanUsage = QStringLiteral(u"用法：morvik-convert --to-full|--to-half|--fold [選項...] [FILE...]");
    const QString taiwanToFull = QStringLiteral(u"  --to-full    半形轉全形：! 到 ~ 變為 U+FF01..U+FF5E，");
    const QString japaneseUsage = QStringLiteral(u"使用法: morvik-convert --to-full|--to-half|--fold [OPTION...] [FILE...]");
    const QString japaneseToFull = QStringLiteral(u"  --to-full    半角を全角に: ! から ~ を U+FF01..U+FF5E に、スペースを");

    QTest::newRow("Simplified Chinese") << QStringList{QStringLiteral("LANG=zh_CN.UTF-8")} << chineseUsage << chineseToFull;
    QTest::newRow("Traditional Chinese") << QStringList{QStringLiteral("LANG=zh_TW.UTF-8")} << taiwanUsage << taiwanToFull;
    QTest::newRow("Japanese") << QStringList{QStringLiteral("LANG=ja_JP.UTF-8")} << japaneseUsage << japaneseToFull;
    QTest::newRow("C") << QStringList{QStringLiteral("LANG=C")} << englishUsage << englishToFull;
    QTest::newRow("C.UTF-8") << QStringList{QStringLiteral("LC_ALL=C.UTF-8")} << englishUsage << englishToFull;
    QTest::newRow("nothing set") << QStringList() << englishUsage << englishToFull;
    QTest::newRow("LC_ALL wins over LANG")
        << QStringList{QStringLiteral("LANG=ja_JP.UTF-8"), QStringLiteral("LC_ALL=zh_TW.UTF-8")} << taiwanUsage << taiwanToFull;
    QTest::newRow("LC_MESSAGES alone")
        << QStringList{QStringLiteral("LANG=C.UTF-8"), QStringLiteral("LC_MESSAGES=zh_CN.UTF-8")} << chineseUsage << chineseToFull;
    QTest::newRow("LANGUAGE picks the catalog in a Chinese locale")
        << QStringList{QStringLiteral("LANG=zh_CN.UTF-8"), QStringLiteral("LANGUAGE=ja:zh_CN")} << japaneseUsage << japaneseToFull;
    // As tools/run.sh starts it: the build tree holds the catalogs where the program looks.
    QTest::newRow("the build tree's own catalogs, Simplified Chinese")
        << QStringList{QStringLiteral("LANG=zh_CN.UTF-8"), QStringLiteral("MORVIK_LOCALEDIR=")} << chineseUsage << chineseToFull;
    QTest::newRow("the build tree's own catalogs, Japanese")
        << QStringList{QStringLiteral("LANG=ja_JP.UTF-8"), QStringLiteral("MORVIK_LOCALEDIR=")} << japaneseUsage << japaneseToFull;
    QTest::newRow("the catalogs missing: English")
        << QStringList{QStringLiteral("LANG=zh_CN.UTF-8"), QStringLiteral("MORVIK_LOCALEDIR=/nonexistent/locale")}
        << englishUsage << englishToFull;
    QTest::newRow("a language without a catalog: English")
        << QStringList{QStringLiteral("LANG=zh_CN.UTF-8"), QStringLiteral("LANGUAGE=ko")} << englishUsage << englishToFull;
}

void ConvertLanguagesTest::help()
{
    QFETCH(QStringList, settings);
    QFETCH(QString, usage);
    QFETCH(QString, toFullLine);

    const Run result = run({QStringLiteral("--help")}, settings);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QByteArray());
    const QStringList lines = QString::fromUtf8(result.out).split(u'\n');
    QCOMPARE(lines.first(), usage);
    QVERIFY2(lines.contains(toFullLine), result.out.constData());
    // What a script or the bash completion reads stays: every option keeps its name.
    for (const char *option : {"--to-full", "--to-half", "--only=LIST", "--check", "--format=json", "-i, --in-place",
                               "--backup=SUFFIX", "-o, --output=FILE", "-h, --help", "--version"})
        QVERIFY2(result.out.contains(QByteArray(QByteArray("  ") + option)), option);
    // Each part of the help is translated on its own: none is left in English.
    if (usage != QStringLiteral("Usage: morvik-convert --to-full|--to-half|--fold [OPTION...] [FILE...]")) {
        for (const QString &line : lines)
            for (const char *word : {" the ", " and ", " with ", " is ", " of "})
                QVERIFY2(!line.contains(QLatin1String(word)), qPrintable(line));
    }
}

// What a native reader expects of each --help, and what misled one: compared without
// white space, since the help wraps its lines.
void ConvertLanguagesTest::helpWording_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    // Latin words in a Chinese or Japanese list are set apart by 、, as the rest of it.
    const QStringList latinComma{QStringLiteral("EUC-JP,"), QStringLiteral("GB18030,"), QStringLiteral("UTF-16LE,")};
    QTest::newRow("Simplified Chinese")
        << QStringLiteral("zh_CN.UTF-8")
        << QStringList{QStringLiteral(u"来自Windows的日文文件用CP932"), QStringLiteral(u"浊音符或半浊音符组合为一个字符"),
                       QStringLiteral(u"单独的浊音符或半浊音符"), QStringLiteral(u"终端字符格"), QStringLiteral(u"（隐藏目录）"),
                       QStringLiteral(u"EUC-JP、GBK或GB18030、BIG5")}
        << QStringList{QStringLiteral("SHIFT_JIS"), QStringLiteral(u"终端单元格"), QStringLiteral(u"（隐藏）")} + latinComma;
    QTest::newRow("Traditional Chinese")
        << QStringLiteral("zh_TW.UTF-8")
        << QStringList{QStringLiteral(u"來自Windows的日文檔案用CP932"), QStringLiteral(u"濁音符或半濁音符組合為一個字元"),
                       QStringLiteral(u"單獨的濁音符或半濁音符"), QStringLiteral(u"終端機字元格"), QStringLiteral(u"（隱藏目錄）"),
                       QStringLiteral(u"其後的每個引數")}
        << QStringList{QStringLiteral("SHIFT_JIS"), QStringLiteral(u"終端機儲存格"), QStringLiteral(u"參數"), QStringLiteral(u"（隱藏）")}
               + latinComma;
    QTest::newRow("Japanese")
        << QStringLiteral("ja_JP.UTF-8")
        << QStringList{QStringLiteral(u"Windowsの日本語ファイルにはCP932"), QStringLiteral(u"ディレクトリの走査:"),
                       QStringLiteral(u"メッセージを出さずにただちにこのステータスで終了する"),
                       QStringLiteral(u"ディレクトリの走査でスキップした")}
        << QStringList{QStringLiteral("SHIFT_JIS"), QStringLiteral(u"何も出力せず"), QStringLiteral(u"飛ばし"),
                       QStringLiteral(u"ディレクトリの検索")} + latinComma;
}

void ConvertLanguagesTest::helpWording()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    const Run result = run({QStringLiteral("--help")}, {QStringLiteral("LC_ALL=") + locale});
    QCOMPARE(result.exitCode, 0);
    const QString help = QString::fromUtf8(result.out).remove(QRegularExpression(QStringLiteral("\\s+")));
    for (const QString &phrase : present)
        QVERIFY2(help.contains(phrase), qPrintable(phrase));
    for (const QString &phrase : absent)
        QVERIFY2(!help.contains(phrase), qPrintable(phrase));
    // Every line fits a terminal of 80 columns, a wide character taking two.
    for (const QString &line : QString::fromUtf8(result.out).split(u'\n')) {
        int columns = 0;
        for (const QChar c : line)
            columns += (c.unicode() >= 0x2E80 && c.unicode() <= 0xA4CF) || (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF60) ? 2 : 1;
        QVERIFY2(columns <= 80, qPrintable(line));
    }
    // No description of an option begins with another option (help2man would make it a
    // paragraph of its own in the manual page).
    for (const QString &line : QString::fromUtf8(result.out).split(u'\n'))
        QVERIFY2(!QRegularExpression(QStringLiteral("^  -\\S+.*\\s{2,}-")).match(line).hasMatch(), qPrintable(line));
}

void ConvertLanguagesTest::usageErrors_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("err");

    QTest::newRow("unknown option, Simplified Chinese")
        << QStringLiteral("zh_CN.UTF-8") << QStringList{QStringLiteral("--to-full"), QStringLiteral("--bogus")}
        << QStringLiteral(u"morvik-convert: 未知选项“--bogus”\n请尝试执行“morvik-convert --help”来获取更多信息。\n");
    QTest::newRow("two directions, Traditional Chinese")
        << QStringLiteral("zh_TW.UTF-8") << QStringList{QStringLiteral("--to-full"), QStringLiteral("--to-half")}
        << QStringLiteral(u"morvik-convert: 只能指定一個轉換方向：--to-full 或 --to-half\n"
                          u"請嘗試執行「morvik-convert --help」以取得更多資訊。\n");
    QTest::newRow("an option named in the message, Japanese")
        << QStringLiteral("ja_JP.UTF-8") << QStringList{QStringLiteral("--to-full"), QStringLiteral("--count")}
        << QStringLiteral(u"morvik-convert: オプション '--count' は --check と一緒にしか使えません\n"
                          u"詳しくは 'morvik-convert --help' を実行してください。\n");
    // The value errors of every option are in the user's language.
    QTest::newRow("a number of jobs, Simplified Chinese")
        << QStringLiteral("zh_CN.UTF-8") << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("-j"), QStringLiteral("0")}
        << QStringLiteral(u"morvik-convert: 选项“-j”的值应为 1 到 9999 之间的作业数，而不是“0”\n请尝试执行“morvik-convert --help”来获取更多信息。\n");
    QTest::newRow("a number of jobs, Traditional Chinese")
        << QStringLiteral("zh_TW.UTF-8") << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("--jobs=x")}
        << QStringLiteral(u"morvik-convert: 選項「--jobs」的值應為 1 到 9999 之間的工作數，而不是「x」\n請嘗試執行「morvik-convert --help」以取得更多資訊。\n");
    QTest::newRow("a number of jobs, Japanese")
        << QStringLiteral("ja_JP.UTF-8") << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("--jobs=10000")}
        << QStringLiteral(u"morvik-convert: オプション '--jobs' には 1 から 9999 までのジョブ数を指定してください（'10000' は使えません）\n"
                          u"詳しくは 'morvik-convert --help' を実行してください。\n");
    QTest::newRow("a value named in the message, English")
        << QStringLiteral("C.UTF-8") << QStringList{QStringLiteral("--to-full"), QStringLiteral("--format=x")}
        << QStringLiteral("morvik-convert: option '--format' takes text, json, sarif or github, not 'x'\n"
                          "Try 'morvik-convert --help' for more information.\n");
}

void ConvertLanguagesTest::usageErrors()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, arguments);
    QFETCH(QString, err);

    const Run result = run(arguments, {QStringLiteral("LC_ALL=") + locale});
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(QString::fromUtf8(result.err), err);
}

void ConvertLanguagesTest::machineOutput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");

    const QByteArray text = QStringLiteral(u"价格：１２３，ｏｋ。\n").toUtf8();
    const QByteArray gb18030 = QByteArray::fromHex("bcdbb8f1a3baa3b1a3b2a3b3a3aca3efa3eba1a30a"); // the same text
    QTest::newRow("check lines")
        << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("价格.txt")} << text << 1
        << QStringLiteral(u"价格.txt:1:3: U+FF1A '：' -> ':'\n价格.txt:1:4: U+FF11 '１' -> '1'\n"
                          u"价格.txt:1:5: U+FF12 '２' -> '2'\n价格.txt:1:6: U+FF13 '３' -> '3'\n"
                          u"价格.txt:1:7: U+FF0C '，' -> ','\n价格.txt:1:8: U+FF4F 'ｏ' -> 'o'\n"
                          u"价格.txt:1:9: U+FF4B 'ｋ' -> 'k'\n价格.txt:1:10: U+3002 '。' -> '.'\n")
               .toUtf8();
    QTest::newRow("JSON")
        << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("--format=json"),
                       QStringLiteral("--only=punct"), QStringLiteral("价格.txt")}
        << text << 1
        << QStringLiteral(u"{\"file\":\"价格.txt\",\"line\":1,\"column\":3,\"byte\":6,\"from\":\"：\",\"to\":\":\"}\n"
                          u"{\"file\":\"价格.txt\",\"line\":1,\"column\":7,\"byte\":18,\"from\":\"，\",\"to\":\",\"}\n"
                          u"{\"file\":\"价格.txt\",\"line\":1,\"column\":10,\"byte\":27,\"from\":\"。\",\"to\":\".\"}\n")
               .toUtf8();
    QTest::newRow("converted text") << QStringList{QStringLiteral("--to-half"), QStringLiteral("价格.txt")} << text << 0
                                    << QStringLiteral(u"价格:123,ok.\n").toUtf8();
    QTest::newRow("converted text in GB18030")
        << QStringList{QStringLiteral("--to-half"), QStringLiteral("--encoding=GB18030"), QStringLiteral("价格.txt")} << gb18030
        << 0 << QByteArray::fromHex("bcdbb8f13a3132332c6f6b2e0a");
}

void ConvertLanguagesTest::runMessages_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");

    const QStringList checkTwo{QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("wide.txt"),
                               QStringLiteral("plain.txt")};
    QTest::newRow("a check's summary, in English")
        << QStringLiteral("C.UTF-8") << checkTwo << QByteArray() << 1
        << QStringLiteral("morvik-convert: 2 characters would change in 1 of 2 files\n");
    QTest::newRow("a check's summary, in Japanese")
        << QStringLiteral("ja_JP.UTF-8") << checkTwo << QByteArray() << 1
        << QStringLiteral(u"morvik-convert: 2 個のファイルのうち 1 個で 2 文字が変わります\n");
    QTest::newRow("a walk's skips, in Simplified Chinese")
        << QStringLiteral("zh_CN.UTF-8") << QStringList{QStringLiteral("--to-half"), QStringLiteral("--check"), QStringLiteral("--exclude=*.log"),
                       QStringLiteral("walk")}
        << QByteArray() << 0 << QStringLiteral(u"morvik-convert: 没有字符会改变（共检查 1 个文件）\n"
                          u"morvik-convert: 跳过了 2 个文件：二进制 1 个、被排除 1 个\n");
    QTest::newRow("a character the encoding cannot hold, in Traditional Chinese")
        << QStringLiteral("zh_TW.UTF-8")
        << QStringList{QStringLiteral("--to-full"), QStringLiteral("--check"), QStringLiteral("--encoding=SHIFT_JIS"),
                       QStringLiteral("dash.txt")}
        << QByteArray() << 5 << QStringLiteral(u"morvik-convert: 無法轉換「dash.txt」：第 1 行第 2 欄：U+FF0D '－' 無法以 SHIFT_JIS 表示\n"
                          u"morvik-convert: 1 個字元會變更，涉及 1 個檔案（共 1 個檔案）\n");
    QTest::newRow("standard input that is not text, in Simplified Chinese")
        << QStringLiteral("zh_CN.UTF-8") << QStringList{QStringLiteral("--to-half"), QStringLiteral("-o"), QStringLiteral("out.txt")}
        << QByteArray("\xff abc\n") << 1 << QStringLiteral(u"morvik-convert: 标准输入不是文本，因此保持原样：偏移量 0 处的字节不是有效的 UTF-8\n"
                          u"morvik-convert: “out.txt”保持原样\n");
    // A file's name in each language's own quotation marks, the same in every message.
    const QStringList notRegular{QStringLiteral("--to-half"), QStringLiteral("-o"), QStringLiteral("walk"), QStringLiteral("plain.txt")};
    QTest::newRow("not a regular file, in Simplified Chinese")
        << QStringLiteral("zh_CN.UTF-8") << notRegular << QByteArray() << 3 << QStringLiteral(u"morvik-convert: 无法写入“walk”：不是普通文件\n");
    QTest::newRow("not a regular file, in Traditional Chinese")
        << QStringLiteral("zh_TW.UTF-8") << notRegular << QByteArray() << 3 << QStringLiteral(u"morvik-convert: 無法寫入「walk」：不是一般檔案\n");
    QTest::newRow("not a regular file, in Japanese")
        << QStringLiteral("ja_JP.UTF-8") << notRegular << QByteArray() << 3
        << QStringLiteral(u"morvik-convert: 'walk' に書き込めません: 通常のファイルではありません\n");
    const QStringList verboseWalk{QStringLiteral("--to-half"), QStringLiteral("--no-config"), QStringLiteral("-i"), QStringLiteral("-v"),
                                  QStringLiteral("tree")};
    QTest::newRow("a hidden directory skipped, in Simplified Chinese")
        << QStringLiteral("zh_CN.UTF-8") << verboseWalk << QByteArray() << 0
        << QStringLiteral(u"morvik-convert: 已跳过“tree/.cache”：隐藏目录\n"
                          u"morvik-convert: 已跳过“tree/data.bin”：二进制\n"
                          u"morvik-convert: 已改写“tree/wide.txt”\nmorvik-convert: 跳过了 2 个文件：二进制 1 个、隐藏目录 1 个\n");
    QTest::newRow("a hidden directory skipped, in Traditional Chinese")
        << QStringLiteral("zh_TW.UTF-8") << verboseWalk << QByteArray() << 0
        << QStringLiteral(u"morvik-convert: 已略過「tree/.cache」：隱藏目錄\n"
                          u"morvik-convert: 已略過「tree/data.bin」：二進位\n"
                          u"morvik-convert: 已改寫「tree/wide.txt」\nmorvik-convert: 已略過 2 個檔案：二進位 1 個、隱藏目錄 1 個\n");
    QTest::newRow("a hidden directory skipped, in Japanese")
        << QStringLiteral("ja_JP.UTF-8") << verboseWalk << QByteArray() << 0
        << QStringLiteral(u"morvik-convert: 'tree/.cache' をスキップしました: 隠しディレクトリ\n"
                          u"morvik-convert: 'tree/data.bin' をスキップしました: バイナリ\n"
                          u"morvik-convert: 'tree/wide.txt' を書き換えました\n"
                          u"morvik-convert: 2 個のファイルをスキップしました: バイナリ 1 個、隠しディレクトリ 1 個\n");
    QTest::newRow("an option value the library refuses, in Traditional Chinese")
        << QStringLiteral("zh_TW.UTF-8") << QStringList{QStringLiteral("--to-half"), QStringLiteral("--only=kanji")}
        << QByteArray() << 2 << QStringLiteral(u"morvik-convert: 選項「--only」中有不明的類別「kanji」；可用的類別為 letters、digits、punct、space，"
                          u"以及 kana、symbols、hangul\n請嘗試執行「morvik-convert --help」以取得更多資訊。\n");
    QTest::newRow("a kept character that never converts, in Japanese")
        << QStringLiteral("ja_JP.UTF-8") << QStringList{QStringLiteral("--to-half"), QStringLiteral(u"--keep=中")}
        << QByteArray("abc\n") << 0 << QStringLiteral(u"morvik-convert: 警告: オプション '--keep' の '中'（U+4E2D）は、どのオプションでも変換されない文字です\n");
}

namespace {

// The files the rows name, made afresh for each row.
void writeFixtures(const QString &folder)
{
    const auto write = [&folder](const QString &name, const QByteArray &bytes) {
        QFile file(QDir(folder).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    };
    QVERIFY(QDir(folder).mkpath(QStringLiteral("walk")));
    write(QStringLiteral("wide.txt"), QStringLiteral(u"ＡＢ\n").toUtf8());
    write(QStringLiteral("plain.txt"), QByteArray("ab\n"));
    write(QStringLiteral("dash.txt"), QByteArray("a-\n"));
    write(QStringLiteral("walk/plain.txt"), QByteArray("ab\n"));
    write(QStringLiteral("walk/data.bin"), QByteArray("ab\0cd\n", 6));
    write(QStringLiteral("walk/debug.log"), QStringLiteral(u"ＡＢ\n").toUtf8());
    QVERIFY(QDir(folder).mkpath(QStringLiteral("tree/.cache")));
    write(QStringLiteral("tree/.cache/old.txt"), QStringLiteral(u"ＡＢ\n").toUtf8());
    write(QStringLiteral("tree/data.bin"), QByteArray("ab\0cd\n", 6));
    write(QStringLiteral("tree/wide.txt"), QStringLiteral(u"ＡＢ\n").toUtf8());
}

} // namespace

// A run's errors, warnings and summary in the user's language; what it writes to
// standard output is the same as in English.
void ConvertLanguagesTest::runMessages()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, err);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    writeFixtures(folder.path());
    const Run result = run(arguments, {QStringLiteral("LC_ALL=") + locale}, folder.path(), input);
    const Run english = run(arguments, {QStringLiteral("LC_ALL=C.UTF-8")}, folder.path(), input);
    QCOMPARE(QString::fromUtf8(result.err), err);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.out, english.out);
    QCOMPARE(english.exitCode, exitCode);
}

// The same bytes and the same status in every locale, with or without its catalog.
void ConvertLanguagesTest::machineOutput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);

    QFile file(m_folder.filePath(QStringLiteral(u"价格.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(input) == input.size());
    file.close();
    for (const char *locale : locales) {
        const Run result = run(arguments, {QStringLiteral("LC_ALL=") + QString::fromLatin1(locale)}, m_folder.path());
        QVERIFY2(result.exitCode == exitCode, locale);
        QVERIFY2(result.out == out, qPrintable(QString::fromLatin1(locale) + u'\n' + QString::fromUtf8(result.out)));
    }
}

QTEST_GUILESS_MAIN(ConvertLanguagesTest)
#include "tst_convertlanguages.moc"
