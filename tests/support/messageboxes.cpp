/*
 * Finds the visible message boxes among the application's top-level widgets, turns each into one
 * line of text and clicks its first button, marking the box itself as handled.
 */
#include "messageboxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

namespace {

QString iconName(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Critical: return QStringLiteral("Critical");
    case QMessageBox::Warning: return QStringLiteral("Warning");
    case QMessageBox::Information: return QStringLiteral("Information");
    case QMessageBox::Question: return QStringLiteral("Question");
    default: return QStringLiteral("None");
    }
}

} // namespace

QStringList closeMessageBoxes()
{
    QStringList seen;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        // The mark stays on the box, so a later call skips one that is still visible.
        if (!box || !box->isVisible() || box->property("reported").toBool())
            continue;
        box->setProperty("reported", true);
        QStringList buttons;
        for (QAbstractButton *button : box->buttons())
            buttons.append(button->text());
        // The multi-argument arg() fills all places in one pass, so a "%1" inside a title or text
        // stays as it is.
        seen.append(QStringLiteral("%1 | %2 | %3 | %4")
                        .arg(box->windowTitle(), box->text().replace(u'\n', u' '), iconName(box->icon()),
                             buttons.join(u',')));
        // The click comes last because its handlers may close or destroy the box.
        box->buttons().front()->click();
    }
    return seen;
}
