#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

// The silent exception: it ends the current command and is never reported.
class EAbort : public std::runtime_error
{
public:
    EAbort() : std::runtime_error("Operation aborted") {}
};

// The application object: owns the forms, runs the message loop and reports errors
// that escape an event handler without ending the loop.
class TApplication : public QApplication
{
public:
    TApplication(int &argc, char **argv);
    ~TApplication() override;
    Q_DISABLE_COPY_MOVE(TApplication)

    void Initialize();

    // Stored only: every top-level Qt window has its own task-bar entry already. Start-up
    // still sets it, as part of the program's own start-up sequence.
    bool MainFormOnTaskBar() const { return m_mainFormOnTaskBar; }
    void setMainFormOnTaskBar(bool value) { m_mainFormOnTaskBar = value; }

    // Creates a form owned by the application; the first one becomes the main form,
    // whose closing ends Run. The form is not shown yet.
    template <typename T>
    void CreateForm(T *&reference)
    {
        auto form = std::make_unique<T>();
        reference = form.get();
        adoptForm(std::move(form));
    }

    QWidget *MainForm() const { return m_mainForm; }

    // Shows the main form and handles events until it closes.
    void Run();

    void Terminate();

    // The program file's name without directory and extension.
    QString Title() const;

    // Reports an exception caught in the loop: EAbort silently, any other in a box
    // captioned with Title().
    void HandleException(std::exception_ptr error);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    void loadIcon();
    void adoptForm(std::unique_ptr<QWidget> form);

    std::vector<std::unique_ptr<QWidget>> m_forms;
    QPointer<QWidget> m_mainForm;
    bool m_mainFormOnTaskBar = false;
};

// The one application object, like qApp but with our type; null outside its lifetime.
extern TApplication *Application;

// The exception's dynamic class, demangled ("std::bad_alloc", "EAbort").
QString ExceptionClassName(std::exception_ptr error);
QString ExceptionMessage(std::exception_ptr error);

// For an exception that escaped start-up: an "Application Error" box naming its class
// and message (stderr when no application object exists). Returns the exit code, 1.
int LastChanceHandler(std::exception_ptr error) noexcept;
