/*
 * Checks a list of names with tick marks: how it is filled, ticked by mouse and keyboard, cleared
 * and scrolled. The tests fill it through set_candidates and mostly read it back through
 * get_selected, which gives the ticked names in row order. Rows are told apart by their index,
 * because a name may occur twice. Tests that click, press keys or measure show the list first and
 * wait until it is exposed.
 */
#include "candidate_helpers.h"
#include "ui/candidate_list.h"

#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace verindo;

class TestCandidateList : public QObject
{
    Q_OBJECT

private slots:
    void setShowsEveryNameTickedInOrder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("none") << QStringList();
        QTest::newRow("A B A keeps the duplicate") << QStringList {u"A"_s, u"B"_s, u"A"_s};
        QTest::newRow("not sorted, not stripped") << QStringList {u"山田 太郎"_s, u" 佐藤"_s, u"P&G"_s};
    }
    void setShowsEveryNameTickedInOrder()
    {
        QFETCH(QStringList, names);
        CandidateList list;
        list.set_candidates(names);
        QCOMPARE(list.names(), names);
        QCOMPARE(list.view()->model()->rowCount(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            QVERIFY(list.is_checked(i));
            // What the row shows is the name itself ("&" is no shortcut mark in a view).
            QCOMPARE(list.view()->model()->index(i, 0).data().toString(), names[i]);
        }
        QCOMPARE(list.get_selected(), names);
    }

    void clicksTickAndUntickAndSayWhich()
    {
        CandidateList list;
        list.resize(200, list.sizeHint().height());
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const QStringList names {u"A"_s, u"B"_s, u"A"_s};
        list.set_candidates(names);
        // The spy starts after the first filling, so it counts the three clicks and whatever the
        // refilling below might emit.
        QSignalSpy toggled(&list, &CandidateList::toggled);
        clickCandidate(&list, 1);
        QCOMPARE(list.get_selected(), (QStringList {u"A"_s, u"A"_s}));
        // Ticks belong to rows and not to names: with row 2 unticked, the equal A in row 0 stays
        // selected.
        clickCandidate(&list, 2);
        QCOMPARE(list.get_selected(), QStringList {u"A"_s});
        clickCandidate(&list, 1);
        QCOMPARE(list.get_selected(), (QStringList {u"A"_s, u"B"_s}));
        QCOMPARE(toggled.size(), 3);
        // The first and third clicks hit the same row, so B has to be reported with false and then
        // with true.
        QCOMPARE(toggled[0], (QVariantList {u"B"_s, false}));
        QCOMPARE(toggled[2], (QVariantList {u"B"_s, true}));

        list.set_candidates(names); // a new filling ticks every row again
        QCOMPARE(list.get_selected(), names);
        QCOMPARE(toggled.size(), 3); // and is no click of the user's
    }

    void keyboardReachesAndTicksTheRows()
    {
        CandidateList list;
        QCOMPARE(list.view()->focusPolicy(), Qt::NoFocus); // an empty list is no stop
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.set_candidates({u"A"_s, u"B"_s, u"C"_s});
        // The policy may combine several kinds of focus, so only the Tab bit is tested.
        QVERIFY(list.view()->focusPolicy() & Qt::TabFocus);
        list.view()->setFocus();
        // One Down lands on row 1, so Space unticks B and leaves A and C; the second Space ticks
        // it again.
        QTest::keyClick(list.view(), Qt::Key_Down);
        QTest::keyClick(list.view(), Qt::Key_Space);
        QCOMPARE(list.get_selected(), (QStringList {u"A"_s, u"C"_s}));
        QTest::keyClick(list.view(), Qt::Key_Space);
        QCOMPARE(list.get_selected(), (QStringList {u"A"_s, u"B"_s, u"C"_s}));
        list.clear();
        QCOMPARE(list.view()->focusPolicy(), Qt::NoFocus);
    }

    void untickedNamesStayUntickedWhenRefilled()
    {
        CandidateList list;
        // The second list names the rows to leave unticked. X is not among the candidates and has
        // no effect on the selection.
        list.set_candidates({u"A"_s, u"B"_s, u"C"_s}, {u"B"_s, u"X"_s});
        QCOMPARE(list.get_selected(), (QStringList {u"A"_s, u"C"_s}));
        QVERIFY(!list.is_checked(1));
    }

    void clearRemovesEveryRow()
    {
        CandidateList list;
        list.set_candidates({u"A"_s, u"B"_s});
        list.clear();
        QVERIFY(list.names().isEmpty());
        QVERIFY(list.get_selected().isEmpty());
        QCOMPARE(list.view()->model()->rowCount(), 0);
    }

    void keepsItsHeightAndScrollsWhenFull()
    {
        CandidateList list;
        list.resize(200, list.sizeHint().height());
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // The height is measured while the list is empty, then again when full and after clearing,
        // and must be 72 each time.
        QCOMPARE(list.view()->height(), 72);

        QStringList many;
        for (int i = 0; i < 20; ++i)
            many << u"候補%1"_s.arg(i);
        list.set_candidates(many);
        QCOMPARE(list.view()->height(), 72);
        QCOMPARE(list.sizeHint().height(), 72);
        // Twenty rows in 72 pixels would have less than 4 each, so the view has to scroll. The
        // range may be updated only with later events, hence the retry.
        QTRY_VERIFY(list.view()->verticalScrollBar()->maximum() > 0);

        list.clear();
        QCOMPARE(list.view()->height(), 72);
    }

    void twentyThousandNamesAreShownAndTicked()
    {
        CandidateList list;
        list.resize(240, list.sizeHint().height());
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QStringList many;
        // The number is padded to five digits, so row 42 is 株式会社候補00042 and each name is unique.
        for (int i = 0; i < 20000; ++i)
            many << u"株式会社候補%1"_s.arg(i, 5, 10, QChar(u'0'));
        list.set_candidates(many);
        QCOMPARE(list.get_selected().size(), 20000);

        // The last row, scrolled to and clicked as the user does, and one from the middle.
        clickCandidate(&list, 19999);
        // Reaching this row means scrolling back up from the end. The two clicks untick two rows,
        // so 20000 - 2 = 19998 stay selected.
        clickCandidate(&list, 10000);
        const QStringList selected = list.get_selected();
        QCOMPARE(selected.size(), 19998);
        QVERIFY(!selected.contains(many[19999]));
        QVERIFY(!selected.contains(many[10000]));
        QCOMPARE(selected.constFirst(), many.constFirst());
        // Row 10000 cannot be seen from the top of the list, so the view must still be scrolled
        // after the click.
        QVERIFY(list.view()->verticalScrollBar()->value() > 0);
    }
};

QTEST_MAIN(TestCandidateList)
#include "test_candidate_list.moc"
