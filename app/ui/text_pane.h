#pragma once

#include <QPlainTextEdit>

namespace verindo {

// A scrolled text pane as every tab uses it: word wrapping, the text pane font, and a
// preferred height of a given number of lines.
class TextPane : public QPlainTextEdit
{
    Q_OBJECT

public:
    // lines: the height the pane asks for, in lines of its font; 0 asks for nothing special.
    explicit TextPane(int lines = 0, QWidget *parent = nullptr);

    // Refuses every change from the user (typing, paste, cut, input methods) while the text
    // stays selectable by mouse and keyboard, so copy and select-all work. No cursor is shown.
    // The program still replaces the content through the document.
    void makeReadOnlyForUser();

    QSize sizeHint() const override;

protected:
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    int lines_;
};

} // namespace verindo
