/*
 * Tests how highlighted text ranges are merged, drawn as marks on a scroll map and visited one
 * after the other. The table-driven tests of merging, marks and targets need no window, while the
 * navigation and scrolling tests work on a shown pane of 200 numbered lines, because the middle
 * line and the scroll limits depend on real layout. Each test that needs a pane makes its own, so
 * no scroll position or remembered target leaks into the next. The last test joins the parts:
 * clicks on a MapColumn must scroll and navigate the pane it was given.
 */
#include "ui/highlight_navigation.h"
#include "ui/map_column.h"
#include "ui/scroll_map.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

// "line 1" ... "line n", one per line.
QString numberedLines(int n)
{
    QStringList lines;
    for (int i = 1; i <= n; ++i)
        lines << u"line %1"_s.arg(i);
    // Line feeds stand only between lines, so n lines make n blocks. A final one would add an
    // empty block and change every share computed from the line count.
    return lines.join(u'\n');
}

// The range of the whole of line (from 1) of doc.
TextRange wholeLine(const QTextDocument &doc, int line)
{
    // Lines count from 1 here and blocks from 0, hence the - 1. A line beyond the document gives
    // an invalid block, so callers must stay within it.
    const QTextBlock block = doc.findBlockByNumber(line - 1);
    return {block.position(), block.position() + block.length() - 1};
}

// A shown pane of 200 numbered lines, about 20 of them in view.
std::unique_ptr<QPlainTextEdit> shownPane()
{
    auto pane = std::make_unique<QPlainTextEdit>();
    // Without wrapping, each block takes one row, so scroll bar values and line numbers move in
    // step.
    pane->setLineWrapMode(QPlainTextEdit::NoWrap);
    pane->setPlainText(numberedLines(200));
    pane->resize(300, 20 * pane->fontMetrics().lineSpacing() + 10);
    pane->show();
    // QVERIFY cannot be used in a function that returns a value, so failure is passed on as null
    // and each caller checks the pane itself.
    if (!QTest::qWaitForWindowExposed(pane.get()))
        return nullptr;
    return pane;
}

} // namespace

class TestHighlightNavigation : public QObject
{
    Q_OBJECT

private slots:
    void rangesJoinAsATagHoldsThem_data()
    {
        QTest::addColumn<QList<TextRange>>("ranges");
        QTest::addColumn<QList<TextRange>>("merged");
        QTest::newRow("none") << QList<TextRange>{} << QList<TextRange>{};
        QTest::newRow("out of order") << QList<TextRange>{{10, 12}, {1, 3}} << QList<TextRange>{{1, 3}, {10, 12}};
        QTest::newRow("touching join") << QList<TextRange>{{4, 8}, {0, 4}} << QList<TextRange>{{0, 8}};
        QTest::newRow("overlap and inside") << QList<TextRange>{{0, 5}, {3, 9}, {4, 6}} << QList<TextRange>{{0, 9}};
        QTest::newRow("empty dropped") << QList<TextRange>{{3, 3}, {5, 7}} << QList<TextRange>{{5, 7}};
    }
    void rangesJoinAsATagHoldsThem()
    {
        QFETCH(QList<TextRange>, ranges);
        QFETCH(QList<TextRange>, merged);
        QCOMPARE(merged_ranges(ranges), merged);
    }

    void rangeMarksSpanFromStartLineToEndLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("bottom");
        const QString ten = numberedLines(10);
        const int line8 = int(ten.indexOf(u"line 8"_s));
        const int line2 = int(ten.indexOf(u"line 2"_s));
        // 7 / 10 × 90 is 62.99999999999999: the mark starts at 62.
        QTest::newRow("line 8 of 10") << ten << line8 << line8 + 6 << 90 << 62 << 72;
        // A range ending at the start of a line reaches down to that line, as a tag's end index does.
        QTest::newRow("ends at column 0 of line 3") << ten << line2 << line2 + 7 << 100 << 10 << 30;
        QTest::newRow("one line of one") << u"x"_s << 0 << 1 << 250 << 0 << 250;
        // A final line feed adds an empty last line to the count.
        QTest::newRow("text ending in a line feed") << u"x\n"_s << 0 << 1 << 100 << 0 << 50;
    }
    void rangeMarksSpanFromStartLineToEndLine()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, height);
        QFETCH(int, top);
        QFETCH(int, bottom);
        QTextDocument doc(text);
        const QList<ScrollMap::Mark> marks = range_marks(doc, {{start, end}}, Qt::red);
        QCOMPARE(marks.size(), 1);
        ScrollMap map;
        map.resize(map.width(), height);
        const QRect r = map.markRect(marks.first());
        QCOMPARE(r.top(), top);
        // QRect::bottom() is top + height - 1, so the edge just below the mark is computed from
        // top and height.
        QCOMPARE(r.top() + r.height(), bottom);
    }

    void documentTextKeepsEveryCharacter()
    {
        // toPlainText() would turn the no-break space into a plain one.
        const QString text = u"a\u00A0b\ncd\U0001F600\n"_s;
        QTextDocument doc(text);
        // A QTextDocument separates blocks with its own character, so document_text() must give
        // line feeds back, including the last one, and keep both halves of the surrogate pair.
        QCOMPARE(document_text(doc), text);
    }

    void targetIsTheNextOrPreviousLineAndWraps_data()
    {
        QTest::addColumn<QList<int>>("lines");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("next");
        QTest::addColumn<int>("target");
        // Unsorted and with 40 twice: the search has to order the lines itself, and a step from 40
        // must leave 40 instead of stopping at its duplicate.
        const QList<int> three{90, 5, 40, 40};
        QTest::newRow("down from 40") << three << 40 << true << 90;
        QTest::newRow("up from 40") << three << 40 << false << 5;
        QTest::newRow("down from 90 wraps") << three << 90 << true << 5;
        QTest::newRow("down from 95 wraps") << three << 95 << true << 5;
        QTest::newRow("up from 3 wraps") << three << 3 << false << 90;
        QTest::newRow("up from 5 wraps") << three << 5 << false << 90;
        QTest::newRow("single line, down") << QList<int>{7} << 7 << true << 7;
        QTest::newRow("single line, up") << QList<int>{7} << 20 << false << 7;
    }
    void targetIsTheNextOrPreviousLineAndWraps()
    {
        QFETCH(QList<int>, lines);
        QFETCH(int, current);
        QFETCH(bool, next);
        QFETCH(int, target);
        QCOMPARE(nav_target(lines, current, next ? NavDirection::Next : NavDirection::Prev), target);
    }

    void noLinesNoTarget()
    {
        QCOMPARE(nav_target({}, 3, NavDirection::Next), std::nullopt);
    }

    void eachPressMovesOnAlsoNearTheEnds()
    {
        auto pane = shownPane();
        QVERIFY(pane);
        const QTextDocument &doc = *pane->document();
        // Two ranges near the start, one in the middle (over two lines), two near the end.
        QList<TextRange> ranges{wholeLine(doc, 3), wholeLine(doc, 2), wholeLine(doc, 197), wholeLine(doc, 199)};
        ranges << TextRange{wholeLine(doc, 100).start, wholeLine(doc, 101).end};
        HighlightNavigator nav(pane.get());

        QList<int> down;
        // A press without a target is stored as -1, so it shows up in the compared list.
        for (int i = 0; i < 6; ++i)
            down << nav.navigate(ranges, NavDirection::Next).value_or(-1);
        QCOMPARE(down, (QList<int>{100, 197, 199, 2, 3, 100}));
        QList<int> up;
        for (int i = 0; i < 4; ++i)
            up << nav.navigate(ranges, NavDirection::Prev).value_or(-1);
        // Continues from 100, where the presses down ended, and wraps from 2 to 199.
        QCOMPARE(up, (QList<int>{3, 2, 199, 197}));
    }

    void targetComesToTheMiddleWhereTheTextAllows()
    {
        auto pane = shownPane();
        QVERIFY(pane);
        HighlightNavigator nav(pane.get());
        QCOMPARE(nav.navigate({wholeLine(*pane->document(), 120)}, NavDirection::Next), 120);
        QCOMPARE(nav.middle_line(), 120);
        QVERIFY(pane->verticalScrollBar()->value() > 0);
        // Near the start the view stops at the top.
        QCOMPARE(nav.navigate({wholeLine(*pane->document(), 2)}, NavDirection::Next), 2);
        QCOMPARE(pane->verticalScrollBar()->value(), 0);
    }

    void scrollingOrNewTextStartsFromTheMiddleAgain()
    {
        auto pane = shownPane();
        QVERIFY(pane);
        const QTextDocument &doc = *pane->document();
        const QList<TextRange> ranges{wholeLine(doc, 2), wholeLine(doc, 150), wholeLine(doc, 199)};
        HighlightNavigator nav(pane.get());
        QCOMPARE(nav.navigate(ranges, NavDirection::Prev), 2); // from the top's middle line
        // The user scrolls to the middle: the next press starts from there, not from line 2.
        scroll_to_fraction(*pane, 0.5);
        QCOMPARE(nav.navigate(ranges, NavDirection::Next), 150);
        QCOMPARE(nav.navigate(ranges, NavDirection::Next), 199);
        // New text of the same shape: the remembered line 199 no longer counts.
        pane->setPlainText(numberedLines(200));
        pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
        QCOMPARE(nav.navigate(ranges, NavDirection::Prev), 150);
    }

    void nothingToFindLeavesTheView()
    {
        auto pane = shownPane();
        QVERIFY(pane);
        // A position away from both ends, so a jump in either direction would change the value.
        pane->verticalScrollBar()->setValue(40);
        HighlightNavigator nav(pane.get());
        QCOMPARE(nav.navigate({}, NavDirection::Next), std::nullopt);
        QCOMPARE(pane->verticalScrollBar()->value(), 40);
    }

    void viewMovesByShareOfTheContent_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("shown");
        QTest::newRow("a quarter") << 0.25 << 0.25;
        // The result must be rounded: cutting it to 59 lines would show a share of 0.295.
        QTest::newRow("three tenths") << 0.3 << 0.3; // 0.3 × 200 is 59.99999999999999
        QTest::newRow("before the start") << -0.5 << 0.0;
        // -1.0 is a marker, not a share: the test then compares with the scroll bar's maximum,
        // which depends on how many lines fit in the pane.
        QTest::newRow("past the end stops at the last page") << 7.0 << -1.0;
    }
    void viewMovesByShareOfTheContent()
    {
        QFETCH(double, fraction);
        QFETCH(double, shown);
        auto pane = shownPane();
        QVERIFY(pane);
        scroll_to_fraction(*pane, fraction);
        if (shown < 0)
            QCOMPARE(pane->verticalScrollBar()->value(), pane->verticalScrollBar()->maximum());
        else
            QCOMPARE(first_visible_fraction(*pane), shown);
    }

    void mapColumnScrollsAndNavigatesItsPane()
    {
        auto pane = shownPane();
        QVERIFY(pane);
        const TextRange line150 = wholeLine(*pane->document(), 150);
        // The callable captures line150 by reference. Both it and the pane are declared before the
        // column and so outlive it.
        MapColumn column(pane.get(), [&] { return QList<TextRange>{line150}; });
        column.resize(20, 160);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        ScrollMap *map = column.findChild<ScrollMap *>(u"scrollMap"_s);
        QVERIFY(map);
        const int y = map->height() / 4;
        QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(5, y));
        // The scroll bar moves by whole lines, so the share shown may differ from the clicked one
        // by up to one line in 200.
        QVERIFY(qAbs(first_visible_fraction(*pane) - double(y) / map->height()) <= 1.0 / 200);
        QTest::mouseClick(column.findChild<QPushButton *>(u"navDownButton"_s), Qt::LeftButton);
        // A new navigator has no target remembered, so this reads the line from the pane's actual
        // scroll position.
        QCOMPARE(HighlightNavigator(pane.get()).middle_line(), 150);
    }
};

QTEST_MAIN(TestHighlightNavigation)
#include "test_highlight_navigation.moc"
