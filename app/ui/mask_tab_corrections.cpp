// Corrections from the preview's right-click menu: exclude a highlighted value, mask a selected
// word, or put a token's value back at one place or at every place.
#include "ui/mask_tab.h"

#include "engine/engine.h"
#include "engine/text_rules.h"
#include "ui/error_guard.h"
#include "ui/text_pane.h"
#include "ui/view_tags.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>

#include <functional>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

// The menu's name for s: its first 15 characters and "…" when it is longer.
QString menu_label(const QString &s)
{
    return codePointLength(s) <= 15 ? s : codePointLeft(s, 15) + u"…"_s;
}

// The position of the character under pos (viewport coordinates). The pane gives the nearest gap
// between characters, which lies after the character when its right half was clicked.
int char_at(const QPlainTextEdit &pane, const QPoint &pos)
{
    QTextCursor cursor = pane.cursorForPosition(pos);
    if (!cursor.atBlockStart() && pos.x() < pane.cursorRect(cursor).left())
        cursor.movePosition(QTextCursor::PreviousCharacter);
    return cursor.position();
}

QString text_of(const QPlainTextEdit &pane, TextRange range)
{
    QTextCursor cursor(pane.document());
    cursor.setPosition(range.start);
    cursor.setPosition(range.end, QTextCursor::KeepAnchor);
    return cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n');
}

// A menu for one right-click, popped up at globalPos, gone once it closes.
QMenu *popup_menu(QWidget *parent, const QPoint &globalPos, const QList<std::pair<QString, std::function<void()>>> &entries)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(u"previewMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTearOffEnabled(false);
    // A menu takes "&" for the mark of a shortcut key; the values shown in the entries are plain text.
    for (const auto &[text, action] : entries)
        QObject::connect(menu->addAction(QString(text).replace(u'&', u"&&"_s)), &QAction::triggered, parent, action);
    menu->popup(globalPos);
    return menu;
}

} // namespace

QMenu *MaskTab::on_preview_rclick(const QPoint &pos)
{
    QMenu *menu = nullptr;
    guarded(dialogs_, [&] {
        const int click = char_at(*preview_, pos);
        const QStringList names = tags_->names_at(click);
        const QPoint globalPos = preview_->viewport()->mapToGlobal(pos);
        // A character never carries both tags, so the order of the tests only matters for clarity.
        if (names.contains(detected_tag)) {
            const QString word = text_of(*preview_, *tags_->range_at(detected_tag, click));
            if (!word.isEmpty())
                menu = show_detected_menu(globalPos, word);
            return;
        }
        if (names.contains(pseudo_tag)) {
            const TextRange span = *tags_->range_at(pseudo_tag, click);
            menu = show_pseudo_menu(globalPos, text_of(*preview_, span), span);
            return;
        }
        // After masking, untagged text offers nothing; before, the selection (wherever it lies)
        // can become a free word.
        if (!masked_text_.isEmpty())
            return;
        const QString selected =
            stripText(preview_->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n'));
        if (!selected.isEmpty())
            menu = show_add_cand_menu(globalPos, selected);
    });
    return menu;
}

QMenu *MaskTab::show_detected_menu(const QPoint &globalPos, const QString &word)
{
    return popup_menu(this, globalPos,
                      {{u"一括解除：「"_s + menu_label(word) + u"」をすべて除外"_s, [this, word] { exclude_word(word); }}});
}

QMenu *MaskTab::show_pseudo_menu(const QPoint &globalPos, const QString &token, TextRange span)
{
    // Of two values with one token the later one wins, as when a key restores it. A token the
    // mapping does not know (a token-shaped text of the document) stands for itself.
    QString original = token;
    for (const auto &[value, issued] : engine_.get_mapping()) {
        if (issued == token)
            original = value;
    }
    return popup_menu(this, globalPos,
                      {{u"個別解除：この箇所のみ元に戻す"_s, [=, this] { demask_one(token, original, span); }},
                       {u"一括解除：「"_s + menu_label(original) + u"」をすべて元に戻す"_s,
                        [=, this] { demask_all_token(token, original); }}});
}

QMenu *MaskTab::show_add_cand_menu(const QPoint &globalPos, const QString &word)
{
    return popup_menu(this, globalPos,
                      {{u"一括候補：「"_s + menu_label(word) + u"」をすべて仮名化"_s, [this, word] { add_word_cand(word); }}});
}

void MaskTab::exclude_word(const QString &word)
{
    guarded(dialogs_, [&] {
        word_excludes_.insert(word);
        const QList<FreeRow> rows = free_rows_;
        for (const FreeRow &row : rows) {
            if (stripText(row.entry->text()) == word)
                rm_free(row.frame);
        }
        apply_highlights();
    });
}

void MaskTab::demask_one(const QString &, const QString &original, TextRange span)
{
    guarded(dialogs_, [&] {
        QTextCursor cursor(preview_->document());
        cursor.setPosition(span.start);
        cursor.setPosition(span.end, QTextCursor::KeepAnchor);
        cursor.insertText(original);
        masked_text_ = document_text(*preview_->document());
        apply_highlights();
    });
}

void MaskTab::demask_all_token(const QString &token, const QString &original)
{
    guarded(dialogs_, [&] {
        masked_text_.replace(token, original);
        // The user acted at a place in the text: the view stays there.
        const int top = preview_->verticalScrollBar()->value();
        set_preview(masked_text_);
        preview_->verticalScrollBar()->setValue(top);
    });
}

void MaskTab::add_word_cand(const QString &word)
{
    guarded(dialogs_, [&] {
        word_excludes_.remove(word);
        if (!get_free_words().contains(word))
            add_free_row(word);
        apply_highlights();
    });
}

} // namespace verindo
