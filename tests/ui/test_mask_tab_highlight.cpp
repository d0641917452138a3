// The masking preview's highlighting, its scroll map and the arrows beside it.
#include "mask_fixture.h"
#include "pane_helpers.h"

#include "ui/scroll_map.h"
#include "ui/theme.h"

#include <QApplication>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextBlock>

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

const QString contract = u"window/contract.txt"_s;

// A text of count lines; the lines listed hold the word 目印, the others plain filler.
QString linesMarkedAt(int count, const QList<int> &marked)
{
    // join() puts no newline after the last line, so the document has exactly count blocks.
    // linesMarkedAt(3, {2}) gives 行1, 行2 目印 and 行3.
    QStringList lines;
    for (int line = 1; line <= count; ++line)
        lines << (marked.contains(line) ? u"行%1 目印"_s.arg(line) : u"行%1"_s.arg(line));
    return lines.join(u'\n');
}

// Whether logical line (from 1) of the preview is at least partly in view.
bool lineInView(TextPane *pane, int line)
{
    // Blocks count from 0, hence the line - 1. The rectangle is that of the caret at the block's
    // start in viewport coordinates, so a line above the view has a negative bottom; of a wrapped
    // line only the first row is looked at.
    const QTextBlock block = pane->document()->findBlockByNumber(line - 1);
    const QRect rect = pane->cursorRect(QTextCursor(block));
    return rect.bottom() >= 0 && rect.top() < pane->viewport()->height();
}

} // namespace

