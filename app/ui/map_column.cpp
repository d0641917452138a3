/*
 * Turns clicks into movements of the text pane by two routes: arrows step through the navigator,
 * which remembers its last target, while map clicks set the scroll bar directly.
 */
#include "ui/map_column.h"

#include "ui/scroll_map.h"
#include "ui/theme.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace verindo {

// The navigator becomes a child of the pane, not of this column, so navigator_ dangles once the
// pane is destroyed.
MapColumn::MapColumn(QPlainTextEdit *pane, RangeSource ranges, QWidget *parent)
    : QWidget(parent), pane_(pane), ranges_(std::move(ranges)), navigator_(new HighlightNavigator(pane))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 2, 2);
    column->setSpacing(2);

    up_ = roleButton(u"↑"_s, Role::Secondary, true, this);
    up_->setObjectName(u"navUpButton"_s);
    up_->setProperty("narrow", true);
    connect(up_, &QPushButton::clicked, this, [this] { navigate(NavDirection::Prev); });
    column->addWidget(up_, 0, Qt::AlignHCenter);

    map_ = new ScrollMap(this);
    map_->setObjectName(u"scrollMap"_s);
    // A click at 0.5 in a pane of 200 display lines sets the scroll bar to 100.
    connect(map_, &ScrollMap::clicked, this, [this](double fraction) { scroll_to_fraction(*pane_, fraction); });
    column->addWidget(map_, 1, Qt::AlignHCenter);

    down_ = roleButton(u"↓"_s, Role::Secondary, true, this);
    down_->setObjectName(u"navDownButton"_s);
    down_->setProperty("narrow", true);
    connect(down_, &QPushButton::clicked, this, [this] { navigate(NavDirection::Next); });
    column->addWidget(down_, 0, Qt::AlignHCenter);
}

void MapColumn::navigate(NavDirection direction)
{
    // Ranges are fetched anew on each press, so positions match the current text; an empty ranges_
    // would throw std::bad_function_call.
    navigator_->navigate(ranges_(), direction);
}

} // namespace verindo
