#pragma once

#include <QPushButton>

// A push button that is never a default or cancel button, yet is pressed by Enter as well
// as by Space while it has the focus. (Outside a dialog a QPushButton ignores Enter unless
// it is auto-default, which would also make it draw as a default button in some styles.)
class TButton : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TButton)

public:
    explicit TButton(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
