#include "ui/weighted_splitter.h"

#include <QResizeEvent>

#include <numeric>

namespace verindo {

WeightedSplitter::WeightedSplitter(Qt::Orientation orientation, QWidget *parent) : QSplitter(orientation, parent)
{
}

void WeightedSplitter::addPane(QWidget *widget, int weight)
{
    addWidget(widget);
    weights_.append(weight);
    // Keeps the panes' weights visible to QSplitter as well, for its first layout.
    setStretchFactor(count() - 1, weight);
}

void WeightedSplitter::resizeEvent(QResizeEvent *event)
{
    const QList<int> before = sizes();
    QSplitter::resizeEvent(event);
    const int weightSum = std::accumulate(weights_.begin(), weights_.end(), 0);
    const int oldTotal = std::accumulate(before.begin(), before.end(), 0);
    if (before.size() != weights_.size() || weightSum <= 0 || oldTotal <= 0)
        return; // not laid out yet: QSplitter's first distribution stands
    const QList<int> after = sizes();
    const int delta = std::accumulate(after.begin(), after.end(), 0) - oldTotal;
    if (delta == 0)
        return;
    QList<int> shared = before;
    int given = 0;
    for (qsizetype i = 0; i < shared.size(); ++i) {
        // The last weighted pane takes the rounding rest, so the sizes add up exactly.
        const int share = i == shared.size() - 1 ? delta - given : delta * weights_[i] / weightSum;
        shared[i] += share;
        given += share;
    }
    setSizes(shared);
}

} // namespace verindo
