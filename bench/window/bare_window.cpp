// The least a Qt Widgets program does to show a window: one empty QWidget, of the main
// window's size and centred as it is, so that start-up and memory compare like with like.

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    const QSize size(637, 466);
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size,
                                           window.screen()->availableGeometry()));
    window.show();
    return app.exec();
}
