#include "ui/candidate_list.h"

#include <QCheckBox>
#include <QScrollArea>
#include <QScrollBar>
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
        const QList<QCheckBox *> boxes = list.boxes();
        QCOMPARE(boxes.size(), names.size());
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            QVERIFY(boxes[i]->isChecked());
            // What the user reads is the name itself ("&" is not taken as a shortcut).
            QCOMPARE(boxes[i]->text().replace(u"&&"_s, u"&"_s), names[i]);
        }
        QCOMPARE(list.get_selected(), names);
    }

    void untickedNamesLeaveTheSelectionUntilRefilled()
    {
        CandidateList list;
        list.show();
        const QStringList names {u"A"_s, u"B"_s, u"A"_s};
        list.set_candidates(names);
        QTest::mouseClick(list.boxes()[1], Qt::LeftButton, {}, QPoint(8, list.boxes()[1]->height() / 2));
        QCOMPARE(list.get_selected(), (QStringList {u"A"_s, u"A"_s}));
        QTest::mouseClick(list.boxes()[2], Qt::LeftButton, {}, QPoint(8, list.boxes()[2]->height() / 2));
        QCOMPARE(list.get_selected(), QStringList {u"A"_s});
        QTest::mouseClick(list.boxes()[1], Qt::LeftButton, {}, QPoint(8, list.boxes()[1]->height() / 2));
        QCOMPARE(list.get_selected(), (QStringList {u"A"_s, u"B"_s}));

        list.set_candidates(names); // a new filling ticks every box again
        QCOMPARE(list.get_selected(), names);
    }

    void clearRemovesEveryRow()
    {
        CandidateList list;
        list.set_candidates({u"A"_s, u"B"_s});
        list.clear();
        QVERIFY(list.boxes().isEmpty());
        QVERIFY(list.get_selected().isEmpty());
        // The old boxes are gone, not merely hidden.
        QVERIFY(list.findChildren<QCheckBox *>().isEmpty());
    }

    void keepsItsHeightAndScrollsWhenFull()
    {
        CandidateList list;
        list.resize(200, list.sizeHint().height());
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        auto *scroll = list.findChild<QScrollArea *>();
        QCOMPARE(scroll->height(), 72);

        QStringList many;
        for (int i = 0; i < 20; ++i)
            many << u"候補%1"_s.arg(i);
        list.set_candidates(many);
        QCOMPARE(scroll->height(), 72);
        QCOMPARE(list.sizeHint().height(), 72);
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);

        list.clear();
        QCOMPARE(scroll->height(), 72);
    }
};

QTEST_MAIN(TestCandidateList)
#include "test_candidate_list.moc"
