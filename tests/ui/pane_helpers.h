#pragma once

// What a text pane shows of its highlights, for the tests of the panes that keep them.

#include "ui/highlight_navigation.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <algorithm>

namespace verindo {

// The ranges that show at least in part in pane's view without an extra selection over them.
// Ranges as a tag keeps them: disjoint, in text order.
inline QList<TextRange> unpaintedInView(QPlainTextEdit &pane, const QList<TextRange> &ranges)
{
    const QRect view = pane.viewport()->rect();
    const int from = pane.cursorForPosition(QPoint(0, 0)).block().position();
    const QList<QTextEdit::ExtraSelection> painted = pane.extraSelections();
    QList<TextRange> unpainted;
    for (const TextRange &range : ranges) {
        if (range.end <= from)
            continue;
        QTextCursor start(pane.document());
        start.setPosition(range.start);
        if (pane.cursorRect(start).top() >= view.bottom())
            break;
        QTextCursor end(pane.document());
        end.setPosition(range.end);
        if (pane.cursorRect(end).bottom() < 0)
            continue;
        const bool covered = std::any_of(painted.cbegin(), painted.cend(), [&](const QTextEdit::ExtraSelection &s) {
            return s.cursor.selectionStart() < range.end && s.cursor.selectionEnd() > range.start;
        });
        if (!covered)
            unpainted << range;
    }
    return unpainted;
}

// The ways a user moves a pane's view with the keyboard, the scroll bar and the scroll map's arrows,
// as rows of a table: keys pressed in order (with Ctrl where asked), then a drag of the scroll bar to
// a fraction (negative: none), then presses of the map's upward arrow (from the top it wraps to the
// last highlight).
inline void scrollingMovesData()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<double>("dragTo");
    QTest::addColumn<int>("arrowUps");
    const int ctrl = int(Qt::ControlModifier);
    QTest::newRow("Ctrl+End") << QList<int>{ctrl | Qt::Key_End} << -1.0 << 0;
    QTest::newRow("Ctrl+End, Ctrl+Home") << QList<int>{ctrl | Qt::Key_End, ctrl | Qt::Key_Home} << -1.0 << 0;
    QTest::newRow("PageDown twice") << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown} << -1.0 << 0;
    QTest::newRow("Ctrl+End, PageUp") << QList<int>{ctrl | Qt::Key_End, Qt::Key_PageUp} << -1.0 << 0;
    QTest::newRow("Ctrl+End, arrows up") << QList<int>{ctrl | Qt::Key_End} + QList<int>(60, Qt::Key_Up) << -1.0 << 0;
    QTest::newRow("arrows down") << QList<int>(80, Qt::Key_Down) << -1.0 << 0;
    QTest::newRow("scroll bar dragged") << QList<int>{} << 0.6 << 0;
    QTest::newRow("map arrow up, wrapping to the end") << QList<int>{} << -1.0 << 1;
    QTest::newRow("map arrow up twice") << QList<int>{} << -1.0 << 2;
}

// Moves pane's view as a row of scrollingMovesData() asks; up is the map's upward arrow.
inline void scrollAsAUserDoes(QPlainTextEdit &pane, const QList<int> &keys, double dragTo, int arrowUps,
                              QAbstractButton *up)
{
    pane.setFocus();
    for (const int key : keys) {
        QTest::keyClick(&pane, Qt::Key(key & ~int(Qt::KeyboardModifierMask)),
                        Qt::KeyboardModifiers(key & int(Qt::KeyboardModifierMask)));
    }
    if (dragTo >= 0) {
        QScrollBar *bar = pane.verticalScrollBar();
        bar->setSliderDown(true);
        bar->setSliderPosition(int(bar->maximum() * dragTo));
        bar->setSliderDown(false);
    }
    for (int press = 0; press < arrowUps; ++press)
        QTest::mouseClick(up, Qt::LeftButton);
}

} // namespace verindo
