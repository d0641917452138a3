#pragma once

#include <QList>
#include <QSplitter>

namespace verindo {

// A splitter that shares every change of its length between its panes by fixed weights
// (3 and 2 give a pane 30 and the other 20 of 50 more pixels), as a paned window with pane
// weights does. QSplitter alone grows its panes in proportion to their current sizes.
class WeightedSplitter : public QSplitter
{
    Q_OBJECT

public:
    explicit WeightedSplitter(Qt::Orientation orientation, QWidget *parent = nullptr);

    // Adds widget as the next pane with weight (0: the pane keeps its size while others change).
    void addPane(QWidget *widget, int weight);
    // The weights of the panes, in pane order.
    const QList<int> &weights() const { return weights_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<int> weights_;
};

} // namespace verindo
