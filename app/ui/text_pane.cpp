#include "ui/text_pane.h"

#include "ui/theme.h"

#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QPlainTextDocumentLayout>
#include <QScopeGuard>
#include <QTextCursor>
#include <QTextDocument>

namespace verindo {

TextPane::TextPane(int lines, QWidget *parent) : QPlainTextEdit(parent), lines_(lines)
{
    setFont(textPaneFont());
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Long runs without a break (URLs, Japanese without spaces) still wrap at the edge.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void TextPane::makeReadOnlyForUser()
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setCursorWidth(0);
}

void TextPane::inputMethodEvent(QInputMethodEvent *event)
{
    // A read-only QPlainTextEdit that keeps text selectable still inserts text committed by an
    // input method; read-only must mean read-only here too.
    if (isReadOnly()) {
        event->ignore();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void TextPane::setPlainTextInPieces(const std::vector<std::shared_future<QString>> &pieces)
{
    // A pane deletes a document of its own when it is given another: this one stays, and comes back.
    QTextDocument *doc = document();
    QObject *const owner = doc->parent();
    doc->setParent(nullptr);
    QTextDocument standIn;
    standIn.setDocumentLayout(new QPlainTextDocumentLayout(&standIn));
    setDocument(&standIn);
    const auto restore = qScopeGuard([&] {
        setDocument(doc);
        doc->setParent(owner);
    });
    doc->clear();
    QTextCursor end(doc);
    end.beginEditBlock();
    for (const std::shared_future<QString> &piece : pieces)
        end.insertText(piece.get());
    end.endEditBlock();
}

QSize TextPane::sizeHint() const
{
    QSize hint = QPlainTextEdit::sizeHint();
    if (lines_ > 0) {
        const int margins = int(2 * document()->documentMargin()) + 2 * frameWidth();
        hint.setHeight(lines_ * fontMetrics().lineSpacing() + margins);
    }
    return hint;
}

} // namespace verindo
