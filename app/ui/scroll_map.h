#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QWidget>

namespace verindo {

// A narrow strip beside a text pane that shows where highlighted ranges of the whole text lie.
// Marks are given as fractions of the strip's height, so they follow every change of size by
// themselves; a click reports the fraction of the height where it landed.
class ScrollMap : public QWidget
{
    Q_OBJECT

public:
    // One mark: top and bottom as fractions of the height (0 = top edge, 1 = bottom edge).
    struct Mark
    {
        double top = 0;
        double bottom = 0;
        QColor colour;
        friend bool operator==(const Mark &, const Mark &) = default;
    };

    explicit ScrollMap(QWidget *parent = nullptr);

    // Replaces every mark; later marks are painted over earlier ones. An empty list clears.
    void setMarks(const QList<Mark> &marks);
    const QList<Mark> &marks() const { return marks_; }

    // Where mark is painted at the current size: from y = top × height (at least 0) down to
    // y = bottom × height but at least 3 pixels lower, both truncated, and from x 2 to width − 2
    // (the far edges excluded).
    // Empty while the strip is not laid out (height of 1 pixel or less).
    QRect markRect(const Mark &mark) const;

    QSize sizeHint() const override;

signals:
    // The user clicked the strip at fraction of its height (0 at the top edge).
    void clicked(double fraction);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QList<Mark> marks_;
};

} // namespace verindo
