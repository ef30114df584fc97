#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TForm1;
}

// The main window. Its controls, their places, captions and tab order come from
// Unit1.ui; this class adds only the click handlers.
class TForm1 : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm1)

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    void Button1Click(); // full-width to half-width
    void Button2Click(); // half-width to full-width
    void Button3Click(); // exit
    void Button6Click(); // clear both boxes

private:
    std::unique_ptr<Ui::TForm1> ui;
};

// The one main window, created at start-up.
extern TForm1 *Form1;
