#include "tapplication.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <new>
#include <typeinfo>

TApplication *Application = nullptr;

namespace {

QString demangle(const char *mangled)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : mangled);
}

} // namespace

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    Application = this;
    loadIcon();
}

// The program's icon, every size it carries under :/icons; without one the system's
// default stays.
void TApplication::loadIcon()
{
    QIcon icon;
    for (const QFileInfo &file : QDir(QStringLiteral(":/icons")).entryInfoList(QDir::Files))
        icon.addFile(file.filePath());
    if (!icon.isNull())
        setWindowIcon(icon);
}

TApplication::~TApplication()
{
    // The forms go before the application object they depend on.
    m_forms.clear();
    Application = nullptr;
}

void TApplication::Initialize()
{
    // Nothing to prepare: Qt's own start-up happened in the constructor.
}

void TApplication::adoptForm(std::unique_ptr<QWidget> form)
{
    if (!m_mainForm)
        m_mainForm = form.get();
    m_forms.push_back(std::move(form));
}

void TApplication::Run()
{
    if (!m_mainForm)
        return;
    m_mainForm->show();
    exec();
}

void TApplication::Terminate()
{
    quit();
}

QString TApplication::Title() const
{
    return QFileInfo(applicationFilePath()).completeBaseName();
}

void TApplication::HandleException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EAbort &) {
        return;
    } catch (...) {
    }
    QMessageBox box(QMessageBox::Critical, Title(), ExceptionMessage(error), QMessageBox::Ok);
    box.exec();
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        const bool handled = QApplication::notify(receiver, event);
        // Closing the main form ends the loop even if another window is still open.
        if (event->type() == QEvent::Close && receiver == m_mainForm && !m_mainForm->isVisible())
            Terminate();
        return handled;
    } catch (...) {
        // Only the last resort, for what Qt itself throws: handlers are guarded where
        // they are connected (connectGuarded), before anything unwinds through Qt.
        HandleException(std::current_exception());
        return false;
    }
}

QString ExceptionClassName(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return demangle(typeid(e).name());
    } catch (...) {
        const std::type_info *type = abi::__cxa_current_exception_type();
        return type ? demangle(type->name()) : QStringLiteral("unknown");
    }
}

QString ExceptionMessage(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc &) {
        return QCoreApplication::translate("TApplication", "Out of memory");
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QCoreApplication::translate("TApplication", "Unknown exception");
    }
}

int LastChanceHandler(std::exception_ptr error) noexcept
{
    try {
        const QString text = QCoreApplication::translate("TApplication", "Exception %1:\n%2")
                                 .arg(ExceptionClassName(error), ExceptionMessage(error));
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("TApplication", "Application Error"),
                            text, QMessageBox::Ok);
            box.exec();
        } else {
            std::fprintf(stderr, "Application Error\n%s\n", qPrintable(text));
        }
    } catch (...) {
        std::fputs("Application Error\n", stderr);
    }
    return 1;
}
