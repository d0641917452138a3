#include "ui/candidate_list.h"

#include <QCheckBox>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

constexpr int listHeight = 72;

} // namespace

CandidateList::CandidateList(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(u"candidateScroll"_s);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFixedHeight(listHeight);
    scroll_->setWidgetResizable(true);
    // Names keep their full width; a long one is cut at the edge rather than shrinking the list.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(scroll_);

    inner_ = new QWidget;
    inner_->setObjectName(u"candidateRows"_s);
    rows_ = new QVBoxLayout(inner_);
    rows_->setContentsMargins(2, 1, 2, 1);
    rows_->setSpacing(2);
    rows_->addStretch(1);
    scroll_->setWidget(inner_);
}

void CandidateList::set_candidates(const QStringList &names)
{
    // Rows are deleted at once, not later, so that nothing of the old content stays reachable.
    for (const Item &item : std::as_const(items_))
        delete item.box;
    items_.clear();
    for (const QString &name : names) {
        // A single "&" would turn into a keyboard mnemonic and vanish from the shown name.
        auto *box = new QCheckBox(QString(name).replace(u'&', u"&&"_s), inner_);
        box->setObjectName(u"candidate"_s);
        box->setChecked(true);
        // Keep the stretch at the end so that the rows stay at the top.
        rows_->insertWidget(rows_->count() - 1, box);
        items_.append({name, box});
    }
}

QStringList CandidateList::get_selected() const
{
    QStringList selected;
    for (const Item &item : items_) {
        if (item.box->isChecked())
            selected << item.name;
    }
    return selected;
}

void CandidateList::clear()
{
    set_candidates({});
}

QList<QCheckBox *> CandidateList::boxes() const
{
    QList<QCheckBox *> boxes;
    for (const Item &item : items_)
        boxes << item.box;
    return boxes;
}

} // namespace verindo
