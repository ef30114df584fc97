// The icon as the program gets it: through the Qt resource that morvik_icon carries.
#include <QtGui/QImage>
#include <QtTest/QtTest>

class TestIconResource : public QObject
{
    Q_OBJECT

private slots:
    void icon_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("size");
        QTest::newRow("application icon") << QStringLiteral(":/icons/morvik.png") << 128;
        for (int size : {16, 24, 32, 48})
            QTest::newRow(qPrintable(QStringLiteral("%1 pixels").arg(size)))
                << QStringLiteral(":/icons/morvik-%1.png").arg(size) << size;
    }

    void icon()
    {
        QFETCH(QString, path);
        QFETCH(int, size);
        QImage image;
        QVERIFY2(image.load(path), qPrintable(path));
        QCOMPARE(image.size(), QSize(size, size));
        QVERIFY(image.hasAlphaChannel());
        QCOMPARE(image.depth(), 32);
        // Rounded corners show what lies beneath; the middle of the tile does not.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
    }
};

QTEST_GUILESS_MAIN(TestIconResource)
#include "tst_iconresource.moc"
