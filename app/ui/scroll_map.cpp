/*
 * Paints highlighted ranges as coloured bars on a fixed-width strip and turns a left click into a
 * fraction of the strip's height. Marks are kept as fractions and become pixels at each paint, so
 * a resize needs no new marks.
 */
#include "ui/scroll_map.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace verindo {

namespace {

const QColor background(0xEC, 0xEF, 0xF1);
const QColor border(0xB0, 0xBE, 0xC5);
// 12 pixels of marks and a 1-pixel border on each side.
constexpr int stripWidth = 14;
constexpr int smallestMark = 3;

} // namespace

ScrollMap::ScrollMap(QWidget *parent) : QWidget(parent)
{
    setFixedWidth(stripWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setCursor(Qt::PointingHandCursor);
}

void ScrollMap::setMarks(const QList<Mark> &marks)
{
    marks_ = marks;
    update();
}

QRect ScrollMap::markRect(const Mark &mark) const
{
    const int h = height();
    if (h <= 1)
        return {};
    const int y1 = std::max(0, int(mark.top * h));
    // The minimum keeps a very short range visible: at height 200 a mark from 0.5 to 0.505 gets y1
    // = 100 and y2 = 103 instead of about 101.
    const int y2 = std::max(y1 + smallestMark, int(mark.bottom * h));
    return QRect(2, y1, width() - 4, y2 - y1);
}

QSize ScrollMap::sizeHint() const
{
    return QSize(stripWidth, 100);
}

void ScrollMap::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), background);
    for (const Mark &mark : marks_) {
        const QRect r = markRect(mark);
        if (r.isValid())
            painter.fillRect(r, mark.colour);
    }
    // The border lies over the marks, as a frame around the strip.
    painter.setPen(border);
    // A one-pixel pen draws one pixel past the rectangle's width and height, so without the
    // adjustment the right and bottom edges would fall outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ScrollMap::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || height() <= 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    emit clicked(event->position().y() / height());
}

} // namespace verindo
