#pragma once

#include <QStatusBar>

// The status bar of a fixed-size form: no size grip, since the form cannot be resized.
class TStatusBar : public QStatusBar
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TStatusBar)

public:
    explicit TStatusBar(QWidget *parent = nullptr);
};
