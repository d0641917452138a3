/*
 * Shows names in a scrolling list with a tick beside each, and reports the ticks that change. The
 * model holds names and ticks, the delegate paints a row and turns clicks and keys into setData
 * calls, and the widget joins the two. A click, a key and set_checked all end in setData, whose
 * dataChanged signal the widget passes on as toggled. Filling or clearing the list is a model
 * reset instead, which emits no toggled.
 */
#include "ui/candidate_list.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <vector>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

// With rows 20 pixels high, three whole rows and part of a fourth are in sight.
constexpr int listHeight = 72;
// The check mark's size and the gaps around it, as the theme draws a check box.
constexpr int markSize = 16;
constexpr int leftMargin = 2;
constexpr int markSpacing = 6;
// A check box's padding above and below, and the gap between two rows.
constexpr int rowPadding = 1;
// sizeHint adds this to a row's height and paint leaves it empty at the bottom, so both must use
// the same value.
constexpr int rowGap = 2;

} // namespace

// The names and their ticks: one flat list, so filling and reading it is linear in its length.
class CandidateModel final : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    // Keeps names_ and ticked_ at the same length, which the row lookups rely on. The reset
    // signals make the view drop its old rows and its current index.
    void reset(const QStringList &names, const QSet<QString> &unticked)
    {
        beginResetModel();
        names_ = names;
        ticked_.assign(size_t(names.size()), 1);
        if (!unticked.isEmpty()) {
            // Ticks are looked up by name, so when a name occurs twice and is in unticked, both of
            // its rows start unticked.
            for (qsizetype i = 0; i < names_.size(); ++i)
                ticked_[size_t(i)] = !unticked.contains(names_[i]);
        }
        endResetModel();
    }

    const QStringList &names() const { return names_; }
    // Does no range check: callers must pass a row from 0 to below the number of names.
    bool ticked(qsizetype row) const { return ticked_[size_t(row)] != 0; }

    // A valid parent is a row, and rows of a flat list have no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(names_.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= names_.size())
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return names_[index.row()];
        case Qt::CheckStateRole:
            return ticked(index.row()) ? Qt::Checked : Qt::Unchecked;
        default:
            return {};
        }
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= names_.size())
            return false;
        // Anything other than Qt::Checked, a partial check included, counts as unticked.
        const bool tick = value.value<Qt::CheckState>() == Qt::Checked;
        // Setting the state a row already has succeeds without a signal, so toggled is emitted for
        // real changes alone.
        if (ticked(index.row()) == tick)
            return true;
        ticked_[size_t(index.row())] = tick;
        // Naming the role matters: the widget's handler ignores changes that don't list
        // CheckStateRole.
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
    }

private:
    QStringList names_;
    // One entry per name at the same index, 1 for ticked and 0 for unticked.
    std::vector<char> ticked_;
};

namespace {

// Draws a row as the theme draws a check box (its mark images, the text beside it) and ticks or
// unticks it on a click anywhere in the row, as a check box does on its text too.
class CandidateDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool ticked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        const QRect row = option.rect.adjusted(0, 0, 0, -rowGap);
        // Centres the mark in the row without its gap. With a font 20 pixels high the row is 24,
        // less the gap 22, so the mark starts (22 - 16) / 2 = 3 pixels below the top.
        const QRect mark(row.left() + leftMargin, row.top() + (row.height() - markSize) / 2, markSize, markSize);
        // Only an unticked row has a hover image; a ticked one looks the same under the pointer.
        const QIcon &icon = ticked ? on_ : ((option.state & QStyle::State_MouseOver) ? offHover_ : off_);
        if (!icon.isNull()) {
            icon.paint(painter, mark);
        } else {
            // Without the theme's images (a bare test application): the style's own mark.
            QStyleOptionButton box;
            box.rect = mark;
            box.state = option.state | (ticked ? QStyle::State_On : QStyle::State_Off);
            QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter);
        }
        // QRect::right() is the last pixel inside the rectangle, hence the + 1. The text starts 2
        // + 16 + 6 = 24 pixels from the row's left edge.
        const QRect text = row.adjusted(mark.right() + 1 + markSpacing - row.left(), 0, 0, 0);
        // The view paints its rows with one painter, so the font and pen set here must not carry
        // over to the next row.
        painter->save();
        painter->setFont(option.font);
        painter->setPen(option.palette.color(QPalette::WindowText));
        const QString name = index.data(Qt::DisplayRole).toString();
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          option.fontMetrics.elidedText(name, Qt::ElideRight, text.width()));
        painter->restore();
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.initFrom(option.widget);
            focus.rect = text.adjusted(-2, 0, 0, 0);
            // The frame is as wide as the name plus 2 pixels on either side, but no wider than the
            // text area when the name is cut.
            focus.rect.setWidth(std::min(option.fontMetrics.horizontalAdvance(name) + 4, focus.rect.width()));
            QApplication::style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
        }
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The width of 0 keeps a long name from asking for a wider column. The height follows the
        // larger of mark and font: a font 12 pixels high gives 16 + 2 + 2 = 20.
        return {0, std::max(markSize, option.fontMetrics.height()) + 2 * rowPadding + rowGap};
    }

    // Returning true tells the view that the event is used up; on false the view goes on with its
    // own handling, as for the arrow keys.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        bool toggle = false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // Taken here, so that the view neither selects nor edits; the release decides.
            return static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // Releasing the button outside the row changes nothing, so a press can be taken back
            // by dragging away.
            toggle = mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
            break;
        }
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            toggle = key == Qt::Key_Space || key == Qt::Key_Select;
            break;
        }
        default:
            break;
        }
        if (!toggle)
            return false;
        const bool ticked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        return model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

