#include "ui/view_tags.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

namespace verindo {

namespace {

// The first range that ends after position: ranges are disjoint and in text order, so their ends
// rise too.
QList<TextRange>::const_iterator first_ending_after(const QList<TextRange> &ranges, int position)
{
    return std::upper_bound(ranges.cbegin(), ranges.cend(), position,
                            [](int pos, const TextRange &range) { return pos < range.end; });
}

} // namespace

ViewTags::ViewTags(QPlainTextEdit *pane) : QObject(pane), pane_(pane)
{
    // Every vertical scroll, by the scroll bar, the wheel or the keyboard (which moves the view without a word
    // from the scroll bar), asks for a repaint with the distance it moved: one refresh each.
    connect(pane, &QPlainTextEdit::updateRequest, this, [this](const QRect &, int dy) {
        if (dy != 0)
            refresh();
    });
    connect(pane->document(), &QTextDocument::contentsChange, this, &ViewTags::follow_edit);
    pane->viewport()->installEventFilter(this);
}

void ViewTags::follow_edit(int position, int removed, int added)
{
    // The ranges move with the text as a text tag's do: those after the edit shift, those it cut
    // shrink or go. The pane is still laying out the new text, so the repaint waits.
    const int shift = added - removed;
    const int edit_end = position + removed;
    bool changed = false;
    for (Tag &tag : tags_) {
        QList<TextRange> kept;
        kept.reserve(tag.ranges.size());
        for (const TextRange &range : std::as_const(tag.ranges)) {
            if (range.end <= position) {
                kept.append(range);
                continue;
            }
            changed = true;
            const int start = range.start < position ? range.start : std::max(range.start, edit_end) + shift;
            const int end = range.end <= edit_end ? position : range.end + shift;
            if (end > start)
                kept.append({start, end});
        }
        tag.ranges = kept;
    }
    if (changed && !refresh_pending_) {
        refresh_pending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                refresh_pending_ = false;
                refresh();
            },
            Qt::QueuedConnection);
    }
}

void ViewTags::add_tag(const QString &name, const QTextCharFormat &format)
{
    tags_.append({name, format, {}});
}

void ViewTags::set_ranges(const QString &name, const QList<TextRange> &ranges)
{
    for (Tag &tag : tags_) {
        if (tag.name == name) {
            tag.ranges = merged_ranges(ranges);
            refresh();
            return;
        }
    }
}

const ViewTags::Tag *ViewTags::find(const QString &name) const
{
    for (const Tag &tag : tags_) {
        if (tag.name == name)
            return &tag;
    }
    return nullptr;
}

QList<TextRange> ViewTags::ranges(const QString &name) const
{
    const Tag *tag = find(name);
    return tag ? tag->ranges : QList<TextRange>();
}

std::optional<TextRange> ViewTags::range_at(const QString &name, int position) const
{
    const Tag *tag = find(name);
    if (!tag)
        return std::nullopt;
    const auto it = first_ending_after(tag->ranges, position);
    if (it == tag->ranges.cend() || it->start > position)
        return std::nullopt;
    return *it;
}

QStringList ViewTags::names_at(int position) const
{
    QStringList names;
    for (const Tag &tag : tags_) {
        if (range_at(tag.name, position))
            names << tag.name;
    }
    return names;
}

void ViewTags::refresh()
{
    if (!pane_)
        return;
    // From the start of the block at the top of the view to the end of the block at its bottom.
    const QWidget *viewport = pane_->viewport();
    const int from = pane_->cursorForPosition(QPoint(0, 0)).block().position();
    const QTextBlock last = pane_->cursorForPosition(QPoint(viewport->width(), viewport->height())).block();
    QTextDocument *doc = pane_->document();
    const int to = std::min(last.position() + last.length(), doc->characterCount() - 1);

    QList<QTextEdit::ExtraSelection> selections;
    for (const Tag &tag : std::as_const(tags_)) {
        for (auto it = first_ending_after(tag.ranges, from); it != tag.ranges.cend() && it->start < to; ++it) {
            // Only the part in view: a cursor over a range far below would lay out every line it spans.
            QTextCursor cursor(doc);
            cursor.setPosition(std::max(it->start, from));
            cursor.setPosition(std::min(it->end, to), QTextCursor::KeepAnchor);
            selections.append({cursor, tag.format});
        }
    }
    pane_->setExtraSelections(selections);
}

bool ViewTags::eventFilter(QObject *watched, QEvent *event)
{
    // A new width wraps the lines anew, and a new height shows more or fewer of them. The event's
    // type is tested first: while the pane is being destroyed its viewport still sends events, and
    // the pane may no longer be touched as a text edit then.
    if (event->type() == QEvent::Resize && pane_ && watched == pane_->viewport())
        refresh();
    return QObject::eventFilter(watched, event);
}

} // namespace verindo
