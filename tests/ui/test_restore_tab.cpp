/*
 * Tests the text side of the restore tab: the key bar, the input and output panes, their
 * highlights and map columns, and the copy, save and load buttons. A fixture starts the window
 * with prepared key files; the tests then type, click and scroll as a user would and read the
 * panes, the status line and the recorded dialogs. Output text and status are checked right after
 * a click, while highlights and map marks are mostly awaited with QTRY_COMPARE, since they are
 * redrawn later from the event loop. Ranges are offsets into the pane's text in UTF-16 units,
 * which is why several samples contain characters beyond the BMP.
 */
#include "pane_helpers.h"
#include "restore_fixture.h"
#include "engine/engine.h"
#include "ui/highlight_navigation.h"
#include "ui/map_column.h"
#include "ui/scroll_map.h"
#include "ui/text_pane.h"
#include "ui/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTest>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

// The token comes first and the value second, as in a key file. The third value begins with a
// character that takes two UTF-16 units, so every range after it is wrong if characters are
// counted instead of units.
const KeyPairs mainKey{
    {u"≪仮X-001≫"_s, u"山田太郎"_s},
    {u"≪仮T-001≫"_s, u"03-1234-5678"_s},
    {u"≪仮X-002≫"_s, u"😀絵文字"_s},
};

// Does not use QTextDocument::toPlainText(), which turns no-break spaces into plain ones; the row
// about the no-break space could not be checked that way.
QString paneText(const TextPane *pane)
{
    return document_text(*pane->document());
}

// The texts that ranges cover in text.
QStringList rangeTexts(const QString &text, const QList<TextRange> &ranges)
{
    // A range includes its start and excludes its end. In "a ≪仮X-001≫" the range 2 to 10 covers
    // the eight units of the token.
    QStringList texts;
    for (const TextRange &range : ranges)
        texts << text.mid(range.start, range.end - range.start);
    return texts;
}

// Searches only below parent. Both map columns have buttons named navUpButton and navDownButton,
// so for those the column has to be passed and not the page.
QPushButton *button(QWidget *parent, const QString &name)
{
    return parent->findChild<QPushButton *>(name);
}

// Puts text into the input pane and presses "復号実行 →".
void restoreText(RestoreFixture &fx, const QString &text)
{
    // setPlainText() replaces whatever was in the input, so calls do not add up. The restore
    // itself has finished when the click returns; the marks on the maps may still be on their way.
    fx.page()->dec_input()->setPlainText(text);
    QTest::mouseClick(button(fx.page(), u"decryptButton"_s), Qt::LeftButton);
}

// The window with the main key as its only key file.
std::unique_ptr<RestoreFixture> withMainKey()
{
    // The key is written before start(), so the window finds and selects it without a refresh. The
    // caller owns the fixture and can overwrite the same key file later.
    auto fx = std::make_unique<RestoreFixture>();
    writeKey(fx->keyPath(u"main_key.csv"_s), mainKey);
    fx->start();
    return fx;
}

} // namespace

