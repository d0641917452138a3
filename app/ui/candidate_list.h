#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QScrollArea;
class QVBoxLayout;

namespace verindo {

// A column of check boxes, one per proposed name, 72 pixels high, scrolling when it holds more.
// Ticking a box changes only its own state.
class CandidateList : public QWidget
{
    Q_OBJECT

public:
    explicit CandidateList(QWidget *parent = nullptr);

    // Replaces the whole content by one ticked box per name, in the given order: no sorting,
    // no removal of duplicates, no stripping. An empty list leaves no rows.
    void set_candidates(const QStringList &names);
    // The names whose box is ticked, in list order; duplicates as often as they are ticked.
    QStringList get_selected() const;
    // Removes every row.
    void clear();

    // The check boxes, top to bottom.
    QList<QCheckBox *> boxes() const;

private:
    struct Item
    {
        QString name;
        QCheckBox *box;
    };

    QList<Item> items_;
    QScrollArea *scroll_;
    QWidget *inner_;
    QVBoxLayout *rows_;
};

} // namespace verindo
