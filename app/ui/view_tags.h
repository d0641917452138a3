#pragma once

#include "ui/highlight_navigation.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextCharFormat>

#include <optional>

class QPlainTextEdit;

namespace verindo {

// Named highlights of a text pane, kept as ranges like text tags and painted as extra selections
// only where they meet the view. A pane shows a few dozen lines, so tens of thousands of ranges
// cost no more to show than the few on screen; scrolling and resizing repaint by themselves, and
// the ranges move with edits of the text as a text tag's do.
class ViewTags : public QObject
{
    Q_OBJECT

public:
    // Highlights of pane, which must outlive their use (the tags are its child).
    explicit ViewTags(QPlainTextEdit *pane);

    // Adds a tag painted with format over the tags added before it; it starts without ranges.
    void add_tag(const QString &name, const QTextCharFormat &format);
    // Replaces the ranges of tag name by ranges, joined as merged_ranges() joins them, and repaints.
    // An unknown name is ignored.
    void set_ranges(const QString &name, const QList<TextRange> &ranges);
    // The ranges of tag name in text order, each a maximal run of tagged characters; empty for an
    // unknown name.
    QList<TextRange> ranges(const QString &name) const;
    // The range of tag name that holds the character at position, if any.
    std::optional<TextRange> range_at(const QString &name, int position) const;
    // The names of the tags that the character at position carries, in the order they were added.
    QStringList names_at(int position) const;

    // Repaints the ranges that meet the view as the pane's extra selections.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Tag
    {
        QString name;
        QTextCharFormat format;
        QList<TextRange> ranges;
    };
    const Tag *find(const QString &name) const;
    void follow_edit(int position, int removed, int added);

    QPointer<QPlainTextEdit> pane_;
    QList<Tag> tags_;
    bool refresh_pending_ = false;
};

} // namespace verindo