// Slots ending in _data supply the rows for the slot of the same name, which runs once for each
// row with a new window.
class TestRestoreTab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Both settings apply to the whole process, so they are made once before any window
        // exists. The cast succeeds because QTEST_MAIN creates a QApplication when widgets are in
        // use.
        QStandardPaths::setTestModeEnabled(true);
        // The real look: the style sheet changes the heights that the panes must line up.
        applyTheme(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    void buildsBarSubTabsAndPanes()
    {
        RestoreFixture fx;
        fx.start();
        QComboBox *combo = fx.bar()->dec_key_combo();
        QVERIFY(!combo->isEditable());
        QCOMPARE(combo->minimumContentsLength(), 42);
        // Called without a name, findChild() returns the first label it meets, so this holds while
        // the caption is the first label of the bar.
        QCOMPARE(fx.bar()->findChild<QLabel *>()->text(), u"キーファイル："_s);
        QCOMPARE(button(fx.bar(), u"refreshKeysButton"_s)->text(), u"更新"_s);
        QCOMPARE(button(fx.bar(), u"browseKeyButton"_s)->text(), u"参照..."_s);

        QTabWidget *sub = fx.tab()->sub_tabs();
        QCOMPARE(sub->count(), 2);
        QCOMPARE(sub->tabText(0), u"  テキスト貼り付け（メイン）  "_s);
        QCOMPARE(sub->tabText(1), u"  ファイル復号（おまけ）  "_s);
        QCOMPARE(sub->currentWidget(), fx.page());

        QCOMPARE(fx.page()->findChild<QGroupBox *>(u"inputFrame"_s)->title(), u"AIの回答を貼り付け"_s);
        QCOMPARE(fx.page()->findChild<QGroupBox *>(u"outputFrame"_s)->title(), u"復号後のテキスト"_s);
        QCOMPARE(button(fx.page(), u"loadTextButton"_s)->text(), u"ファイルから読み込む"_s);
        // The action row, left to right, then the status line.
        QList<QPushButton *> actions{button(fx.page(), u"decryptButton"_s), button(fx.page(), u"copyButton"_s),
                                     button(fx.page(), u"saveDecButton"_s)};
        QCOMPARE(actions[0]->text(), u"復号実行 →"_s);
        QCOMPARE(actions[1]->text(), u"コピー"_s);
        QCOMPARE(actions[2]->text(), u"テキストで保存"_s);
        // Positions mean something only after the layout has run. That takes a shown window with
        // this tab in front, since a page behind another tab is not laid out.
        fx.app->show();
        fx.app->notebook()->setCurrentWidget(fx.tab());
        QVERIFY(QTest::qWaitForWindowExposed(fx.app.get()));
        // x() is relative to the parent widget, so these comparisons say something only while the
        // buttons and the status label share one parent.
        QVERIFY(actions[0]->x() < actions[1]->x() && actions[1]->x() < actions[2]->x());
        QVERIFY(actions[2]->x() < fx.page()->dec_status()->x());
        QVERIFY(fx.page()->dec_status()->text().isEmpty());
    }

    void panesStartLevelAtEverySize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("as it opens") << QSize(1100, 720);
        QTest::newRow("smallest") << QSize(900, 600);
    }
    void panesStartLevelAtEverySize()
    {
        QFETCH(QSize, size);
        RestoreFixture fx;
        fx.start();
        fx.app->resize(size);
        QVERIFY(fx.show());
        RestoreTextPage *page = fx.page();
        // Maps each top edge into window coordinates, because the two panes sit in different
        // frames and their own y() values cannot be compared.
        const auto top = [&](QWidget *w) { return w->mapTo(fx.app.get(), QPoint(0, 0)).y(); };
        // Retried until the layout has settled after the resize and the show. The comparisons
        // after it rely on that and are made once.
        QTRY_COMPARE(top(page->dec_output()), top(page->dec_input()));
        QCOMPARE(top(page->dec_out_column()), top(page->dec_in_column()));
        QCOMPARE(page->dec_output()->height(), page->dec_input()->height());
        // The map columns stand at the right edge of their panes.
        QVERIFY(page->dec_in_column()->x() > page->dec_input()->x() + page->dec_input()->width() - 1);
    }

    void keysListNewestFirstAndEveryRefreshSelectsTheNewest()
    {
        RestoreFixture fx;
        // The last argument is an age: the larger it is, the older the file. The names are in a
        // different order from the ages, so a list sorted by name would fail.
        writeKey(fx.keyPath(u"a_key.csv"_s), mainKey, 3000);
        writeKey(fx.keyPath(u"c_key.csv"_s), mainKey, 1000);
        writeKey(fx.keyPath(u"b_key.csv"_s), mainKey, 2000);
        // Neither this file nor the one in the subfolder may be listed: one does not end in
        // _key.csv, the other is not directly in the key folder. Both are written without an age,
        // as the newest key below is, so they would come first if they were taken up.
        writeKey(fx.keyPath(u"notes.csv"_s), mainKey);
        QDir(fx.keyDir).mkdir(u"old"_s);
        writeKey(fx.keyPath(u"old/z_key.csv"_s), mainKey);
        fx.start();
        RestoreKeyBar *bar = fx.bar();
        const QStringList listed{u"c_key.csv"_s, u"b_key.csv"_s, u"a_key.csv"_s};
        QCOMPARE(bar->key_names(), listed);
        QCOMPARE(bar->dec_key_var(), u"c_key.csv"_s);
        QCOMPARE(bar->dec_key_combo()->currentText(), u"c_key.csv"_s);

        // The user's choice lasts until the next refresh, from "更新" or from coming back to the tab.
        bar->dec_key_combo()->setCurrentIndex(2);
        QCOMPARE(bar->dec_key_var(), u"a_key.csv"_s);
        // dec_key_var() gives the bare file name, get_key() the full path of the file that the
        // name stands for.
        QCOMPARE(bar->get_key(), fx.keyPath(u"a_key.csv"_s));
        QTest::mouseClick(button(bar, u"refreshKeysButton"_s), Qt::LeftButton);
        QCOMPARE(bar->dec_key_var(), u"c_key.csv"_s);

        bar->dec_key_combo()->setCurrentIndex(1);
        // The new key appears while the tab is open. Leaving the tab does not relist the folder;
        // coming back does, and it replaces the choice of b_key.csv by the newest key.
        writeKey(fx.keyPath(u"d_key.csv"_s), mainKey);
        fx.app->notebook()->setCurrentIndex(2);
        QCOMPARE(bar->key_names(), listed);
        fx.app->notebook()->setCurrentWidget(fx.tab());
        QCOMPARE(bar->key_names(), QStringList{u"d_key.csv"_s} + listed);
        QCOMPARE(bar->dec_key_var(), u"d_key.csv"_s);
        QVERIFY(fx.dialogs->messages.isEmpty());
    }

    void longKeyNamesKeepTheirEnd()
    {
        RestoreFixture fx;
        const QString name = u"見積書_株式会社ABC商事_2024年度_第3四半期_最終版_20240517_093512_key.csv"_s;
        writeKey(fx.keyPath(name), mainKey);
        fx.start();
        fx.app->show();
        QVERIFY(QTest::qWaitForWindowExposed(fx.app.get()));
        KeyNameCombo *combo = fx.bar()->dec_key_combo();
        // Four fifths of the width of the text alone cannot hold the name, and the frame and the
        // arrow take some more. Measuring with the widget's own font keeps this true whatever font
        // is installed.
        combo->resize(combo->fontMetrics().horizontalAdvance(name) * 4 / 5, combo->height());
        const QString shown = combo->shown_text();
        // Cut in the middle: the start and the date and time at the end stay.
        QVERIFY2(shown.startsWith(u"見積書"_s) && shown.endsWith(u"_093512_key.csv"_s) && shown.contains(u"…"_s),
                 qPrintable(shown));
        // The open list has to cut names in the same place, or keys that differ only in their date
        // and time would look alike there.
        QCOMPARE(combo->view()->textElideMode(), Qt::ElideMiddle);
        // A name that fits is shown whole.
        combo->resize(combo->fontMetrics().horizontalAdvance(name) + 80, combo->height());
        QCOMPARE(combo->shown_text(), name);
    }

    void browsedKeyStaysUsableUntilAnotherIsBrowsed()
    {
        RestoreFixture fx;
        writeKey(fx.keyPath(u"b_key.csv"_s), mainKey, 2000);
        writeKey(fx.keyPath(u"c_key.csv"_s), mainKey, 1000);
        QDir(fx.dir.path()).mkdir(u"elsewhere"_s);
        const QString other = fx.path(u"elsewhere/x_key.csv"_s);
        // Has the same file name as a key in the key folder. The list shows names only, so it must
        // be clear which of the two files b_key.csv stands for.
        const QString sameName = fx.path(u"elsewhere/b_key.csv"_s);
        writeKey(other, mainKey);
        writeKey(sameName, mainKey);
        fx.start();
        RestoreKeyBar *bar = fx.bar();
        QPushButton *browse = button(bar, u"browseKeyButton"_s);

        fx.dialogs->answers << other;
        QTest::mouseClick(browse, Qt::LeftButton);
        const ScriptedDialogs::FileRequest request = fx.dialogs->requests.last();
        QCOMPARE(request.kind, u"open"_s);
        // Both sides are normalised, since the same folder can be written with different
        // separators or redundant parts.
        QCOMPARE(QDir::cleanPath(request.initial), QDir::cleanPath(fx.keyDir));
        QCOMPARE(request.types.size(), 2);
        QCOMPARE(request.types[0].label, u"CSVキーファイル"_s);
        QCOMPARE(request.types[0].patterns, QStringList{u"*_key.csv"_s});
        QCOMPARE(request.types[1].label, u"すべて"_s);
        QCOMPARE(request.types[1].patterns, QStringList{u"*.*"_s});
        // The browsed key is put in front of the folder's keys whatever its age, and is selected.
        QCOMPARE(bar->key_names(), (QStringList{u"x_key.csv"_s, u"c_key.csv"_s, u"b_key.csv"_s}));
        QCOMPARE(bar->dec_key_var(), u"x_key.csv"_s);
        QCOMPARE(bar->get_key(), other);

        // A file of a listed name takes that name's place at the head, once, also when chosen twice.
        fx.dialogs->answers << sameName << sameName;
        QTest::mouseClick(browse, Qt::LeftButton);
        QTest::mouseClick(browse, Qt::LeftButton);
        QCOMPARE(bar->key_names(), (QStringList{u"b_key.csv"_s, u"x_key.csv"_s, u"c_key.csv"_s}));
        // The list looks as if the folder's own b_key.csv were chosen; only the path shows that
        // the name now stands for the browsed file.
        QCOMPARE(bar->get_key(), sameName);

        // Cancel changes nothing.
        QTest::mouseClick(browse, Qt::LeftButton);
        // No answer is left in the queue for this third press, which counts as a cancelled dialog.
        QCOMPARE(bar->key_names(), (QStringList{u"b_key.csv"_s, u"x_key.csv"_s, u"c_key.csv"_s}));
        QCOMPARE(bar->dec_key_var(), u"b_key.csv"_s);

        // Switching tabs relists the folder; the key browsed to last stays at the head, chosen and
        // usable, standing for its own file.
        fx.app->notebook()->setCurrentIndex(0);
        fx.app->notebook()->setCurrentWidget(fx.tab());
        // x_key.csv is gone: a relisting keeps only the key browsed to last and takes everything
        // else from the folder. The folder's own b_key.csv does not appear a second time.
        QCOMPARE(bar->key_names(), (QStringList{u"b_key.csv"_s, u"c_key.csv"_s}));
        QCOMPARE(bar->dec_key_var(), u"b_key.csv"_s);
        QCOMPARE(bar->get_key(), sameName);
        QTest::mouseClick(button(bar, u"refreshKeysButton"_s), Qt::LeftButton);
        // The refresh button follows the same rule as the tab switch: as long as the browsed key
        // is the chosen one, it is not replaced by the newest.
        QCOMPARE(bar->get_key(), sameName);

        // Once another key is chosen, a relisting selects the newest again; the browsed one stays listed.
        bar->dec_key_combo()->setCurrentIndex(1);
        QCOMPARE(bar->dec_key_var(), u"c_key.csv"_s);
        QTest::mouseClick(button(bar, u"refreshKeysButton"_s), Qt::LeftButton);
        QCOMPARE(bar->key_names(), (QStringList{u"b_key.csv"_s, u"c_key.csv"_s}));
        // c_key.csv is the newest file of the folder, with an age of 1000 against 2000 for
        // b_key.csv. It is selected although the browsed key stands above it.
        QCOMPARE(bar->get_key(), fx.keyPath(u"c_key.csv"_s));
        QVERIFY(fx.dialogs->messages.isEmpty());
    }

    void browseStartsInTheParentOfAMissingKeyFolder()
    {
        // With false the fixture leaves the key folder out. The dialog then opens one level up,
        // and the missing folder counts as an empty list, not as an error.
        RestoreFixture fx(false);
        fx.start();
        QTest::mouseClick(button(fx.bar(), u"browseKeyButton"_s), Qt::LeftButton);
        QCOMPARE(QDir::cleanPath(fx.dialogs->requests.last().initial), QDir::cleanPath(fx.dir.path()));
        QVERIFY(fx.bar()->key_names().isEmpty());
    }

    void restoreWithoutUsableKeySaysWhy_data()
    {
        // The situation is a keyword that the body compares letter by letter; a misspelt one would
        // run as an ordinary empty folder.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("no key folder") << u"missing folder"_s << u"warning"_s << u"キーファイルを選択してください"_s;
        QTest::newRow("no key file") << u"empty folder"_s << u"warning"_s << u"キーファイルを選択してください"_s;
        // Having no key at all is a warning to choose one. A key that was chosen but has
        // disappeared is an error that names the file.
        QTest::newRow("key file deleted") << u"deleted"_s << u"error"_s << u"キーファイルが見つかりません：k_key.csv"_s;
        QTest::newRow("folder emptied, name still shown")
            << u"emptied and refreshed"_s << u"error"_s << u"キーファイルが見つかりません：k_key.csv"_s;
    }
    void restoreWithoutUsableKeySaysWhy()
    {
        QFETCH(QString, situation);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        RestoreFixture fx(situation != u"missing folder"_s);
        const bool withKey = situation == u"deleted"_s || situation == u"emptied and refreshed"_s;
        if (withKey)
            writeKey(fx.keyPath(u"k_key.csv"_s), mainKey);
        fx.start();
        // Removed after the start, so the bar has already listed and selected the name. The loss
        // is noticed when the restore looks for the file.
        if (withKey)
            QVERIFY(QFile::remove(fx.keyPath(u"k_key.csv"_s)));
        if (situation == u"emptied and refreshed"_s) {
            QTest::mouseClick(button(fx.bar(), u"refreshKeysButton"_s), Qt::LeftButton);
            QVERIFY(fx.bar()->key_names().isEmpty());
            // The list is empty now, but the bar keeps the last name and shows it as the
            // placeholder of the combo box. This is why the restore reports a missing file and
            // does not ask for a key.
            QCOMPARE(fx.bar()->dec_key_var(), u"k_key.csv"_s);
            QCOMPARE(fx.bar()->dec_key_combo()->placeholderText(), u"k_key.csv"_s);
        }
        // The key is examined first: with no text either, only the key message shows.
        restoreText(fx, QString());
        QCOMPARE(fx.dialogs->messages.size(), 1);
        QCOMPARE(fx.dialogs->messages[0].kind, kind);
        QCOMPARE(fx.dialogs->messages[0].title, kind == u"warning"_s ? u"警告"_s : u"エラー"_s);
        QCOMPARE(fx.dialogs->messages[0].text, text);
        // A restore that stops at the key leaves the output pane untouched.
        QVERIFY(paneText(fx.page()->dec_output()).isEmpty());
    }

    // A key file whose name is not UTF-8 (made by another program) is there: the message says its name
    // cannot be read, never that it is missing.
    void browsedKeyOfAnUnreadableNameSaysSo()
    {
#ifdef Q_OS_UNIX
        RestoreFixture fx;
        // The name is built from bytes, because a QString could not carry a lone \xE9. The escape
        // ends at the underscore, which is no hexadecimal digit, so the bytes around it stay as
        // written.
        const QByteArray raw = QFile::encodeName(fx.dir.path()) + "/caf\xE9_key.csv";
        // Uses the system call directly, since QFile would encode the name itself. O_EXCL makes
        // the call fail if the file already exists.
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            QSKIP("the file system refuses names that are not UTF-8");
        ::close(fd);
        // Runs also when a failed check leaves the function early. It is declared after the
        // fixture and so is destroyed before it, while the folder still exists.
        const auto clean = qScopeGuard([&] { ::unlink(raw.constData()); });
        fx.start();
        // Decoding replaces the unreadable byte, so the resulting string no longer leads back to
        // the file. A plain check for existence would therefore call the key missing.
        fx.dialogs->answers << QFile::decodeName(raw);
        QTest::mouseClick(button(fx.bar(), u"browseKeyButton"_s), Qt::LeftButton);
        restoreText(fx, u"≪仮N-001≫"_s);
        QCOMPARE(fx.dialogs->messages.size(), 1);
        QCOMPARE(fx.dialogs->messages[0].kind, u"error"_s);
        QVERIFY2(fx.dialogs->messages[0].text.contains(u"ファイル名を読み取れません"_s),
                 qPrintable(fx.dialogs->messages[0].text));
#else
        QSKIP("names on Windows are always readable");
#endif
    }

    void restoreTurnsTokensBackAndShowsTheRest_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("status");
        // The texts of the highlighted ranges in order. A token may be listed several times here
        // while the status counts it once.
        QTest::addColumn<QStringList>("red");
        const QString done = u"復号完了"_s;
        QTest::newRow("all known") << u"≪仮X-001≫様 ≪仮T-001≫まで"_s << u"山田太郎様 03-1234-5678まで"_s << done
                                   << QStringList{};
        QTest::newRow("known token repeated") << u"≪仮X-001≫と≪仮X-001≫\n≪仮X-001≫"_s
                                              << u"山田太郎と山田太郎\n山田太郎"_s << done << QStringList{};
        QTest::newRow("value beyond the BMP") << u"≪仮X-002≫!"_s << u"😀絵文字!"_s << done << QStringList{};
        // Three occurrences of one token give three red ranges but a count of 1, because the
        // status counts distinct tokens.
        QTest::newRow("unknown token three times")
            << u"≪仮X-009≫、≪仮X-001≫\n≪仮X-009≫\n\n≪仮X-009≫"_s << u"≪仮X-009≫、山田太郎\n≪仮X-009≫\n\n≪仮X-009≫"_s
            << u"復号完了　未変換 1 件（赤字）"_s << QStringList(3, u"≪仮X-009≫"_s);
        QTest::newRow("tokens the answer changed") << u"≪仮Y-001≫ ≪仮X-01≫"_s << u"≪仮Y-001≫ ≪仮X-01≫"_s
                                                   << u"復号完了　未変換 2 件（赤字）"_s
                                                   << QStringList{u"≪仮Y-001≫"_s, u"≪仮X-01≫"_s};
        // The emoji takes two units, so the token is nine units long and its range runs from 1 to
        // 10. Counting characters would end it at 9 and leave out the closing mark.
        QTest::newRow("unknown token beyond the BMP")
            << u"前≪仮😀-001≫後"_s << u"前≪仮😀-001≫後"_s << u"復号完了　未変換 1 件（赤字）"_s
            << QStringList{u"≪仮😀-001≫"_s};
        // A token runs from its opening to the first closing mark, with the second opening inside
        // it. The longer text and the plain token are thus two different tokens, and the count is
        // 2.
        QTest::newRow("unknown token inside a longer one")
            << u"≪仮≪仮Q≫ と ≪仮Q≫"_s << u"≪仮≪仮Q≫ と ≪仮Q≫"_s << u"復号完了　未変換 2 件（赤字）"_s
            << QStringList{u"≪仮≪仮Q≫"_s, u"≪仮Q≫"_s};
        // The ranges 0 to 6 and 6 to 12 are joined into 0 to 12, while the status still counts
        // both tokens.
        QTest::newRow("touching unknowns form one range")
            << u"≪仮Q-1≫≪仮Q-2≫"_s << u"≪仮Q-1≫≪仮Q-2≫"_s << u"復号完了　未変換 2 件（赤字）"_s
            << QStringList{u"≪仮Q-1≫≪仮Q-2≫"_s};
        // The ideographic space U+3000 counts as white space at the end of the text. At the start
        // everything stays, the empty first line included.
        QTest::newRow("trailing white space dropped, leading kept")
            << u"\n \u3000≪仮X-001≫ \t\n\u3000\n\n"_s << u"\n \u3000山田太郎"_s << done << QStringList{};
        QTest::newRow("no-break space kept") << u"≪仮X-001≫\u00A0様"_s << u"山田太郎\u00A0様"_s << done
                                             << QStringList{};
    }
    void restoreTurnsTokensBackAndShowsTheRest()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QFETCH(QString, status);
        QFETCH(QStringList, red);
        auto fx = withMainKey();
        RestoreTextPage *page = fx->page();
        // A restore with red tokens first: its text, tags and marks must all be replaced.
        restoreText(*fx, u"≪仮Z-1≫\n≪仮Z-2≫"_s);
        // Waits until the first restore has reached the map. Without this the later check could
        // not tell whether old marks were replaced or had not been drawn yet.
        QTRY_COMPARE(page->dec_out_column()->map()->marks().size(), 2);

        restoreText(*fx, input);
        QVERIFY(fx->dialogs->messages.isEmpty());
        QCOMPARE(paneText(page->dec_output()), output);
        QCOMPARE(page->dec_status()->text(), status);
        // The ranges refer to the restored text, not to the input: values and tokens differ in
        // length, so the positions shift.
        QCOMPARE(rangeTexts(output, page->missed_ranges()), red);
        for (const QTextEdit::ExtraSelection &selection : page->dec_output()->extraSelections())
            QCOMPARE(selection.format.foreground().color(), QColor(0xFF, 0, 0));
        // The input pane is left as it was.
        QCOMPARE(paneText(page->dec_input()), input);
        // There is one mark for each range and not for each line: the two changed tokens stand on
        // the same line and still give two marks.
        QTRY_COMPARE(page->dec_out_column()->map()->marks().size(), red.size());
        for (const ScrollMap::Mark &mark : page->dec_out_column()->map()->marks())
            QCOMPARE(mark.colour, QColor(0xE5, 0x39, 0x35));
    }

    void outputMapMarksTheLinesOfUnresolvedTokens()
    {
        auto fx = withMainKey();
        QVERIFY(fx->show());
        restoreText(*fx, u"≪仮W-1≫ ≪仮X-001≫\nzweite Zeile"_s);
        ScrollMap *map = fx->page()->dec_out_column()->map();
        QTRY_COMPARE(map->marks().size(), 1);
        // Line 1 of 2: from the top down to the bottom of the first half.
        const QRect r = map->markRect(map->marks().first());
        // An output mark spans its line's whole share of the map, unlike the marks of the input
        // map, which are 3 pixels high.
        QCOMPARE(r.top(), 0);
        // QRect::bottom() is the last row inside the rectangle, hence the 1. With a map 401 pixels
        // high, half is cut to 200 and bottom() is 199.
        QCOMPARE(r.bottom() + 1, int(0.5 * map->height()));
    }

    void keyWithoutPairsLeavesEveryTokenRed()
    {
        RestoreFixture fx;
        // A byte-order mark and the heading row, but no pairs. Such a key is valid: the restore
        // runs and reports each distinct token as unresolved.
        writeFile(fx.keyPath(u"header_key.csv"_s), "\xEF\xBB\xBF仮名,元の値\r\n");
        fx.start();
        restoreText(fx, u"≪仮X-001≫と≪仮T-001≫"_s);
        QCOMPARE(paneText(fx.page()->dec_output()), u"≪仮X-001≫と≪仮T-001≫"_s);
        QCOMPARE(fx.page()->dec_status()->text(), u"復号完了　未変換 2 件（赤字）"_s);
    }

    void emptyOrBlankInputOnlyWarns_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("empty") << QString();
        // Here the no-break space and the line separator U+2028 count as blank too, so an input
        // made only of them is refused like an empty one.
        QTest::newRow("white space of every kind") << u"  \n\t\u3000\r\n \u2028\u00A0\n"_s;
    }
    void emptyOrBlankInputOnlyWarns()
    {
        QFETCH(QString, input);
        auto fx = withMainKey();
        // A first restore fills the output and the status, so that the checks below can show that
        // the refused one changed neither.
        restoreText(*fx, u"≪仮X-001≫ ≪仮Q≫"_s);
        restoreText(*fx, input);
        QCOMPARE(fx->dialogs->messages.size(), 1);
        QCOMPARE(fx->dialogs->messages[0].kind, u"warning"_s);
        QCOMPARE(fx->dialogs->messages[0].title, u"警告"_s);
        QCOMPARE(fx->dialogs->messages[0].text, u"テキストを貼り付けてください"_s);
        QCOMPARE(paneText(fx->page()->dec_output()), u"山田太郎 ≪仮Q≫"_s);
        QCOMPARE(fx->page()->dec_status()->text(), u"復号完了　未変換 1 件（赤字）"_s);
    }

    void unreadableKeyShowsItsErrorAndKeepsTheOutput_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The first byte, 0x89, can only continue a UTF-8 character and never start one, so
        // decoding fails at once.
        QTest::newRow("not UTF-8") << QByteArray("\x89\xBC\x96\xBC,\x8C\xB3\x82\xCC\x92\x6C\r\n");
        QTest::newRow("quote never closed") << QByteArray("仮名,元の値\r\n\"≪仮X-001≫,山田\r\n");
    }
    void unreadableKeyShowsItsErrorAndKeepsTheOutput()
    {
        QFETCH(QByteArray, content);
        auto fx = withMainKey();
        RestoreTextPage *page = fx->page();
        restoreText(*fx, u"≪仮X-001≫ ≪仮Q≫"_s);
        QTRY_COMPARE(page->dec_out_column()->map()->marks().size(), 1);
        // The key is replaced under the same name while the window is open. The next press has to
        // read the file again; a key kept in memory would restore without an error.
        writeFile(fx->keyPath(u"main_key.csv"_s), content);

        restoreText(*fx, u"≪仮T-001≫"_s);
        QCOMPARE(fx->dialogs->messages.size(), 1);
        QCOMPARE(fx->dialogs->messages[0].kind, u"error"_s);
        QCOMPARE(fx->dialogs->messages[0].title, u"エラー"_s);
        QVERIFY2(fx->dialogs->messages[0].text.contains(u"main_key.csv"_s), qPrintable(fx->dialogs->messages[0].text));
        QCOMPARE(paneText(page->dec_output()), u"山田太郎 ≪仮Q≫"_s);
        QCOMPARE(rangeTexts(paneText(page->dec_output()), page->missed_ranges()), QStringList{u"≪仮Q≫"_s});
        QCOMPARE(page->dec_status()->text(), u"復号完了　未変換 1 件（赤字）"_s);
        // A fixed wait, because the old mark is still there and a retried comparison would succeed
        // at once. It gives a redraw that wrongly clears the marks the time to happen.
        QTest::qWait(80);
        QCOMPARE(page->dec_out_column()->map()->marks().size(), 1);
    }

    void copyPutsTheOutputOnTheClipboard()
    {
        auto fx = withMainKey();
        QClipboard *clipboard = QGuiApplication::clipboard();
        // Puts something on the clipboard first, so that the empty result below can only come from
        // the copy.
        clipboard->setText(u"old"_s);
        // An empty output empties the clipboard and still reports.
        QTest::mouseClick(button(fx->page(), u"copyButton"_s), Qt::LeftButton);
        QCOMPARE(clipboard->text(), QString());
        QCOMPARE(fx->page()->dec_status()->text(), u"コピーしました"_s);

        restoreText(*fx, u" ≪仮X-001≫様\n"_s);
        QTest::mouseClick(button(fx->page(), u"copyButton"_s), Qt::LeftButton);
        // The leading space stays and the final line feed is gone: the copy takes the output as
        // the restore has trimmed it.
        QCOMPARE(clipboard->text(), u" 山田太郎様"_s);
        QCOMPARE(fx->page()->dec_status()->text(), u"コピーしました"_s);
    }

    void saveWritesTheRestoredText_data()
    {
        QTest::addColumn<QString>("answer"); // file name in the temporary folder; empty: cancel
        QTest::addColumn<bool>("existing");  // a file is there already
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("status");
        // The status left by the restore. A cancelled or failed save must not overwrite it.
        const QString before = u"復号完了"_s;
        QTest::newRow("new file") << u"答え.txt"_s << false << true << u"保存しました：答え.txt"_s;
        QTest::newRow("existing file replaced") << u"答え.txt"_s << true << true << u"保存しました：答え.txt"_s;
        QTest::newRow("cancel") << QString() << false << false << before;
        QTest::newRow("folder missing") << u"none/答え.txt"_s << false << false << before;
    }
    void saveWritesTheRestoredText()
    {
        QFETCH(QString, answer);
        QFETCH(bool, existing);
        QFETCH(bool, written);
        QFETCH(QString, status);
        auto fx = withMainKey();
        const QString path = answer.isEmpty() ? QString() : fx->path(answer);
        // The old content is longer than the new, so a save that did not shorten the file would
        // leave a visible tail.
        if (existing)
            writeFile(path, "a much longer text than what replaces it");
        restoreText(*fx, u"≪仮X-001≫様\n≪仮T-001≫まで \n\n"_s);
        fx->dialogs->answers << path;
        QTest::mouseClick(button(fx->page(), u"saveDecButton"_s), Qt::LeftButton);

        QCOMPARE(fx->dialogs->requests.size(), 1);
        const ScriptedDialogs::FileRequest request = fx->dialogs->requests.first();
        QCOMPARE(request.kind, u"save"_s);
        QCOMPARE(request.defaultSuffix, u".txt"_s);
        QCOMPARE(request.types.size(), 1);
        QCOMPARE(request.types[0].label, u"テキストファイル"_s);
        QCOMPARE(request.types[0].patterns, QStringList{u"*.txt"_s});
        // A successful save shows the file name only, without its folder.
        QCOMPARE(fx->page()->dec_status()->text(), status);
        if (written) {
#ifdef Q_OS_WIN
            const QByteArray lineEnd = "\r\n";
#else
            const QByteArray lineEnd = "\n";
#endif
            // UTF-8 without byte-order mark and without a final line end.
            QCOMPARE(readFile(path), QString(u"山田太郎様"_s).toUtf8() + lineEnd + "03-1234-5678まで");
            QVERIFY(fx->dialogs->messages.isEmpty());
        } else if (!path.isEmpty()) {
            // The missing folder is not created for the user; the save ends with an error message.
            QVERIFY(!QFile::exists(path));
            QCOMPARE(fx->dialogs->messages.size(), 1);
            QCOMPARE(fx->dialogs->messages[0].title, u"エラー"_s);
        }
        // Nothing is left beside the file.
        const QStringList left = QDir(fx->dir.path()).entryList(QDir::Files);
        // The listing is sorted by name, which puts settings.json before the Japanese name. A
        // temporary file left by the save would be an extra entry.
        QCOMPARE(left, (written ? QStringList{u"settings.json"_s, u"答え.txt"_s} : QStringList{u"settings.json"_s}));
    }

    void saveWithEmptyOutputDoesNothing()
    {
        auto fx = withMainKey();
        restoreText(*fx, u"≪仮X-001≫"_s);
        // An output of white space only counts as empty too; it comes from a key value.
        writeKey(fx->keyPath(u"main_key.csv"_s), {{u"≪仮X-001≫"_s, u"x"_s}});
        // Set directly in the pane without a restore, so the status of the earlier restore stays
        // and can be checked below. The save stops before it opens a dialog.
        fx->page()->dec_output()->setPlainText(u" \n\u3000"_s);
        QTest::mouseClick(button(fx->page(), u"saveDecButton"_s), Qt::LeftButton);
        QVERIFY(fx->dialogs->requests.isEmpty());
        QVERIFY(fx->dialogs->messages.isEmpty());
        QCOMPARE(fx->page()->dec_status()->text(), u"復号完了"_s);
    }

    void loadingATextFileFillsTheInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Null and empty mean different things here: QString() marks a load that fails, while
        // u""_s is the right result for an empty file.
        QTest::addColumn<QString>("text"); // null: the load fails
        QTest::addColumn<QString>("error");
        QTest::newRow("UTF-8 with byte-order mark")
            << QByteArray("\xEF\xBB\xBF") + u"回答 ≪仮X-001≫"_s.toUtf8() << u"回答 ≪仮X-001≫"_s << QString();
        QTest::newRow("UTF-8 without it") << u"\uFEFF二つ目"_s.toUtf8() << u"\uFEFF二つ目"_s.mid(1) << QString();
        // 山田 ≪仮X-001≫ in cp932.
        QTest::newRow("cp932") << QByteArray("\x8E\x52\x93\x63 \x81\xE1\x89\xBC\x58\x2D\x30\x30\x31\x81\xE2")
                               << u"山田 ≪仮X-001≫"_s << QString();
        // Each kind of line end becomes one line feed. The pair \r\n must not become two, and the
        // last one is kept, as loading does not trim.
        QTest::newRow("line ends") << QByteArray("a\r\nb\rc\n") << u"a\nb\nc\n"_s << QString();
        QTest::newRow("empty file") << QByteArray() << u""_s << QString();
        QTest::newRow("neither encoding") << QByteArray("\xFF\xFE\x00\x81") << QString()
                                          << u"文字コードを判別できませんでした"_s;
        // The content "gone" tells the body to write no file at all, so the dialog returns a path
        // that does not exist.
        QTest::newRow("file gone") << QByteArray("gone") << QString() << u"answer.txt"_s;
    }
    void loadingATextFileFillsTheInput()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(QString, error);
        auto fx = withMainKey();
        RestoreTextPage *page = fx->page();
        page->dec_input()->setPlainText(u"before"_s);
        const QString path = fx->path(u"answer.txt"_s);
        if (bytes != "gone")
            writeFile(path, bytes);
        fx->dialogs->answers << path;
        QTest::mouseClick(button(page, u"loadTextButton"_s), Qt::LeftButton);

        const ScriptedDialogs::FileRequest request = fx->dialogs->requests.first();
        QCOMPARE(request.kind, u"open"_s);
        QCOMPARE(request.types.size(), 2);
        QCOMPARE(request.types[0].label, u"テキストファイル"_s);
        QCOMPARE(request.types[0].patterns, (QStringList{u"*.txt"_s, u"*.csv"_s}));
        QCOMPARE(request.types[1].patterns, QStringList{u"*.*"_s});
        // Asks isNull() and not isEmpty(), or the row for the empty file would be checked as a
        // failure.
        if (text.isNull()) {
            QCOMPARE(fx->dialogs->messages.size(), 1);
            QCOMPARE(fx->dialogs->messages[0].title, u"エラー"_s);
            QVERIFY2(fx->dialogs->messages[0].text.contains(error), qPrintable(fx->dialogs->messages[0].text));
            // After a failed load the input keeps its former text, and no status claims success.
            QCOMPARE(paneText(page->dec_input()), u"before"_s);
            QVERIFY(page->dec_status()->text().isEmpty());
            return;
        }
        QVERIFY(fx->dialogs->messages.isEmpty());
        QCOMPARE(paneText(page->dec_input()), text);
        QCOMPARE(page->dec_status()->text(), u"読み込み完了：answer.txt"_s);
        // A load restores nothing, but the input map catches up.
        QVERIFY(paneText(page->dec_output()).isEmpty());
        // Retried because the token ranges are found some time after the text has been set. The
        // expected number is the count of openings in the text.
        QTRY_COMPARE(page->dec_token_ranges().size(), int(text.count(u"≪仮"_s)));
    }

    void aLongAnswerIsHighlightedOnlyWhereItIsSeen()
    {
        auto fx = withMainKey();
        QVERIFY(fx->show());
        RestoreTextPage *page = fx->page();
        QString answer;
        for (int i = 0; i < 5000; ++i)
            answer += u"行 %1 は ≪仮X-%2≫ と ≪仮Q-%2≫ です。\n"_s.arg(i).arg(i % 1000, 3, 10, QChar(u'0'));
        const QString path = fx->path(u"long.txt"_s);
        writeFile(path, answer.toUtf8());
        // Loaded twice: the second time over the first.
        for (int load = 0; load < 2; ++load) {
            fx->dialogs->answers << path;
            QTest::mouseClick(button(page, u"loadTextButton"_s), Qt::LeftButton);
            // All 10000 ranges are known, but only those near the view become selections of the
            // pane. The limit of 200 would be passed at once if every token were painted.
            QTRY_COMPARE(page->dec_token_ranges().size(), 10000);
            QVERIFY(page->dec_input()->extraSelections().size() < 200);
        }
        restoreText(*fx, answer);
        // Every token but the five each of ≪仮X-001≫ and ≪仮X-002≫, which the key knows.
        QCOMPARE(page->missed_ranges().size(), 9990);
        QVERIFY(page->dec_output()->extraSelections().size() < 200);
        // Without this check a pane that paints nothing would meet the limit as well.
        QVERIFY(!page->dec_output()->extraSelections().isEmpty());
    }

    void aLongAnswerComesOutWholeFromTheTop()
    {
        // Long enough to be restored in several pieces, the cuts falling among tokens of both kinds.
        auto fx = withMainKey();
        QVERIFY(fx->show());
        RestoreTextPage *page = fx->page();
        QString answer;
        // The size is counted in UTF-16 units. Each line mixes known and unknown tokens that
        // touch, and ends with a lone "≪" that opens no token, so a cut may fall at many kinds of
        // places.
        for (int i = 0; answer.size() < 2'500'000; ++i)
            answer += u"行 %1 ≪仮X-001≫≪仮Q-%1≫ ≪仮T-001≫≪仮X-002≫≪\n"_s.arg(i);
        // Ends the text with something other than white space, so the trimming of the output does
        // not make it differ from the expected text.
        answer += u"以上"_s;
        Mapping mapping;
        // Turns the pairs round, because the engine wants the value as key and the token as value.
        for (const auto &[token, value] : mainKey)
            mapping.insert(value, token);
        // The engine restores the same text in one direct call, which gives the expected text and
        // the unresolved tokens to compare with the window's result.
        const auto [expected, left] = MaskingEngine().decrypt_text(answer, mapping);
        // The document and its parent are noted to check that the pane still holds the same
        // document object after each restore, whatever way the text got into it.
        const QTextDocument *document = page->dec_output()->document();
        const QObject *owner = document->parent();
        // Restored twice, the second time over the first scrolled to its end.
        for (int round = 0; round < 2; ++round) {
            restoreText(*fx, answer);
            QCOMPARE(page->dec_output()->document(), document);
            QCOMPARE(document->parent(), owner);
            QVERIFY(paneText(page->dec_output()) == expected);
            QCOMPARE(page->dec_output()->verticalScrollBar()->value(), 0);
            const QList<TextRange> missed = page->missed_ranges();
            // The ranges are compared in number, and by text for the first and last only. A shift
            // caused by a wrong cut would show in the last one.
            QCOMPARE(missed.size(), tokensLeft(expected).second.size());
            QCOMPARE(rangeTexts(expected, {missed.first(), missed.last()}), (QStringList{left.first(), left.last()}));
            QCOMPARE(fx->page()->findChild<QLabel *>(u"decStatus"_s)->text(),
                     u"復号完了　未変換 %1 件（赤字）"_s.arg(left.size()));
            // Moves the view to the end, so that a position of 0 in the second round has to come
            // from the restore and not from a view that never moved.
            QTest::keyClick(page->dec_output(), Qt::Key_End, Qt::ControlModifier);
            QTRY_VERIFY(page->dec_output()->verticalScrollBar()->value() > 0);
        }
    }

    // The rows come from a helper that provides the moves: keys to press, where to drag the scroll
    // bar, and how often to press the up arrow.
    void scrollingRepaintsTheHighlightsInView_data() { scrollingMovesData(); }
    void scrollingRepaintsTheHighlightsInView()
    {
        // Tokens on every line, some lines long enough to wrap: the pane lays out lines only as they come into
        // view, and what it shows must carry its colours however the view got there.
        QFETCH(QList<int>, keys);
        QFETCH(double, dragTo);
        QFETCH(int, arrowUps);
        auto fx = withMainKey();
        QVERIFY(fx->show());
        RestoreTextPage *page = fx->page();
        QString answer;
        // Every seventh line gets twelve copies of a phrase and so wraps. Line numbers and rows on
        // the screen then differ, and a highlight range computed from one as if it were the other
        // misses lines.
        for (int i = 0; i < 4000; ++i) {
            answer += u"行 %1 は ≪仮Q-%1≫ です。%2≪仮X-001≫\n"_s.arg(i).arg(
                i % 7 == 0 ? u"長い説明の続き、"_s.repeated(12) : QString());
        }
        restoreText(*fx, answer);
        // Each line has one unknown and one known token: 4000 stay unresolved in the output, and
        // the input has 8000 in all.
        QCOMPARE(page->missed_ranges().size(), 4000);
        QTRY_COMPARE(page->dec_token_ranges().size(), 8000);
        for (TextPane *pane : {page->dec_input(), page->dec_output()}) {
            MapColumn *column = pane == page->dec_input() ? page->dec_in_column() : page->dec_out_column();
            // The up arrow is taken from the column of the pane being scrolled, since the other
            // column would move the view by its own tokens.
            scrollAsAUserDoes(*pane, keys, dragTo, arrowUps, column->findChild<QPushButton *>(u"navUpButton"_s));
            const auto ranges = pane == page->dec_input() ? page->dec_token_ranges() : page->missed_ranges();
            // An empty list means that no token in view lacks its colour. It is retried because
            // the painting follows the scrolling.
            QTRY_COMPARE(unpaintedInView(*pane, ranges), QList<TextRange>());
            QVERIFY(!pane->extraSelections().isEmpty());
        }
    }

    void inputTokensAreTaggedAndMarkedAsTheTextChanges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<QList<int>>("lines");
        QTest::newRow("none") << u"ただの文"_s << QStringList{} << QList<int>{};
        QTest::newRow("two on separate lines")
            << u"a ≪仮X-001≫\nb\nc ≪仮T-002≫ d"_s << QStringList{u"≪仮X-001≫"_s, u"≪仮T-002≫"_s}
            << QList<int>{1, 3};
        QTest::newRow("token over a line feed")
            << u"x\n≪仮X\n-001≫ y"_s << QStringList{u"≪仮X\n-001≫"_s} << QList<int>{2};
        QTest::newRow("token beyond the BMP")
            << u"😀😀 ≪仮😀-1≫😀"_s << QStringList{u"≪仮😀-1≫"_s} << QList<int>{1};
    }
    void inputTokensAreTaggedAndMarkedAsTheTextChanges()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, tokens);
        QFETCH(QList<int>, lines);
        auto fx = withMainKey();
        QVERIFY(fx->show());
        RestoreTextPage *page = fx->page();
        TextPane *input = page->dec_input();
        // The typed space needs the focus; the inserted texts go to the cursor in any case.
        input->setFocus();
        // Pasted, then typed at the cursor, as the user does.
        input->insertPlainText(u"≪仮Q-9≫"_s);
        QTest::keyClicks(input, u" "_s);
        input->insertPlainText(text);
        const QString typed = u"≪仮Q-9≫ "_s + text;
        QTRY_COMPARE(rangeTexts(typed, page->dec_token_ranges()), QStringList{u"≪仮Q-9≫"_s} + tokens);
        ScrollMap *map = page->dec_in_column()->map();
        QCOMPARE(map->marks().size(), 1 + lines.size());
        const int total = int(typed.count(u'\n')) + 1;
        for (int i = 0; i < lines.size(); ++i) {
            const QRect r = map->markRect(map->marks()[i + 1]);
            QCOMPARE(r.top(), int(double(lines[i] - 1) / total * map->height()));
            QCOMPARE(r.height(), 3);
            QCOMPARE(map->marks()[i + 1].colour, QColor(0x1E, 0x88, 0xE5));
        }
        for (const QTextEdit::ExtraSelection &selection : input->extraSelections()) {
            QCOMPARE(selection.format.background().color(), QColor(0xB3, 0xE5, 0xFC));
            QCOMPARE(selection.format.foreground().color(), QColor(0x0D, 0x47, 0xA1));
        }

        // Deleting the first token takes its tag and mark away.
        QTextCursor cursor(input->document());
        // Selects the first token from 0 to 6, its length in UTF-16 units. The space after it
        // stays, so the remaining text begins with a space.
        cursor.setPosition(0);
        cursor.setPosition(int(u"≪仮Q-9≫"_s.size()), QTextCursor::KeepAnchor);
        input->setTextCursor(cursor);
        QTest::keyClick(input, Qt::Key_Delete);
        // The highlights move with the text at once, before the redraw that follows the edit.
        QCOMPARE(rangeTexts(u" "_s + text, page->dec_token_ranges()), tokens);
        QTRY_COMPARE(map->marks().size(), lines.size());
        // The text is short enough to be in view as a whole, so here each token has its own
        // selection.
        QCOMPARE(input->extraSelections().size(), tokens.size());
        QCOMPARE(rangeTexts(u" "_s + text, page->dec_token_ranges()), tokens);
    }

    void inputMarkStandsAtTheTopOfItsLine()
    {
        auto fx = withMainKey();
        QVERIFY(fx->show());
        // With 100 lines, index 50 has 50 lines above it and so begins at exactly half of the map.
        QStringList lines(100, u"-"_s);
        lines[0] = u"≪仮A-1≫"_s;
        lines[50] = u"≪仮A-2≫"_s;
        fx->page()->dec_input()->setPlainText(lines.join(u'\n'));
        ScrollMap *map = fx->page()->dec_in_column()->map();
        QTRY_COMPARE(map->marks().size(), 2);
        const int h = map->height();
        // The mark leaves 2 pixels free on either side, hence the width less 4.
        QCOMPARE(map->markRect(map->marks()[0]), QRect(2, 0, map->width() - 4, 3));
        QCOMPARE(map->markRect(map->marks()[1]), QRect(2, int(0.5 * h), map->width() - 4, 3));
    }

    void panesScrollTogetherByShareOfTheirContent()
    {
        auto fx = withMainKey();
        QVERIFY(fx->show());
        RestoreTextPage *page = fx->page();
        // The output has about half the input's lines: every other input line is blank.
        QString input;
        for (int i = 1; i <= 300; ++i)
            input += i % 2 ? u"%1 ≪仮X-001≫\n"_s.arg(i) : u"\n"_s;
        restoreText(*fx, input);
        TextPane *in = page->dec_input();
        TextPane *out = page->dec_output();
        QVERIFY(in->verticalScrollBar()->maximum() > 0 && out->verticalScrollBar()->maximum() > 0);
        // Allows a difference of one line of the given pane, as a view starts at a whole line:
        // with 300 lines that is about 0.0033. The tiny addition covers rounding.
        const auto near = [](double a, double b, const TextPane *pane) {
            return qAbs(a - b) <= 1.0 / pane->document()->lineCount() + 1e-9;
        };

        in->verticalScrollBar()->setValue(in->document()->lineCount() / 2);
        QVERIFY(near(first_visible_fraction(*out), first_visible_fraction(*in), out));
        // Both panes resting at the top would also count as near each other, so the output must
        // really have moved to about the middle.
        QVERIFY(first_visible_fraction(*out) > 0.4);

        // Now the output leads. Both panes stand near the middle from the step before, so a share
        // below 0.3 shows that the input followed back up.
        out->verticalScrollBar()->setValue(out->document()->lineCount() / 5);
        QVERIFY(near(first_visible_fraction(*in), first_visible_fraction(*out), in));
        QVERIFY(first_visible_fraction(*in) < 0.3);

        // A click on a map moves its pane to the share clicked, and the other pane follows.
        ScrollMap *map = page->dec_in_column()->map();
        // The click lands three quarters of the way down, and the expected share is taken from the
        // same y, so rounding the height does not matter.
        const int y = map->height() * 3 / 4;
        QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(5, y));
        QVERIFY(near(first_visible_fraction(*in), double(y) / map->height(), in));
        QVERIFY(near(first_visible_fraction(*out), first_visible_fraction(*in), out));
    }

    void arrowsGoOverTheTokensOfEachPane()
    {
        auto fx = withMainKey();
        QVERIFY(fx->show());
        RestoreTextPage *page = fx->page();
        QStringList lines(300, u"-"_s);
        lines[149] = u"≪仮X-001≫"_s;
        lines[249] = u"≪仮Q-1≫"_s;
        restoreText(*fx, lines.join(u'\n'));
        QTRY_COMPARE(page->dec_token_ranges().size(), 2);
        // The input's arrows go over every token, the output's over the unresolved ones only.
        QTest::mouseClick(button(page->dec_in_column(), u"navDownButton"_s), Qt::LeftButton);
        QCOMPARE(HighlightNavigator(page->dec_input()).middle_line(), 150);
        QTest::mouseClick(button(page->dec_in_column(), u"navDownButton"_s), Qt::LeftButton);
        QCOMPARE(HighlightNavigator(page->dec_input()).middle_line(), 250);
        QTest::mouseClick(button(page->dec_out_column(), u"navUpButton"_s), Qt::LeftButton);
        QCOMPARE(HighlightNavigator(page->dec_output()).middle_line(), 250);
        QTest::mouseClick(button(page->dec_out_column(), u"navUpButton"_s), Qt::LeftButton);
        QCOMPARE(HighlightNavigator(page->dec_output()).middle_line(), 250);
    }

    void onlyTheInputPaneTakesTyping()
    {
        auto fx = withMainKey();
        QVERIFY(fx->show());
        restoreText(*fx, u"≪仮X-001≫"_s);
        TextPane *out = fx->page()->dec_output();
        // The output gets the focus, so the keys really reach it and the unchanged text shows that
        // it refuses them.
        out->setFocus();
        QTest::keyClicks(out, u"abc"_s);
        QTest::keyClick(out, Qt::Key_Backspace);
        QCOMPARE(paneText(out), u"山田太郎"_s);
        TextPane *in = fx->page()->dec_input();
        in->setFocus();
        // The text was set by program, which leaves the cursor at the start; without this step the
        // letters would come before the token.
        in->moveCursor(QTextCursor::End);
        QTest::keyClicks(in, u"abc"_s);
        QCOMPARE(paneText(in), u"≪仮X-001≫abc"_s);
    }
};

// The .moc file below holds the code generated for the Q_OBJECT class, without which the test
// slots could not be found and run.
QTEST_MAIN(TestRestoreTab)
#include "test_restore_tab.moc"
