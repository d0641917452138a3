// Corrections from the masking preview's right-click menu.
#include "mask_fixture.h"

#include "ui/theme.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

// Viewport coordinates inside the character at position.
QPoint pointAt(TextPane *pane, int position)
{
    // cursorRect() gives the narrow caret rectangle in front of the character, in viewport
    // coordinates. Two pixels to the right lies in the character itself, and half the height keeps
    // the point within its line.
    QTextCursor cursor(pane->document());
    cursor.setPosition(position);
    const QRect rect = pane->cursorRect(cursor);
    return rect.topLeft() + QPoint(2, rect.height() / 2);
}

// The entries as the user reads them; an entry in which "&" marks a shortcut key (and so vanishes
// from the shown text) is marked as such.
QStringList entries(QMenu *menu)
{
    QStringList texts;
    if (menu) {
        for (QAction *action : menu->actions()) {
            // mnemonic() ignores a doubled "&&", so only a single "&" that Qt would take as a
            // shortcut key gets the mark. The doubled form is then folded to the one "&" that
            // appears on screen.
            const bool shortcut = !QKeySequence::mnemonic(action->text()).isEmpty();
            texts << (shortcut ? u"(shortcut) "_s : QString()) + QString(action->text()).replace(u"&&"_s, u"&"_s);
        }
    }
    return texts;
}

// Selects count characters of the preview from start (none for count 0).
void select(TextPane *pane, int start, int count)
{
    QTextCursor cursor(pane->document());
    cursor.setPosition(start);
    cursor.setPosition(start + count, QTextCursor::KeepAnchor);
    pane->setTextCursor(cursor);
}

// Both helpers call the tab's handler directly, without a window-system event, and end the process
// through qFatal() when the text or the entry is missing.
struct Corrections : MaskFixture
{
    // The right-click on the n-th occurrence (from 0) of what in the preview's text.
    QMenu *rightClickOn(const QString &what, int n = 0)
    {
        const QString text = preview()->toPlainText();
        qsizetype at = -1;
        // Starting at -1 makes the first search begin at 0, and each later one begins one unit
        // after the last hit. In 山田と山田と山田 with n = 1 the hits are 0 and then 3, so the second 山田
        // is clicked.
        for (int i = 0; i <= n; ++i)
            at = text.indexOf(what, at + 1);
        if (at < 0)
            qFatal("no %s in the preview", qPrintable(what));
        return tab()->on_preview_rclick(pointAt(preview(), int(at)));
    }
    // Chooses entry index of the menu of a right-click on what.
    void choose(const QString &what, int index, int n = 0)
    {
        QMenu *menu = rightClickOn(what, n);
        if (!menu || index >= menu->actions().size())
            qFatal("no entry %d on %s", index, qPrintable(what));
        // trigger() runs the entry as a click would but leaves the menu open, hence the close()
        // after it. The size check above must come first, since a shorter menu has no such index.
        menu->actions()[index]->trigger();
        menu->close();
    }
};

const QString sample = u"担当は山田太郎様、電話03-1234-5678。北斗 に連絡。"_s;

} // namespace

