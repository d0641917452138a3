#pragma once

#include <QSet>
#include <QStringList>
#include <QWidget>

class QListView;

namespace verindo {

class CandidateModel;

// A column of check marks, one per proposed name, 72 pixels high, scrolling when it holds more.
// The rows are items of one view, so tens of thousands of names cost no more to show than the few
// in sight. A click on a row or Space on the current row ticks or unticks it.
class CandidateList : public QWidget
{
    Q_OBJECT

public:
    explicit CandidateList(QWidget *parent = nullptr);
    ~CandidateList() override;

    // Replaces the whole content by one row per name, in the given order: no sorting, no removal of
    // duplicates, no stripping. Every row starts ticked except those whose name is in unticked. An
    // empty list leaves no rows.
    void set_candidates(const QStringList &names, const QSet<QString> &unticked = {});
    // The names whose row is ticked, in list order; duplicates as often as they are ticked.
    QStringList get_selected() const;
    // Removes every row.
    void clear();

    // The names of every row, top to bottom.
    QStringList names() const;
    qsizetype count() const;
    bool is_checked(qsizetype row) const;
    // Ticks or unticks row as the user's click does: toggled follows when its state changes. A row
    // out of range is ignored.
    void set_checked(qsizetype row, bool checked);

    // The view that shows the rows (for keyboard focus and tests).
    QListView *view() const { return view_; }

signals:
    // The row holding name was ticked (checked true) or unticked by the user.
    void toggled(const QString &name, bool checked);

private:
    CandidateModel *model_;
    QListView *view_;
};

} // namespace verindo
