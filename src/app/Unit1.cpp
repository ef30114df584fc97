#include "Unit1.h"

#include "connectguarded.h"
#include "tform.h"
#include "ui_Unit1.h"
#include "usersettings.h"
#include "widthconversion.h"

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TForm1>())
{
    ui->setupUi(this);
    SetUpFixedForm(*this);

    // Every click binding of the window; Button4 and Button5 have no command.
    const struct {
        QAbstractButton *button;
        void (TForm1::*handler)();
    } clicks[] = {
        {ui->Button1, &TForm1::Button1Click},
        {ui->Button2, &TForm1::Button2Click},
        {ui->Button3, &TForm1::Button3Click},
        {ui->Button6, &TForm1::Button6Click},
    };
    for (const auto &click : clicks)
        connectGuarded(click.button, &QAbstractButton::clicked, this, click.handler);
}

TForm1::~TForm1() = default;

// Memo2 is written last, so a conversion that throws (a wrong user settings file
// among them) leaves it as it was.
void TForm1::Button1Click()
{
    // Moved into the routine, which then converts it in place without a copy.
    QString text = ui->Memo1->Text();
    QString result;
    if (auto converted = ConvertWithUserSettings(morvik::Direction::ToHalf, text))
        result = std::move(*converted);
    else
        ToHalfWidth(std::move(text), result);
    ui->Memo2->setText(result);
}

void TForm1::Button2Click()
{
    // Moved into the routine, which then converts it in place without a copy.
    QString text = ui->Memo1->Text();
    QString result;
    if (auto converted = ConvertWithUserSettings(morvik::Direction::ToFull, text))
        result = std::move(*converted);
    else
        ToFullWidth(std::move(text), result);
    ui->Memo2->setText(result);
}

void TForm1::Button3Click()
{
    close();
}

void TForm1::Button6Click()
{
    ui->Memo1->Clear();
    ui->Memo2->Clear();
}