// Every test builds its own Corrections, so rows, exclusions and mapping start afresh. The usual
// path is to open a text, let words or patterns highlight it, right-click, and then check the
// entries or what choosing one did to the text, rows and highlights.
class TestMaskTabCorrections : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode moves the standard paths to separate test folders, so files kept there do not
        // mix with the user's own.
        QStandardPaths::setTestModeEnabled(true);
        applyTheme(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }
    void cleanup()
    {
        // A popup left open, for instance by a test that failed midway, would take mouse and
        // keyboard from the next test. The loop is needed because closing one popup can bring
        // another one below it to the front.
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }

    void menusFitTheClickedPlace_data()
    {
        QTest::addColumn<bool>("mask");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("clickOn");
        QTest::addColumn<QStringList>("menu");

        QTest::newRow("highlighted free word") << false << QString() << u"田太郎"_s
                                               << QStringList{u"一括解除：「山田太郎」をすべて除外"_s};
        QTest::newRow("highlighted phone number")
            << false << QString() << u"1234"_s << QStringList{u"一括解除：「03-1234-5678」をすべて除外"_s};
        QTest::newRow("highlight wins over a selection elsewhere")
            << false << u"北斗"_s << u"太郎"_s << QStringList{u"一括解除：「山田太郎」をすべて除外"_s};
        QTest::newRow("selection, clicked anywhere untagged")
            << false << u"北斗"_s << u"連絡"_s << QStringList{u"一括候補：「北斗」をすべて仮名化"_s};
        QTest::newRow("selection with blanks around") << false << u"北斗 "_s << u"担当"_s
                                                      << QStringList{u"一括候補：「北斗」をすべて仮名化"_s};
        QTest::newRow("untagged without selection") << false << QString() << u"連絡"_s << QStringList();
        QTest::newRow("selection of a blank only") << false << u" "_s << u"連絡"_s << QStringList();
        QTest::newRow("token") << true << QString() << u"X-001"_s
                               << QStringList{u"個別解除：この箇所のみ元に戻す"_s,
                                              u"一括解除：「山田太郎」をすべて元に戻す"_s};
        // Once the text is masked, a selection no longer counts, so 北斗 cannot be made a free word
        // from here.
        QTest::newRow("untagged after masking, with a selection") << true << u"北斗"_s << u"連絡"_s
                                                                  << QStringList();
    }
    void menusFitTheClickedPlace()
    {
        QFETCH(bool, mask);
        QFETCH(QString, selected);
        QFETCH(QString, clickOn);
        QFETCH(QStringList, menu);
        Corrections fx;
        QVERIFY(fx.show());
        fx.openText(sample);
        fx.typeFreeWord(u"山田太郎"_s);
        if (mask)
            fx.click(u"maskButton"_s);
        // The selection is made after masking because tokens shift the positions behind them; the
        // word is searched for in the text as it now stands.
        if (!selected.isEmpty())
            select(fx.preview(), int(fx.preview()->toPlainText().indexOf(selected)), int(selected.size()));
        QCOMPARE(entries(fx.rightClickOn(clickOn)), menu);
        QVERIFY(fx.dialogs->messages.isEmpty());
    }

    void aRightClickShowsTheMenuAtThePointer()
    {
        // Here the event goes through Qt to the viewport, unlike in rightClickOn(), so this also
        // covers the way from the event to the handler.
        Corrections fx;
        QVERIFY(fx.show());
        fx.openText(sample);
        const QPoint point = pointAt(fx.preview(), int(sample.indexOf(u"5678"_s)));
        // What the window system makes of a right-click.
        QContextMenuEvent click(QContextMenuEvent::Mouse, point, fx.preview()->viewport()->mapToGlobal(point));
        QApplication::sendEvent(fx.preview()->viewport(), &click);
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QCOMPARE(entries(menu), QStringList{u"一括解除：「03-1234-5678」をすべて除外"_s});
        // The menu's corner sits at the pointer, so a point one pixel further right and down must
        // fall inside it.
        QVERIFY(menu->geometry().contains(fx.preview()->viewport()->mapToGlobal(point) + QPoint(1, 1)));
    }

    void excludingAWordDropsItsFreeRowsAndHighlights()
    {
        Corrections fx;
        fx.openText(u"山田太郎と北斗と山田太郎様"_s);
        fx.tab()->free_rows()[0].entry->setText(u"山田太郎"_s);
        // The blanks around the word, U+3000 among them, must not keep this row from going
        // together with the first.
        fx.tab()->add_free_row(u"  山田太郎\u3000"_s);
        fx.tab()->add_free_row(u"北斗"_s);
        fx.tab()->name_cands()->set_candidates({u"山田太郎"_s});
        fx.choose(u"山田太郎"_s, 0, 1);

        QCOMPARE(fx.tab()->word_excludes(), QSet<QString>{u"山田太郎"_s});
        QCOMPARE(fx.tab()->get_free_words(), QStringList{u"北斗"_s});
        QCOMPARE(fx.detected(), QStringList{u"北斗"_s});
        // The candidate stays ticked; masking keeps the word all the same.
        QVERIFY(fx.tab()->name_cands()->is_checked(0));
        fx.click(u"maskButton"_s);
        QCOMPARE(fx.tab()->masked_text(), u"山田太郎と≪仮X-002≫と山田太郎様"_s);
    }

    void touchingHighlightsFormOneRange()
    {
        Corrections fx;
        fx.openText(u"連絡は担当03-1234-5678まで"_s);
        fx.typeFreeWord(u"担当"_s);
        // 担当 covers 3 to 5 and the number 5 to 17, ends not included. They touch at 5 and so merge
        // into 3 to 17.
        QCOMPARE(fx.detected(), QStringList{u"担当03-1234-5678"_s});
        QMenu *menu = fx.rightClickOn(u"1234"_s);
        QCOMPARE(entries(menu), QStringList{u"一括解除：「担当03-1234-5678」をすべて除外"_s});
        menu->actions()[0]->trigger();
        menu->close();
        // No single highlight has the joined text, so every one stays.
        QCOMPARE(fx.detected(), QStringList{u"担当03-1234-5678"_s});
    }

    void demaskingOnePlaceLeavesTheOthers()
    {
        Corrections fx;
        fx.openText(u"山田と山田と山田"_s);
        fx.typeFreeWord(u"山田"_s);
        fx.click(u"maskButton"_s);
        const QString status = fx.status();
        const Mapping mapping = fx.app->engine().get_mapping();
        fx.choose(u"≪仮X-001≫"_s, 0, 1);
        QCOMPARE(fx.tab()->masked_text(), u"≪仮X-001≫と山田と≪仮X-001≫"_s);
        QCOMPARE(fx.preview()->toPlainText(), fx.tab()->masked_text());
        // The value put back is plain text; the preview stays in its masked state.
        QCOMPARE(fx.pseudo(), (QStringList{u"≪仮X-001≫"_s, u"≪仮X-001≫"_s}));
        QVERIFY(fx.detected().isEmpty());
        QCOMPARE(fx.status(), status);
        QCOMPARE(fx.app->engine().get_mapping(), mapping);
    }

    void demaskingEveryPlace()
    {
        Corrections fx;
        QVERIFY(fx.show());
        fx.openText(u"山田と¥100と山田と山田"_s);
        fx.typeFreeWord(u"山田"_s);
        fx.click(u"maskButton"_s);
        const QString status = fx.status();
        // The click is on the third token, and the second entry replaces all three, including
        // those before the click. The token for ¥100 stays because it stands for another value.
        fx.choose(u"≪仮X-001≫"_s, 1, 2);
        QCOMPARE(fx.tab()->masked_text(), u"山田と≪仮$-001≫と山田と山田"_s);
        QCOMPARE(fx.preview()->toPlainText(), fx.tab()->masked_text());
        QCOMPARE(fx.pseudo(), QStringList{u"≪仮$-001≫"_s});
        QCOMPARE(fx.status(), status);
        QCOMPARE(fx.app->engine().get_mapping().value(u"山田"_s), u"≪仮X-001≫"_s);
        // Once no token is left the preview stays without highlights and offers nothing.
        fx.choose(u"≪仮$-001≫"_s, 1);
        QVERIFY(fx.pseudo().isEmpty());
        QVERIFY(fx.detected().isEmpty());
        select(fx.preview(), 0, 2);
        QVERIFY(!fx.rightClickOn(u"と"_s));
    }

    void aTokenTheMappingDoesNotKnowStandsForItself()
    {
        Corrections fx;
        // ≪仮Z-9≫ is already in the document before masking, so the mapping has no value for it and
        // the menu names the token itself.
        fx.openText(u"見本 ≪仮Z-9≫ です"_s);
        fx.click(u"maskButton"_s);
        QCOMPARE(entries(fx.rightClickOn(u"Z-9"_s)),
                 (QStringList{u"個別解除：この箇所のみ元に戻す"_s, u"一括解除：「≪仮Z-9≫」をすべて元に戻す"_s}));
        // Putting back the token's own text changes nothing, which is why it can be found and
        // clicked again for the second entry.
        fx.choose(u"Z-9"_s, 0);
        fx.choose(u"Z-9"_s, 1);
        QCOMPARE(fx.tab()->masked_text(), u"見本 ≪仮Z-9≫ です"_s);
        QCOMPARE(fx.pseudo(), QStringList{u"≪仮Z-9≫"_s});
    }

    void aSelectionBecomesAFreeWord()
    {
        Corrections fx;
        fx.openText(sample);
        select(fx.preview(), int(sample.indexOf(u"北斗"_s)), 2);
        fx.choose(u"連絡"_s, 0);
        QCOMPARE(fx.tab()->free_rows().size(), 2);
        QCOMPARE(fx.tab()->free_rows()[1].entry->text(), u"北斗"_s);
        QVERIFY(fx.detected().contains(u"北斗"_s));

        // A word that a row holds already (blanks aside) gets no second row.
        fx.tab()->free_rows()[1].entry->setText(u" 北斗 "_s);
        select(fx.preview(), int(sample.indexOf(u"北斗"_s)), 2);
        // Excluding compares the row's text without its blanks, so the row just changed to " 北斗 "
        // goes and one is left. The row added next brings the count back to 2, and choosing the
        // entry must leave it there instead of making 3.
        fx.tab()->exclude_word(u"北斗"_s);
        QCOMPARE(fx.tab()->free_rows().size(), 1);
        fx.tab()->add_free_row(u" 北斗 "_s);
        fx.choose(u"連絡"_s, 0);
        QCOMPARE(fx.tab()->free_rows().size(), 2);
        // It is no longer excluded, so it shows again.
        QVERIFY(fx.tab()->word_excludes().isEmpty());
        QVERIFY(fx.detected().contains(u"北斗"_s));
    }

    void labelsAreCutAfterFifteenCharacters_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("label");
        QTest::newRow("15 characters") << u"あいうえおかきくけこさしすせそ"_s << u"あいうえおかきくけこさしすせそ"_s;
        QTest::newRow("16 characters") << u"あいうえおかきくけこさしすせそた"_s
                                       << u"あいうえおかきくけこさしすせそ…"_s;
        // Characters above U+FFFF count once.
        QTest::newRow("15 characters above U+FFFF")
            << QString(u"𠮷"_s).repeated(15) << QString(u"𠮷"_s).repeated(15);
        QTest::newRow("16 characters above U+FFFF")
            << QString(u"𠮷"_s).repeated(16) << QString(u"𠮷"_s).repeated(15) + u"…"_s;
        // "&" is shown as it is, not taken for the mark of a shortcut key.
        QTest::newRow("ampersand") << u"AT&T株式会社"_s << u"AT&T株式会社"_s;
        // The action text has to hold A&&&&B&&C for this, since each "&" is doubled; entries()
        // folds it back to A&&B&C.
        QTest::newRow("two ampersands") << u"A&&B&C"_s << u"A&&B&C"_s;
    }
    void labelsAreCutAfterFifteenCharacters()
    {
        QFETCH(QString, word);
        QFETCH(QString, label);
        Corrections fx;
        fx.openText(u"前 "_s + word + u" 後"_s);
        fx.tab()->add_free_row(word);
        fx.tab()->apply_highlights();
        QCOMPARE(entries(fx.rightClickOn(word)), QStringList{u"一括解除：「"_s + label + u"」をすべて除外"_s});
        fx.click(u"maskButton"_s);
        QCOMPARE(entries(fx.rightClickOn(u"≪仮"_s)).value(1), u"一括解除：「"_s + label + u"」をすべて元に戻す"_s);
        fx.click(u"resetButton"_s);
        fx.tab()->rm_free(fx.tab()->free_rows().last().frame);
        // 前 and the blank take positions 0 and 1, so the word starts at 2. Its size() is in UTF-16
        // units, as cursor positions are.
        select(fx.preview(), 2, int(word.size()));
        QCOMPARE(entries(fx.rightClickOn(u"前"_s)), QStringList{u"一括候補：「"_s + label + u"」をすべて仮名化"_s});
    }
};

QTEST_MAIN(TestMaskTabCorrections)
#include "test_mask_tab_corrections.moc"
