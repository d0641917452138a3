#pragma once

#include <QPlainTextEdit>

#include <future>
#include <vector>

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

    // The text of pieces, joined, put in place of the pane's text as setPlainText() puts it, each piece taken in as
    // soon as it is there. The pane's document stands apart from the pane meanwhile: so it takes in its text at the
    // cost of one setPlainText(), however many pieces.
    void setPlainTextInPieces(const std::vector<std::shared_future<QString>> &pieces);

    QSize sizeHint() const override;

protected:
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    int lines_;
};

} // namespace verindo
