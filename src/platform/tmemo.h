#pragma once

#include <QPlainTextEdit>

// A multi-line edit box whose text is exact: every code unit written comes back, with
// each line break as CR LF. CR LF, a lone CR and a lone LF written all become line breaks
// and read back as CR LF; so do U+2029, U+FDD0 and U+FDD1, which Qt's document keeps for
// its own paragraph and frame marks. U+2028 stays a unit of its own (shown as a break
// inside the line). Word wrap is on and Tab moves the focus instead of entering the text.
class TMemo : public QPlainTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMemo)

public:
    explicit TMemo(QWidget *parent = nullptr);

    // The whole text, every line break as CR LF.
    QString Text() const;
    // Replaces the whole text; an equal text leaves caret, scroll position and undo alone.
    // When memory runs out, throws std::bad_alloc and keeps the old text.
    void setText(const QString &text);
    void Clear();

protected:
    QMimeData *createMimeDataFromSelection() const override;

private:
    bool hasText(const QString &text) const;
    static std::size_t roomFor(QStringView text);
};
