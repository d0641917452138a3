#include "ui/highlight_navigation.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace verindo {

QList<TextRange> merged_ranges(QList<TextRange> ranges)
{
    const auto byStart = [](const TextRange &a, const TextRange &b) { return a.start < b.start; };
    // Passes hand over their ranges in order, and a tag gets them joined already.
    if (!std::is_sorted(ranges.cbegin(), ranges.cend(), byStart))
        std::sort(ranges.begin(), ranges.end(), byStart);
    QList<TextRange> merged;
    for (const TextRange &range : std::as_const(ranges)) {
        if (range.end <= range.start)
            continue;
        if (!merged.isEmpty() && range.start <= merged.last().end)
            merged.last().end = std::max(merged.last().end, range.end);
        else
            merged.append(range);
    }
    return merged;
}

QString document_text(const QTextDocument &doc)
{
    QString text = doc.toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

int line_at(const QTextDocument &doc, int position)
{
    QTextBlock block = doc.findBlock(position);
    if (!block.isValid())
        block = doc.lastBlock();
    return block.blockNumber() + 1;
}

ScrollMap::Mark range_mark(int start_line, int end_line, int total_lines, const QColor &colour)
{
    // Divide first, then let the map multiply by its height: the order decides the truncated
    // pixel (7 / 10 × 90 is 62.99999999999999, so line 8 of 10 starts at 62, not 63).
    return {double(start_line - 1) / total_lines, double(end_line) / total_lines, colour};
}

QList<ScrollMap::Mark> range_marks(const QTextDocument &doc, const QList<TextRange> &ranges, const QColor &colour)
{
    QList<ScrollMap::Mark> marks;
    const int total_lines = doc.blockCount();
    if (total_lines <= 0)
        return marks;
    marks.reserve(ranges.size());
    for (const TextRange &range : ranges)
        marks.append(range_mark(line_at(doc, range.start), line_at(doc, range.end), total_lines, colour));
    return marks;
}

// The scroll bar of a QPlainTextEdit counts display lines: its value is the display line at the
// top of the view, and the document's line count is the length of the whole content.
double first_visible_fraction(const QPlainTextEdit &pane)
{
    const int total = std::max(1, pane.document()->lineCount());
    return double(pane.verticalScrollBar()->value()) / total;
}

void scroll_to_fraction(QPlainTextEdit &pane, double fraction)
{
    const int total = pane.document()->lineCount();
    // Clamping first keeps the multiplication inside int; the scroll bar clamps the rest.
    const double share = fraction > 0 ? std::min(fraction, 1.0) : 0.0;
    // The small allowance keeps a fraction computed as k / total from landing on line k − 1.
    pane.verticalScrollBar()->setValue(int(std::floor(share * total + 1e-9)));
}

std::optional<int> nav_target(QList<int> lines, int current, NavDirection direction)
{
    if (lines.isEmpty())
        return std::nullopt;
    std::sort(lines.begin(), lines.end());
    if (direction == NavDirection::Next) {
        const auto after = std::upper_bound(lines.cbegin(), lines.cend(), current);
        return after != lines.cend() ? *after : lines.first();
    }
    const auto from = std::lower_bound(lines.cbegin(), lines.cend(), current);
    return from != lines.cbegin() ? *(from - 1) : lines.last();
}

HighlightNavigator::HighlightNavigator(QPlainTextEdit *pane) : QObject(pane), pane_(pane)
{
    // New text makes the remembered target meaningless.
    connect(pane, &QPlainTextEdit::textChanged, this, [this] { last_target_.reset(); });
}

int HighlightNavigator::middle_line() const
{
    const QTextCursor cursor = pane_->cursorForPosition(QPoint(0, pane_->viewport()->height() / 2));
    return cursor.blockNumber() + 1;
}

std::optional<int> HighlightNavigator::navigate(const QList<TextRange> &ranges, NavDirection direction)
{
    if (!pane_ || pane_->viewport()->height() <= 1)
        return std::nullopt;
    const QTextDocument &doc = *pane_->document();
    QList<int> lines;
    lines.reserve(ranges.size());
    for (const TextRange &range : ranges)
        lines.append(line_at(doc, range.start));

    const int middle = middle_line();
    // A view that has not moved since the last press could not centre that target: going on
    // from the middle line would choose the same target again.
    const int current = (last_target_ && middle == middle_after_) ? *last_target_ : middle;
    const std::optional<int> target = nav_target(lines, current, direction);
    if (!target)
        return std::nullopt;
    centre_line(*target);
    last_target_ = target;
    middle_after_ = middle_line();
    return target;
}

void HighlightNavigator::centre_line(int line)
{
    const QTextBlock block = pane_->document()->findBlockByNumber(line - 1);
    if (!block.isValid())
        return;
    QScrollBar *bar = pane_->verticalScrollBar();
    const int h = pane_->viewport()->height();
    QRect first = pane_->cursorRect(QTextCursor(block));
    if (first.top() < 0 || first.bottom() >= h) {
        bar->setValue(block.firstLineNumber());
        first = pane_->cursorRect(QTextCursor(block));
    }
    const int line_h = first.height();
    if (line_h <= 0)
        return;
    // Whole display lines that put the middle of the target's first display line nearest the
    // middle of the view; a tie goes to the even count.
    const int diff = (first.top() + line_h / 2) - h / 2;
    const int units = int(std::nearbyint(double(diff) / line_h));
    if (units != 0)
        bar->setValue(bar->value() + units);
}

} // namespace verindo
