#pragma once

#include "ui/highlight_navigation.h"

#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace verindo {

class ScrollMap;

// The column at the right edge of a text pane: "↑" at its top, the scroll map, "↓" at its
// bottom. The arrows move the pane to the previous or next line where one of its highlighted
// ranges begins; a click on the map scrolls the pane so that the clicked share of its content
// lies above its top edge. The children are named "navUpButton", "scrollMap", "navDownButton".
class MapColumn : public QWidget
{
    Q_OBJECT

public:
    // The highlighted ranges of the pane at the moment an arrow is pressed.
    using RangeSource = std::function<QList<TextRange>()>;

    // A column for pane (which outlives it) whose arrows go over the ranges that ranges gives.
    MapColumn(QPlainTextEdit *pane, RangeSource ranges, QWidget *parent = nullptr);

    ScrollMap *map() const { return map_; }
    QPushButton *up_button() const { return up_; }
    QPushButton *down_button() const { return down_; }

    // What the arrows do: Prev for "↑", Next for "↓".
    void navigate(NavDirection direction);

private:
    QPlainTextEdit *pane_;
    RangeSource ranges_;
    HighlightNavigator *navigator_;
    QPushButton *up_ = nullptr;
    ScrollMap *map_ = nullptr;
    QPushButton *down_ = nullptr;
};

} // namespace verindo