// The tests follow one path: the text, the pattern switches, ticked candidates and free words go
// into a highlighting pass, which yields detected_ranges() before masking and pseudo_ranges()
// after it. The painted stretches, the marks on the scroll map and the stops of the arrows follow
// from these. Painting covers only what is in view and the map is redrawn later, so several checks
// on them have to wait.
class TestMaskTabHighlight : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        applyTheme(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    void patternsFollowTheirSwitches_data()
    {
        // The four switches stand for amounts, phone numbers, e-mail and postal addresses, in the
        // order of boxes in the test itself. The expected texts come in document order, so 150万円
        // and ¥20,000 are apart although one switch finds both.
        QTest::addColumn<QList<bool>>("switches");
        QTest::addColumn<QStringList>("highlighted");
        QTest::newRow("as the window starts: amounts, phone numbers, e-mail addresses")
            << QList<bool>{true, true, true, false}
            << QStringList{u"150万円"_s, u"03-1234-5678"_s, u"taro.yamada@example.co.jp"_s, u"¥20,000"_s};
        QTest::newRow("all off") << QList<bool>{false, false, false, false} << QStringList();
        QTest::newRow("amounts") << QList<bool>{true, false, false, false}
                                 << QStringList{u"150万円"_s, u"¥20,000"_s};
        QTest::newRow("phone numbers") << QList<bool>{false, true, false, false} << QStringList{u"03-1234-5678"_s};
        QTest::newRow("e-mail addresses") << QList<bool>{false, false, true, false}
                                          << QStringList{u"taro.yamada@example.co.jp"_s};
        QTest::newRow("postal addresses") << QList<bool>{false, false, false, true}
                                          << QStringList{u"東京都千代田区丸の内1-1-1"_s};
    }
    void patternsFollowTheirSwitches()
    {
        QFETCH(QList<bool>, switches);
        QFETCH(QStringList, highlighted);
        MaskFixture fx;
        QVERIFY(fx.show());
        fx.open(MaskFixture::fixture(contract));
        // The user's clicks: each one recomputes the highlighting at once.
        const QList<QCheckBox *> boxes{fx.tab()->opt_money(), fx.tab()->opt_phone(), fx.tab()->opt_email(),
                                       fx.tab()->opt_address()};
        for (int i = 0; i < boxes.size(); ++i) {
            if (boxes[i]->isChecked() != switches[i])
                fx.toggle(boxes[i]);
        }
        QCOMPARE(fx.detected(), highlighted);
    }

    void tickedNamesAndFreeWordsAreHighlighted()
    {
        MaskFixture fx;
        QVERIFY(fx.show());
        fx.setPatterns(false, false, false, false);
        fx.open(MaskFixture::fixture(contract));
        fx.tab()->name_cands()->set_candidates({u"山田太郎"_s, u"佐藤花子"_s});
        // Filled from code, the lists show at the next pass; a tick or an untick is a pass of its own.
        QVERIFY(fx.detected().isEmpty());
        // Candidates start ticked, so this click unticks 佐藤花子. Its pass is also the first to take
        // in 山田太郎, which is still ticked.
        clickCandidate(fx.tab()->name_cands(), 1);
        QCOMPARE(fx.detected(), (QStringList{u"山田太郎"_s, u"山田太郎"_s}));
        fx.typeFreeWord(u"北斗"_s);
        QCOMPARE(fx.detected(), (QStringList{u"北斗"_s, u"山田太郎"_s, u"山田太郎"_s}));

        // The same word as a candidate and a free word shows once.
        fx.tab()->add_free_row(u"山田太郎"_s);
        fx.tab()->apply_highlights();
        QCOMPARE(fx.detected(), (QStringList{u"北斗"_s, u"山田太郎"_s, u"山田太郎"_s}));
        // 山田太郎 is now unticked, but its free row still holds it. Only when that row goes as well
        // does the highlight vanish, and rm_free() runs the pass for this itself.
        clickCandidate(fx.tab()->name_cands(), 0);
        QCOMPARE(fx.detected(), (QStringList{u"北斗"_s, u"山田太郎"_s, u"山田太郎"_s}));
        fx.tab()->rm_free(fx.tab()->free_rows()[1].frame);
        QCOMPARE(fx.detected(), QStringList{u"北斗"_s});
    }

    void excludedWordsAreLeftOutByTheirExactText()
    {
        MaskFixture fx;
        fx.setPatterns(false, true, false, false);
        fx.openText(u"山田 山田太郎 03-1234-5678 山田"_s);
        fx.tab()->add_free_row(u"山田"_s);
        fx.tab()->add_free_row(u"山田太郎"_s);
        fx.tab()->exclude_word(u"山田"_s);
        // Only stretches whose whole text is 山田 go; 山田太郎 keeps its first two characters.
        QCOMPARE(fx.detected(), (QStringList{u"山田太郎"_s, u"03-1234-5678"_s}));
        fx.tab()->exclude_word(u"03-1234-5678"_s);
        QCOMPARE(fx.detected(), QStringList{u"山田太郎"_s});
    }

    void differentWordsMayOverlap()
    {
        MaskFixture fx;
        fx.openText(u"山田太郎様と山田花子様"_s);
        // 山田太郎 covers 0 to 4, 太郎様 2 to 5, 山田 0 to 2 and 6 to 8, 山田花 6 to 9, ends not included.
        // Merged, that is 0 to 5 and 6 to 9.
        for (const QString &word : {u"山田太郎"_s, u"太郎様"_s, u"山田"_s, u"山田花"_s})
            fx.tab()->add_free_row(word);
        fx.tab()->apply_highlights();
        QCOMPARE(fx.detected(), (QStringList{u"山田太郎様"_s, u"山田花"_s}));
        // Each word is looked for on its own: taking out one leaves the others' stretches.
        fx.tab()->exclude_word(u"山田太郎"_s);
        // 山田 (0 to 2) and 太郎様 (2 to 5) still touch, so the merged stretch is the same as before.
        // Once 山田 goes too, only 2 to 5 is left of it.
        QCOMPARE(fx.detected(), (QStringList{u"山田太郎様"_s, u"山田花"_s}));
        fx.tab()->exclude_word(u"山田"_s);
        QCOMPARE(fx.detected(), (QStringList{u"太郎様"_s, u"山田花"_s}));
    }

    void aWordsOccurrencesNeverOverlap_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<TextRange>>("ranges");
        // The search goes on after the end of a hit: in aaa the next one starts at 2 and finds
        // nothing, so the last a stays out. In aaaa the hits 0 to 2 and 2 to 4 touch and merge
        // into one range.
        QTest::newRow("aaa") << u"aaa"_s << QList<TextRange>{{0, 2}};
        QTest::newRow("aaaa") << u"aaaa"_s << QList<TextRange>{{0, 4}};
        QTest::newRow("apart") << u"aa-aa"_s << QList<TextRange>{{0, 2}, {3, 5}};
    }
    void aWordsOccurrencesNeverOverlap()
    {
        QFETCH(QString, text);
        QFETCH(QList<TextRange>, ranges);
        MaskFixture fx;
        fx.openText(text);
        fx.typeFreeWord(u"aa"_s);
        QCOMPARE(fx.tab()->detected_ranges(), ranges);
    }

    void positionsCountCharactersAboveFFFFAsTwoUnits()
    {
        MaskFixture fx;
        QVERIFY(fx.show());
        fx.setPatterns(true, false, false, false);
        fx.openText(u"😀¥100\n𠮷田一郎様と田一郎\n"_s);
        fx.tab()->add_free_row(u"𠮷田"_s);
        fx.tab()->apply_highlights();
        QCOMPARE(fx.detected(), (QStringList{u"¥100"_s, u"𠮷田"_s}));
        // 😀 takes units 0 and 1, so ¥100 runs from 2 to 6. The newline is 6, 𠮷 takes 7 and 8 and 田
        // is 9, which gives 7 to 10. The later 田一郎 lacks the 𠮷 and does not match.
        QCOMPARE(fx.tab()->detected_ranges(), (QList<TextRange>{{2, 6}, {7, 10}}));
        // What the user sees: the painted stretches hold exactly these characters.
        QStringList painted;
        for (const QTextEdit::ExtraSelection &selection : fx.preview()->extraSelections())
            painted << selection.cursor.selectedText();
        QCOMPARE(painted, (QStringList{u"¥100"_s, u"𠮷田"_s}));
    }

    void otherParagraphBreaksKeepPositionsRight_data()
    {
        QTest::addColumn<QString>("text");
        // In the raw text 山田 starts at 6, but the document makes one paragraph break of the two
        // characters, so there it starts at 5. Ranges counted on the raw text would drift by one
        // more unit with each break.
        QTest::newRow("carriage return and line feed") << u"¥100\r\n山田\r\n¥200"_s;
        QTest::newRow("carriage return alone") << u"¥100\r山田\r¥200"_s;
        QTest::newRow("paragraph separator") << u"¥100\u2029山田\u2029¥200"_s;
    }
    void otherParagraphBreaksKeepPositionsRight()
    {
        QFETCH(QString, text);
        MaskFixture fx;
        fx.setPatterns(true, false, false, false);
        writeFile(fx.path(u"breaks.docx.txt"_s), text.toUtf8());
        fx.open(fx.path(u"breaks.docx.txt"_s));
        fx.tab()->name_cands()->set_candidates({u"山田"_s});
        fx.tab()->apply_highlights();
        QCOMPARE(fx.detected(), (QStringList{u"¥100"_s, u"山田"_s, u"¥200"_s}));
        // Opening the file again does not carry over the candidate set from code, so 山田 is no
        // longer highlighted.
        fx.open(fx.path(u"breaks.docx.txt"_s));
        QCOMPARE(fx.detected(), (QStringList{u"¥100"_s, u"¥200"_s}));
    }

    void aLoneSurrogateStopsNoPattern()
    {
        MaskFixture fx;
        fx.setPatterns(true, false, false, false);
        fx.openText(u"見本"_s);
        // The text is handed over as a QString because UTF-8 cannot hold a lone surrogate. Such a
        // half pair is malformed UTF-16, which a regular expression match can reject for the whole
        // text, so values on both sides of it are checked.
        const QString text = u"¥100 "_s + QChar(0xD800) + u" ¥200 ≪仮$-001≫"_s;
        fx.tab()->set_preview(text);
        QCOMPARE(fx.detected(), (QStringList{u"¥100"_s, u"¥200"_s}));
        fx.click(u"maskButton"_s);
        fx.tab()->set_preview(text);
        QCOMPARE(fx.pseudo(), QStringList{u"≪仮$-001≫"_s});
    }

    void afterMaskingOnlyTokensAreHighlighted()
    {
        MaskFixture fx;
        fx.openText(u"¥100 と ≪仮Z-9≫ と ≪仮 の\n続き≫ 山田"_s);
        fx.typeFreeWord(u"山田"_s);
        QCOMPARE(fx.detected(), (QStringList{u"¥100"_s, u"山田"_s}));
        fx.click(u"maskButton"_s);
        QVERIFY(fx.detected().isEmpty());
        // A token-shaped text of the document and an unclosed mark running to a later "≫" count too.
        QCOMPARE(fx.pseudo(), (QStringList{u"≪仮$-001≫"_s, u"≪仮Z-9≫"_s, u"≪仮 の\n続き≫"_s, u"≪仮X-001≫"_s}));
        // Switches, candidates and free words play no part after masking.
        fx.tab()->add_free_row(u"と"_s);
        // と stands twice in the text as a word of its own, so a pass that still looked at free
        // words would add ranges here.
        fx.tab()->apply_highlights();
        QCOMPARE(fx.pseudo().size(), 4);
        QVERIFY(fx.detected().isEmpty());

        fx.click(u"resetButton"_s);
        QVERIFY(fx.pseudo().isEmpty());
        QCOMPARE(fx.detected().first(), u"¥100"_s);
    }

    void highlightsArePaintedInTheirColours()
    {
        MaskFixture fx;
        QVERIFY(fx.show());
        fx.openText(u"¥100"_s);
        QList<QTextEdit::ExtraSelection> painted = fx.preview()->extraSelections();
        QCOMPARE(painted.size(), 1);
        QCOMPARE(painted[0].format.background().color(), QColor(u"#FFE082"_s));
        QCOMPARE(painted[0].format.foreground().color(), QColor(u"#4E342E"_s));
        fx.click(u"maskButton"_s);
        painted = fx.preview()->extraSelections();
        QCOMPARE(painted.size(), 1);
        QCOMPARE(painted[0].cursor.selectedText(), u"≪仮$-001≫"_s);
        QCOMPARE(painted[0].format.background().color(), QColor(u"#B3E5FC"_s));
        QCOMPARE(painted[0].format.foreground().color(), QColor(u"#0D47A1"_s));
    }

    void highlightsFarDownArePaintedWhenTheyComeIntoView()
    {
        MaskFixture fx;
        QVERIFY(fx.show());
        fx.openText(linesMarkedAt(400, {1, 399}));
        fx.typeFreeWord(u"目印"_s);
        QCOMPARE(fx.tab()->detected_ranges().size(), 2);
        auto paintedLines = [&] {
            QList<int> lines;
            for (const QTextEdit::ExtraSelection &selection : fx.preview()->extraSelections())
                lines << selection.cursor.block().blockNumber() + 1;
            return lines;
        };
        QCOMPARE(paintedLines(), QList<int>{1});
        fx.preview()->verticalScrollBar()->setValue(fx.preview()->verticalScrollBar()->maximum());
        QCOMPARE(paintedLines(), QList<int>{399});
        // A narrower pane wraps the lines anew; what is in view is painted again.
        fx.app->resize(900, 600);
        QTRY_VERIFY(lineInView(fx.preview(), 399) == paintedLines().contains(399));
    }

    void scrollingRepaintsTheHighlightsInView_data() { scrollingMovesData(); }
    void scrollingRepaintsTheHighlightsInView()
    {
        // Values on every line, some lines long enough to wrap, before masking and as tokens after it.
        QFETCH(QList<int>, keys);
        QFETCH(double, dragTo);
        QFETCH(int, arrowUps);
        MaskFixture fx;
        QVERIFY(fx.show());
        QString text;
        for (int i = 0; i < 4000; ++i) {
            // The first arg() fills both %1 with i, the second fills %2. Every seventh line gets
            // 96 more characters, so lines differ in height and scroll positions cannot be worked
            // out from line numbers alone.
            text += u"行 %1 は ¥%1 です。%2\n"_s.arg(i).arg(i % 7 == 0 ? u"長い説明の続き、"_s.repeated(12)
                                                                    : QString());
        }
        fx.openText(text);
        QCOMPARE(fx.tab()->detected_ranges().size(), 4000);
        for (const bool masked : {false, true}) {
            if (masked) {
                fx.click(u"maskButton"_s);
                QCOMPARE(fx.tab()->pseudo_ranges().size(), 4000);
            }
            fx.preview()->verticalScrollBar()->setValue(0);
            scrollAsAUserDoes(*fx.preview(), keys, dragTo, arrowUps, fx.find<QPushButton>(u"navUpButton"_s));
            const QList<TextRange> ranges = masked ? fx.tab()->pseudo_ranges() : fx.tab()->detected_ranges();
            QTRY_COMPARE(unpaintedInView(*fx.preview(), ranges), QList<TextRange>());
            // The empty list above would also come from a view without any range in it, so
            // something must be painted as well.
            QVERIFY(!fx.preview()->extraSelections().isEmpty());
        }
    }

    void scrollMapMarksFollowTheLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("mask");
        QTest::addColumn<int>("height");
        QTest::addColumn<QList<int>>("tops");
        QTest::addColumn<QList<int>>("bottoms");

        QTest::newRow("line 1 of 100") << linesMarkedAt(100, {1}) << false << 400 << QList<int>{0} << QList<int>{4};
        QTest::newRow("line 100 of 100") << linesMarkedAt(100, {100}) << false << 400 << QList<int>{396}
                                         << QList<int>{400};
        // An unclosed token mark on line 10 that closes on line 12 is one range.
        QString spanning = linesMarkedAt(100, {});
        // The newline in the search text matters: 行10 alone would also match the start of 行100,
        // the last line, which has no newline after it. The row sets mask to true because token
        // marks count only after masking.
        spanning.replace(u"行10\n"_s, u"行10 ≪仮\n"_s).replace(u"行12\n"_s, u"行12≫\n"_s);
        QTest::newRow("lines 10 to 12 of 100") << spanning << true << 400 << QList<int>{36} << QList<int>{48};
        QTest::newRow("one line") << u"目印"_s << false << 90 << QList<int>{0} << QList<int>{90};
        // 7 / 10 × 90 is 62.99999999999999.
        QTest::newRow("line 8 of 10") << linesMarkedAt(10, {8}) << false << 90 << QList<int>{62} << QList<int>{72};
        QTest::newRow("neighbouring lines overlap, each at least 3 pixels")
            << linesMarkedAt(1000, {500, 501}) << false << 400 << QList<int>{199, 200} << QList<int>{202, 203};
    }
    void scrollMapMarksFollowTheLines()
    {
        QFETCH(QString, text);
        QFETCH(bool, mask);
        QFETCH(int, height);
        QFETCH(QList<int>, tops);
        QFETCH(QList<int>, bottoms);
        MaskFixture fx;
        QVERIFY(fx.show());
        ScrollMap *map = fx.tab()->scroll_map();
        map->setFixedHeight(height);
        QTRY_COMPARE(map->height(), height);
        fx.openText(text);
        fx.typeFreeWord(u"目印"_s);
        if (mask)
            fx.click(u"maskButton"_s);
        // The map is redrawn 50 ms after the pass.
        QTRY_COMPARE(map->marks().size(), tops.size());
        const QColor colour = mask ? QColor(u"#1E88E5"_s) : QColor(u"#FFB300"_s);
        for (qsizetype i = 0; i < tops.size(); ++i) {
            const QRect rect = map->markRect(map->marks()[i]);
            QCOMPARE(map->marks()[i].colour, colour);
            QCOMPARE(rect.top(), tops[i]);
            QCOMPARE(rect.top() + rect.height(), bottoms[i]);
            QCOMPARE(rect.left(), 2);
            QCOMPARE(rect.left() + rect.width(), map->width() - 2);
        }
    }

    void scrollMapShowsOnlyTheTagInUse()
    {
        MaskFixture fx;
        QVERIFY(fx.show());
        ScrollMap *map = fx.tab()->scroll_map();
        QVERIFY(map->marks().isEmpty());
        fx.openText(u"¥100\n\n¥200"_s);
        QTRY_COMPARE(map->marks().size(), 2);
        fx.click(u"maskButton"_s);
        // There are two marks before and after masking, so waiting for their number would accept
        // the old ones; the colour tells them apart.
        QTRY_VERIFY(!map->marks().isEmpty() && map->marks()[0].colour == QColor(u"#1E88E5"_s));
        QCOMPARE(map->marks().size(), 2);
        QCOMPARE(map->marks()[1].colour, QColor(u"#1E88E5"_s));
        fx.click(u"resetButton"_s);
        QTRY_COMPARE(map->marks()[0].colour, QColor(u"#FFB300"_s));
    }

    void aClickOnTheMapScrollsThePreview()
    {
        MaskFixture fx;
        QVERIFY(fx.show());
        fx.openText(linesMarkedAt(1000, {}));
        ScrollMap *map = fx.tab()->scroll_map();
        QScrollBar *bar = fx.preview()->verticalScrollBar();
        QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(map->width() / 2, map->height() / 2));
        // The clicked share of the text lies above the top of the view.
        const int middle = fx.preview()->cursorForPosition(QPoint(0, 0)).blockNumber() + 1;
        QVERIFY2(qAbs(middle - 500) <= 2, qPrintable(QString::number(middle)));
        QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(map->width() / 2, 0));
        QCOMPARE(bar->value(), 0);
    }

    void arrowsMoveBetweenHighlightedLines()
    {
        MaskFixture fx;
        QVERIFY(fx.show());
        fx.openText(linesMarkedAt(100, {5, 40, 90}));
        fx.typeFreeWord(u"目印"_s);
        TextPane *pane = fx.preview();
        // The line number, from 1, at half the height of the view, where the arrows put their
        // target when the text reaches far enough.
        auto middleLine = [&] { return pane->cursorForPosition(QPoint(0, pane->viewport()->height() / 2)).blockNumber() + 1; };

        fx.click(u"navDownButton"_s);
        QCOMPARE(middleLine(), 40);
        fx.click(u"navDownButton"_s);
        // Line 90 cannot reach the middle of the view: the view stops at the end of the text.
        QVERIFY(lineInView(pane, 90));
        QVERIFY(middleLine() < 90);
        // The next press goes on to the first highlighted line instead of choosing 90 again.
        fx.click(u"navDownButton"_s);
        QVERIFY(lineInView(pane, 5));
        QVERIFY(!lineInView(pane, 90));
        // And upwards from the top wraps to the last.
        fx.click(u"navUpButton"_s);
        QVERIFY(lineInView(pane, 90));
        fx.click(u"navUpButton"_s);
        QCOMPARE(middleLine(), 40);
        fx.click(u"navUpButton"_s);
        QVERIFY(lineInView(pane, 5));
    }

    void arrowsAlsoGoOverTokens()
    {
        MaskFixture fx;
        QVERIFY(fx.show());
        fx.openText(linesMarkedAt(100, {60}));
        fx.typeFreeWord(u"目印"_s);
        fx.click(u"maskButton"_s);
        TextPane *pane = fx.preview();
        // Without this the check below could pass with no movement.
        QVERIFY(!lineInView(pane, 60));
        fx.click(u"navDownButton"_s);
        QCOMPARE(pane->cursorForPosition(QPoint(0, pane->viewport()->height() / 2)).blockNumber() + 1, 60);
    }

    void arrowsWithoutHighlightsDoNothing()
    {
        MaskFixture fx;
        QVERIFY(fx.show());
        fx.setPatterns(false, false, false, false);
        fx.openText(linesMarkedAt(100, {50}));
        fx.click(u"navDownButton"_s);
        fx.click(u"navUpButton"_s);
        QCOMPARE(fx.preview()->verticalScrollBar()->value(), 0);
        QVERIFY(fx.dialogs->messages.isEmpty());
    }
};

QTEST_MAIN(TestMaskTabHighlight)
#include "test_mask_tab_highlight.moc"
