#include "tform.h"

#include <QFont>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace {
void installFontSubstitutes()
{
    static const bool installed = [] {
        QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                                   {QStringLiteral("DejaVu Sans"),
                                    QStringLiteral("Noto Sans CJK SC"),
                                    QStringLiteral("WenQuanYi Micro Hei")});
        return true;
    }();
    Q_UNUSED(installed);
}
} // namespace

void SetUpFixedForm(QWidget &form)
{
    installFontSubstitutes();

    form.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                        | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                        | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    form.setFixedSize(form.size());

    // The frame's size is unknown before the window is shown; centring the client area
    // is off by half a title bar at most.
    if (const QScreen *screen = form.screen())
        form.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, form.size(),
                                             screen->availableGeometry()));
}
