// Style discovery over a folder of style files: registration by stored name, failures
// by file name, and the one error that names them.

#include "tstylemanager.h"

#include <QResource>
#include <QTemporaryDir>
#include <QtTest>

// The discovery rows write small files into a temporary folder and compare the styles found and
// the names that failed, both in order. The other tests check the wording of the load error and
// that TrySetStyle throws it again on each request, using a registered resource instead of a
// folder.
class TestStyleManager : public QObject
{
    Q_OBJECT

private slots:
    void discovery_data();
    void discovery();
    void errorMessage_data();
    void errorMessage();
    void discoveryErrorOnEveryRequest();
};

namespace {

// Builds the smallest useful file: the required name and version, the empty line and a short
// sheet. Only the stored name differs between calls.
QByteArray styleStoring(const char *name)
{
    return WriteStyleFile(QByteArray("Name: ") + name + "\nVersion: 1.0\n\nQWidget {}\n");
}

} // namespace

using Files = QList<QPair<QString, QByteArray>>;
// Lets the list be a test data column. The alias is needed because the comma in the pair's
// template arguments would split the macro argument.
Q_DECLARE_METATYPE(Files)

void TestStyleManager::discovery_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QStringList>("styles");
    QTest::addColumn<QStringList>("failed");

    const QByteArray luna = styleStoring("Luna");
    const QByteArray badSignature = QByteArrayLiteral("NOT A STYLE");
    // Unlike the file above, this one gets past the signature and fails at its stream.
    const QByteArray broken = QByteArrayLiteral("VCL_STYLE 2.0 broken");

    QTest::newRow("no style files") << Files{} << QStringList{} << QStringList{};
    QTest::newRow("found by stored name, not file name")
        << Files{{QStringLiteral("WARM"), luna}} << QStringList{QStringLiteral("Luna")} << QStringList{};
    // Bad files stand before and after the good one, so neither position may end the search.
    QTest::newRow("a bad file does not stop the others")
        << Files{{QStringLiteral("A"), badSignature}, {QStringLiteral("LUNA"), luna}, {QStringLiteral("Z"), broken}}
        << QStringList{QStringLiteral("Luna")} << QStringList{QStringLiteral("A"), QStringLiteral("Z")};
    // A registers Luna first, so B, which stores LUNA, fails as a duplicate and is listed by its
    // file name. C is still read and adds Olive.
    QTest::newRow("stored name taken, ignoring case")
        << Files{{QStringLiteral("A"), luna}, {QStringLiteral("B"), styleStoring("LUNA")}, {QStringLiteral("C"), styleStoring("Olive")}}
        << QStringList{QStringLiteral("Luna"), QStringLiteral("Olive")} << QStringList{QStringLiteral("B")};
    QTest::newRow("empty file") << Files{{QStringLiteral("EMPTY"), QByteArray()}} << QStringList{}
                                << QStringList{QStringLiteral("EMPTY")};
    // The padding alone is as long as the limit, so the file exceeds it by the size of the valid
    // style in front.
    QTest::newRow("file larger than the limit")
        << Files{{QStringLiteral("HUGE"), luna + QByteArray(StyleUnpackLimit, ' ')}} << QStringList{}
        << QStringList{QStringLiteral("HUGE")};
}

void TestStyleManager::discovery()
{
    QFETCH(Files, files);
    QFETCH(QStringList, styles);
    QFETCH(QStringList, failed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const auto &[name, content] : files) {
        // Local to the loop body, so each file is flushed and closed before the folder is
        // searched.
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }

    const StyleDiscovery found = DiscoverStyles(dir.path());
    QStringList names;
    for (const StyleFile &style : found.styles)
        names.append(style.name);
    // Compared as lists, so the order of discovery matters too, not just the set of names.
    QCOMPARE(names, styles);
    QCOMPARE(found.failedNames, failed);
}

void TestStyleManager::errorMessage_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("message");
    // With no failed names the message is empty.
    QTest::newRow("none") << QStringList{} << QString();
    QTest::newRow("one") << QStringList{QStringLiteral("BADSIG")} << QStringLiteral("Unable to load style 'BADSIG'");
    // One name is quoted after "style"; several are joined by commas after "styles", without
    // quotes.
    QTest::newRow("three") << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}
                           << QStringLiteral("Unable to load styles: A, B, C");
}

void TestStyleManager::errorMessage()
{
    QFETCH(QStringList, names);
    QFETCH(QString, message);
    QCOMPARE(StyleLoadErrorMessage(names), message);
}

// A style resource that cannot be loaded fails every request for a style, not only the
// first, with the same message.
void TestStyleManager::discoveryErrorOnEveryRequest()
{
    // Stays registered until the process ends. The discovery rows are unaffected, since they
    // search their own temporary folders.
    QVERIFY(QResource::registerResource(QStringLiteral(MORVIK_TEST_RESOURCE_DIR "/badsignature.rcc")));
    // The second pass is the point: a failure remembered as "already searched" would let the
    // second request return without an exception.
    for (int request = 0; request < 2; ++request) {
        try {
            TStyleManager::TrySetStyle(QStringLiteral("Luna"), false);
            // Reached only when the call above returns normally.
            QFAIL("no exception");
        } catch (const EStyleEngineException &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Unable to load style 'BADSIG'"));
        }
    }
}

QTEST_GUILESS_MAIN(TestStyleManager)
#include "tst_stylemanager.moc"
