#pragma once

// Highlighted ranges of a text pane: keeping them as a text tag keeps them, showing them as
// marks on a scroll map, moving the view between them, and moving the view by fraction of
// the content (as a scroll map click and coupled panes do).

#include "ui/scroll_map.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTextEdit>

#include <optional>

class QPlainTextEdit;
class QTextCharFormat;
class QTextDocument;

namespace verindo {

// A stretch of a pane's text as document positions (UTF-16 code units, end exclusive).
struct TextRange
{
    int start = 0;
    int end = 0;
    friend bool operator==(const TextRange &, const TextRange &) = default;
};

// The ranges in text order, with empty ones dropped and overlapping or touching ones joined,
// as a text tag holds them. Empty list: empty list.
QList<TextRange> merged_ranges(QList<TextRange> ranges);

// The whole text of doc with its line ends as line feeds. Unlike toPlainText() it keeps
// no-break spaces, so restored text reaches the user character for character.
QString document_text(const QTextDocument &doc);

// The logical line (from 1, one per line feed, however the pane wraps it) of position in doc;
// a position past the end counts as the last line.
int line_at(const QTextDocument &doc, int position);

// The mark of a range from line start_line to line end_line of a text of total_lines lines:
// from the top of the start line's share of the map to the bottom of the end line's share.
// The map keeps every mark at least 3 pixels high. total_lines must be positive.
ScrollMap::Mark range_mark(int start_line, int end_line, int total_lines, const QColor &colour);

// The range marks of ranges in doc, in the order given, each in colour. No ranges: none.
QList<ScrollMap::Mark> range_marks(const QTextDocument &doc, const QList<TextRange> &ranges,
                                   const QColor &colour);

// The share of pane's content that lies above the top edge of its view: 0 at the start.
double first_visible_fraction(const QPlainTextEdit &pane);

// Moves pane's view so that fraction of its content lies above its top edge. Any fraction is
// accepted; the view never leaves the text.
void scroll_to_fraction(QPlainTextEdit &pane, double fraction);

enum class NavDirection { Prev, Next };

// The line to move to from line current, among lines (in any order, repeats allowed): Next
// gives the nearest line below current, else the first line (wrapping); Prev the nearest line
// above, else the last line. A line equal to current is never the answer unless it is the only
// line. No lines: nothing.
std::optional<int> nav_target(QList<int> lines, int current, NavDirection direction);

// Moves the view of one pane from highlighted line to highlighted line. The current line is the
// one in the middle of the view, except right after a move that could not bring its target to
// the middle (near the start or the end of the text): then the next press goes on from that
// target instead of choosing it again. Scrolling the pane or changing its text ends that.
class HighlightNavigator : public QObject
{
    Q_OBJECT

public:
    // Navigates pane, which must outlive the navigator's use (the navigator is its child).
    explicit HighlightNavigator(QPlainTextEdit *pane);

    // Goes to the next or previous line on which one of ranges begins (a range over several lines
    // counts by its first), wrapping at the ends, and brings that line as near to the middle of
    // the view as the text allows. Returns the line gone to; nothing, and no move, without ranges
    // or before the pane is laid out.
    std::optional<int> navigate(const QList<TextRange> &ranges, NavDirection direction);

    // The logical line shown at the left edge of the pane's middle pixel row.
    int middle_line() const;

private:
    void centre_line(int line);

    QPointer<QPlainTextEdit> pane_;
    // The last target and the middle line the move left; valid until the view or text changes.
    std::optional<int> last_target_;
    int middle_after_ = 0;
};

} // namespace verindo