private:
    QIcon on_{u":/check_on.png"_s};
    QIcon off_{u":/check_off.png"_s};
    QIcon offHover_{u":/check_off_hover.png"_s};
};

} // namespace

// Qt's parent links own everything made here: the model and the view belong to this widget, the
// delegate to the view.
CandidateList::CandidateList(QWidget *parent) : QWidget(parent), model_(new CandidateModel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    view_ = new QListView(this);
    view_->setObjectName(u"candidateView"_s);
    view_->setModel(model_);
    view_->setItemDelegate(new CandidateDelegate(view_));
    view_->setFrameShape(QFrame::NoFrame);
    view_->setFixedHeight(listHeight);
    // Holds because sizeHint depends on the font and not on the name; the view can then measure
    // one row for the whole list.
    view_->setUniformItemSizes(true);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    // Keeps editors from opening; mouse and key events still reach the delegate's editorEvent.
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A long name is cut at the edge rather than widening the column.
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without hover events on the viewport, rows would not be repainted as the pointer moves over
    // them.
    view_->viewport()->setAttribute(Qt::WA_Hover);
    // An empty list is no stop for the keyboard.
    view_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(view_);

    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                if (!roles.contains(Qt::CheckStateRole))
                    return;
                // Reads the state back from the model, which has stored the new tick before it
                // signals.
                for (int row = from.row(); row <= to.row(); ++row)
                    emit toggled(model_->names()[row], model_->ticked(row));
            });
}

CandidateList::~CandidateList() = default;

void CandidateList::set_candidates(const QStringList &names, const QSet<QString> &unticked)
{
    model_->reset(names, unticked);
    // Undoes the constructor's NoFocus once there are rows, and restores it when the list is
    // emptied.
    view_->setFocusPolicy(names.isEmpty() ? Qt::NoFocus : Qt::StrongFocus);
    // The reset left no current row, and Space needs one to act on.
    if (!names.isEmpty())
        view_->setCurrentIndex(model_->index(0));
}

QStringList CandidateList::get_selected() const
{
    QStringList selected;
    const QStringList &names = model_->names();
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (model_->ticked(i))
            selected << names[i];
    }
    return selected;
}

void CandidateList::clear()
{
    // Also takes the view out of the keyboard's tab order, and emits no toggled for the rows that
    // go.
    set_candidates({});
}

QStringList CandidateList::names() const
{
    return model_->names();
}

qsizetype CandidateList::count() const
{
    return model_->names().size();
}

bool CandidateList::is_checked(qsizetype row) const
{
    // The range test must come first, since the model's ticked() indexes without one.
    return row >= 0 && row < count() && model_->ticked(row);
}

void CandidateList::set_checked(qsizetype row, bool checked)
{
    // Going through setData rather than writing the tick directly is what repaints the row and
    // emits toggled.
    if (row >= 0 && row < count())
        model_->setData(model_->index(int(row)), checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

} // namespace verindo
