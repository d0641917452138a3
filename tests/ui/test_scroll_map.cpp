/*
 * Checks a vertical strip that shows marks at fractions of its height: the pixel rectangle worked
 * out for a mark, the order in which overlapping marks are painted, and the fraction that a left
 * click reports. The geometry test is driven by a table whose line numbers pass through lines()
 * into markRect(), while the others look at a rendered image or click on a shown widget. Each test
 * builds its own map and changes only the height.
 */
#include "ui/scroll_map.h"

#include <QSignalSpy>
#include <QTest>

using namespace verindo;

namespace {

ScrollMap::Mark lines(int start, int end, int total)
{
    // The fractions as a text pane computes them: the top of the start line's slot and the
    // bottom of the end line's slot.
    return {double(start - 1) / total, double(end) / total, Qt::red};
}

} // namespace

class TestScrollMap : public QObject
{
    Q_OBJECT

private slots:
    void marksFollowTheHeight_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("bottom");
        QTest::newRow("first of 100 lines") << 400 << 1 << 1 << 100 << 0 << 4;
        QTest::newRow("last of 100 lines") << 400 << 100 << 100 << 100 << 396 << 400;
        QTest::newRow("lines 10 to 12 of 100") << 400 << 10 << 12 << 100 << 36 << 48;
        QTest::newRow("one line of one") << 250 << 1 << 1 << 1 << 0 << 250;
        // 7 / 10 × 90 is 62.99999999999999 in floating point: truncated, not rounded.
        QTest::newRow("line 8 of 10 in 90 pixels") << 90 << 8 << 8 << 10 << 62 << 72;
        // The slot runs from 49.9 to 50 and truncates to a single pixel, so the mark is extended
        // downwards from 49 to 52.
        QTest::newRow("never lower than 3 pixels") << 100 << 500 << 500 << 1000 << 49 << 52;
    }
    void marksFollowTheHeight()
    {
        QFETCH(int, height);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, total);
        QFETCH(int, top);
        QFETCH(int, bottom);
        ScrollMap map;
        map.resize(map.width(), height);
        const QRect r = map.markRect(lines(start, end, total));
        QCOMPARE(r.top(), top);
        // QRect::bottom() is one less than top plus height, so the exclusive edge is computed
        // here.
        QCOMPARE(r.top() + r.height(), bottom);
        QCOMPARE(r.left(), 2);
        QCOMPARE(r.left() + r.width(), map.width() - 2);
    }

    void aMapNotLaidOutDrawsNothing()
    {
        ScrollMap map;
        map.resize(map.width(), 1);
        QVERIFY(map.markRect(lines(1, 1, 1)).isNull());
    }

    void paintsLaterMarksOverEarlierOnes()
    {
        ScrollMap map;
        map.resize(map.width(), 100);
        map.setMarks({{0.0, 0.5, QColor(0xFF, 0xB3, 0x00)}, {0.2, 0.3, QColor(0x1E, 0x88, 0xE5)}});
        const QImage image = map.grab().toImage();
        QCOMPARE(image.pixelColor(7, 10), QColor(0xFF, 0xB3, 0x00));
        // Row 25 lies in both marks, 0 to 50 and 20 to 30, so the later one must win.
        QCOMPARE(image.pixelColor(7, 25), QColor(0x1E, 0x88, 0xE5));
        QCOMPARE(image.pixelColor(7, 80), QColor(0xEC, 0xEF, 0xF1)); // background below the marks

        map.setMarks({});
        QCOMPARE(map.grab().toImage().pixelColor(7, 10), QColor(0xEC, 0xEF, 0xF1));
    }

    void aClickReportsTheFractionOfTheHeight()
    {
        ScrollMap map;
        map.resize(map.width(), 200);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QSignalSpy clicks(&map, &ScrollMap::clicked);
        QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(5, 0));
        QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(5, 100));
        QTest::mouseClick(&map, Qt::RightButton, {}, QPoint(5, 150));
        QCOMPARE(clicks.size(), 2);
        QCOMPARE(clicks[0][0].toDouble(), 0.0);
        QCOMPARE(clicks[1][0].toDouble(), 0.5);
    }
};

QTEST_MAIN(TestScrollMap)
#include "test_scroll_map.moc"
