#pragma once

// Ticking and unticking a candidate as the user does: a click on its row.

#include "ui/candidate_list.h"

#include <QListView>
#include <QTest>

namespace verindo {

// Scrolls row of list into view and clicks it (on its name, not on its mark).
inline void clickCandidate(CandidateList *list, int row)
{
    QListView *view = list->view();
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    const QRect rect = view->visualRect(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 40, rect.center().y()));
}

} // namespace verindo
