// Keyboard focus walks the masking tab as it reads, top to bottom and left to right, also over the
// candidate and free-word rows that appear after the tab was built.
#include "mask_fixture.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace verindo;

class TestFocusOrder : public QObject
{
    Q_OBJECT

private:
    // The names of the widgets that Tab (forward) or Shift+Tab visits, from the widget named start
    // until focus leaves the masking tab; start included.
    static QStringList walk(const MaskFixture &f, const QString &start, bool forward)
    {
        QWidget *widget = f.find<QWidget>(start);
        widget->setFocus(Qt::TabFocusReason);
        QStringList names;
        while (widget && f.tab()->isAncestorOf(widget) && names.size() < 200) {
            names << widget->objectName();
            QTest::keyClick(widget, forward ? Qt::Key_Tab : Qt::Key_Backtab);
            widget = QApplication::focusWidget();
        }
        return names;
    }

    // What the tab shows, in reading order: the top bar, the preview and its arrows, the options
    // column (switches, candidates, free-word rows, "＋ 追加"), the bottom bar.
    static QStringList reading_order(const MaskFixture &f)
    {
        QStringList names{u"openFileButton"_s, u"preview"_s, u"navUpButton"_s, u"navDownButton"_s,
                          u"optName"_s, u"optCompany"_s, u"optMoney"_s, u"optPhone"_s,
                          u"optEmail"_s, u"optAddress"_s};
        // A list of candidates is one stop, once it holds any; arrows move within it.
        for (const CandidateList *list : {f.tab()->name_cands(), f.tab()->co_cands()}) {
            if (list->count() > 0)
                names << u"candidateView"_s;
        }
        for (qsizetype i = 0; i < f.tab()->free_rows().size(); ++i)
            names << u"freeEntry"_s << u"removeFreeButton"_s;
        names << u"addFreeButton"_s << u"maskButton"_s << u"saveTextButton"_s << u"saveOriginalButton"_s
              << u"resetButton"_s;
        return names;
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void tabWalksTheTabAsItReads_data()
    {
        QTest::addColumn<int>("scenario");
        QTest::newRow("fresh window") << 0;
        QTest::newRow("names from a table, a row added") << 1;
        QTest::newRow("companies detected, a row added and the first removed") << 2;
    }

    void tabWalksTheTabAsItReads()
    {
        QFETCH(int, scenario);
        MaskFixture f;
        QVERIFY(f.show());
        f.app->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.app.get()));
        if (scenario >= 1) {
            f.open(MaskFixture::fixture(u"e2e/contract.docx"_s));
            QVERIFY(!f.tab()->name_cands()->get_selected().isEmpty());
            f.click(u"addFreeButton"_s);
        }
        if (scenario == 2) {
            f.toggle(f.tab()->opt_company());
            QVERIFY(!f.tab()->co_cands()->get_selected().isEmpty());
            f.click(u"addFreeButton"_s);
            f.tab()->rm_free(f.tab()->free_rows().constFirst().frame);
        }

        // New rows show once the event loop has run, as before any key the user presses.
        QCoreApplication::processEvents();
        // Joined, so that a failure shows both orders.
        const QStringList expected = reading_order(f);
        QCOMPARE(walk(f, u"openFileButton"_s, true).join(u", "_s), expected.join(u", "_s));
        QStringList backward = expected;
        std::reverse(backward.begin(), backward.end());
        QCOMPARE(walk(f, u"resetButton"_s, false).join(u", "_s), backward.join(u", "_s));
    }
};

QTEST_MAIN(TestFocusOrder)
#include "test_focus_order.moc"
