/*
 * Drives the masking tab inside a real App window and checks its initial state, texts, colours,
 * free-word rows, read-only preview and layout. initTestCase() sets up the theme once, then init()
 * opens a new window for each test and cleanup() destroys it, so rows, words and sizes do not
 * carry over. Widgets are mostly reached by object name through find(), the rest through the tab's
 * accessors. Layout and some deletions finish only when events are processed, so checks that
 * depend on them use the QTRY macros, while plain checks demand that the effect is there at once.
 */
#include "scripted_dialogs.h"
#include "ui/app.h"
#include "ui/candidate_list.h"
#include "ui/mask_tab.h"
#include "ui/scroll_map.h"
#include "ui/text_pane.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace verindo;

class TestMaskTab : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the run. Declared before app_, so that it is destroyed after it and
    // the directory outlives the window that was given its path.
    QTemporaryDir dir_;
    std::unique_ptr<App> app_;
    // Not owned: init() takes it from the new app_, and after cleanup() it must not be used until
    // the next init().
    MaskTab *tab_ = nullptr;

    // Looks a widget up by type and object name. A miss ends the whole run through qFatal(), so
    // callers use the result without a null check. Where several widgets share a name, as the
    // buttons of the free-word rows do, it returns just one of them.
    template <typename T> T *find(const QString &name) const
    {
        T *widget = tab_->findChild<T *>(name);
        if (!widget)
            qFatal("no widget %s", qPrintable(name));
        return widget;
    }
    // Collects the buttons row by row, so that index i belongs to free_rows()[i]. The result is a
    // snapshot: fetch it again after adding or removing a row.
    QList<QPushButton *> removeButtons() const
    {
        QList<QPushButton *> buttons;
        for (const MaskTab::FreeRow &row : tab_->free_rows())
            buttons << row.frame->findChild<QPushButton *>(u"removeFreeButton"_s);
        return buttons;
    }

private slots:
    void initTestCase()
    {
        // Points the standard paths at test locations, so that a run does not touch the user's own
        // files. It has to come before the first App is made.
        QStandardPaths::setTestModeEnabled(true);
        // The theme belongs to the application, not to a window, so applying it once serves every
        // window that init() opens. The colour checks depend on it.
        applyTheme(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    // Every test starts from a freshly opened window.
    void init()
    {
        // ScriptedDialogs takes the place of real dialogs, which would wait for a user.
        app_ = std::make_unique<App>(app_files(dir_.path()), std::make_unique<ScriptedDialogs>());
        app_->show();
        // Positions, sizes and grabbed pixels are read later, so the window must be on screen and
        // laid out first.
        QVERIFY(QTest::qWaitForWindowExposed(app_.get()));
        tab_ = app_->mask_tab();
    }
    void cleanup() { app_.reset(); }

    void startsEmpty()
    {
        QCOMPARE(find<QLabel>(u"fileLabel"_s)->text(), u"ファイルを選択してください"_s);
        QCOMPARE(find<QLabel>(u"status"_s)->text(), QString());
        QVERIFY(find<TextPane>(u"preview"_s)->toPlainText().isEmpty());
        QVERIFY(tab_->name_cands()->names().isEmpty());
        QVERIFY(tab_->co_cands()->names().isEmpty());
        // The tab opens with one empty row. Tests that count rows have to include it, though it
        // adds nothing to get_free_words().
        QCOMPARE(tab_->free_rows().size(), 1);
        QVERIFY(tab_->free_rows()[0].entry->text().isEmpty());
        QVERIFY(tab_->get_free_words().isEmpty());
        QVERIFY(find<ScrollMap>(u"scrollMap"_s)->marks().isEmpty());
    }

    void switchesStartWithTheirValues_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("checked");
        QTest::newRow("person names") << u"optName"_s << u"人名（敬称・役職パターンで検出）"_s << false;
        QTest::newRow("companies") << u"optCompany"_s << u"企業名・組織名"_s << false;
        QTest::newRow("money") << u"optMoney"_s << u"金額"_s << true;
        QTest::newRow("phone") << u"optPhone"_s << u"電話番号"_s << true;
        QTest::newRow("e-mail") << u"optEmail"_s << u"メールアドレス"_s << true;
        QTest::newRow("address") << u"optAddress"_s << u"住所"_s << false;
    }
    void switchesStartWithTheirValues()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, checked);
        QCheckBox *box = find<QCheckBox>(name);
        QCOMPARE(box->text(), text);
        QCOMPARE(box->isChecked(), checked);
    }

    void switchesAndGroupsStandInTheirOrder()
    {
        const QList<QCheckBox *> order {tab_->opt_name(),  tab_->opt_company(), tab_->opt_money(),
                                        tab_->opt_phone(), tab_->opt_email(),   tab_->opt_address()};
        // y() is relative to the parent, so this comparison has a meaning only while the switches
        // share one parent. The same holds for the groups below.
        for (qsizetype i = 1; i < order.size(); ++i)
            QVERIFY(order[i - 1]->y() < order[i]->y());
        const QStringList groups {u"自動検出"_s, u"人名 候補（チェックしたものを変換）"_s,
                                  u"企業名 候補（チェックしたものを変換）"_s, u"自由入力"_s};
        // Starting at -1 lets the first group stand at y 0.
        int lastY = -1;
        for (const QString &title : groups) {
            QGroupBox *group = nullptr;
            for (QGroupBox *g : tab_->findChildren<QGroupBox *>())
                if (g->title() == title)
                    group = g;
            // Group boxes are found by title, so a changed title ends up here as a null group, and
            // the message names the title that was sought.
            QVERIFY2(group, qPrintable(title));
            QVERIFY(group->y() > lastY);
            lastY = group->y();
        }
        QCOMPARE(find<QGroupBox>(u"previewFrame"_s)->title(), u"プレビュー（抽出テキスト）"_s);
    }

    void buttonsCarryTheirTextsAndColourRoles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("outline");
        QTest::newRow("open") << u"openFileButton"_s << u"ファイルを開く"_s << int(Role::Primary) << false;
        QTest::newRow("mask") << u"maskButton"_s << u"仮名化実行"_s << int(Role::Success) << false;
        QTest::newRow("save text") << u"saveTextButton"_s << u"テキストで保存"_s << int(Role::Info) << false;
        QTest::newRow("save original") << u"saveOriginalButton"_s << u"元の形式で保存（csv/docx/xlsx/pptx）"_s
                                       << int(Role::Info) << true;
        QTest::newRow("reset") << u"resetButton"_s << u"リセット"_s << int(Role::Secondary) << false;
        QTest::newRow("up") << u"navUpButton"_s << u"↑"_s << int(Role::Secondary) << true;
        QTest::newRow("down") << u"navDownButton"_s << u"↓"_s << int(Role::Secondary) << true;
        QTest::newRow("add free word") << u"addFreeButton"_s << u"＋ 追加"_s << int(Role::Secondary) << true;
        QTest::newRow("remove free word") << u"removeFreeButton"_s << u"×"_s << int(Role::Danger) << true;
    }
    void buttonsCarryTheirTextsAndColourRoles()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(int, role);
        QFETCH(bool, outline);
        QPushButton *button = find<QPushButton>(name);
        QCOMPARE(button->text(), text);
        // The style sheet paints the role: a solid fill, or a white fill inside a border of the
        // role's colour for the outline variant.
        const QImage image = button->grab().toImage();
        const QColor colour = roleColour(Role(role));
        const int middle = image.height() / 2;
        // Samples at half height, clear of the corners. The last column lies on the border; three
        // columns from the edge lies past a thin border but still short of the text. For a button
        // 100 pixels wide these are x = 99 and x = 97.
        QCOMPARE(image.pixelColor(image.width() - 1, middle), colour);
        QCOMPARE(image.pixelColor(image.width() - 3, middle), outline ? QColor(Qt::white) : colour);
    }

    void statusAndFileLabelsAreSecondary()
    {
        for (const QString &name : {u"fileLabel"_s, u"status"_s}) {
            QLabel *label = find<QLabel>(name);
            // Reads the label's palette instead of its pixels, where smoothed glyph edges would
            // blend the colour with the background.
            QCOMPARE(label->palette().color(QPalette::WindowText), roleColour(Role::Secondary));
        }
    }

    void bottomBarButtonsInOrderThenStatus()
    {
        const QStringList names {u"maskButton"_s, u"saveTextButton"_s, u"saveOriginalButton"_s, u"resetButton"_s};
        int lastX = -1;
        for (const QString &name : names) {
            QWidget *w = find<QPushButton>(name);
            QVERIFY(w->x() > lastX);
            lastX = w->x();
        }
        // After the loop lastX holds the position of the reset button, the last in the list, so
        // the status has to start to the right of it.
        QVERIFY(find<QLabel>(u"status"_s)->x() > lastX);
    }

    void freeRowsAreAddedAndRemoved()
    {
        QTest::mouseClick(find<QPushButton>(u"addFreeButton"_s), Qt::LeftButton);
        QCOMPARE(tab_->free_rows().size(), 2);
        tab_->free_rows()[1].entry->insert(u"山田"_s);
        // Kept to identify the row: after the first is removed, the remaining row must be this
        // same widget, not a new one with the same text.
        QWidget *second = tab_->free_rows()[1].frame;

        QTest::mouseClick(removeButtons()[0], Qt::LeftButton);
        QCOMPARE(tab_->free_rows().size(), 1);
        QCOMPARE(tab_->free_rows()[0].frame, second);
        QCOMPARE(tab_->get_free_words(), QStringList {u"山田"_s});

        QTest::mouseClick(removeButtons()[0], Qt::LeftButton);
        // Even the last row can be removed; the tab does not put an empty one in its place.
        QVERIFY(tab_->free_rows().isEmpty());
        QVERIFY(tab_->get_free_words().isEmpty());
        // The list drops a row at once, but its widgets may live until the event loop runs, so
        // their disappearance is awaited.
        QTRY_VERIFY(tab_->findChildren<QLineEdit *>(u"freeEntry"_s).isEmpty());

        QTest::mouseClick(find<QPushButton>(u"addFreeButton"_s), Qt::LeftButton);
        QCOMPARE(tab_->free_rows().size(), 1);
        QVERIFY(tab_->free_rows()[0].entry->text().isEmpty());
    }

    void aNewRowTakesTheKeyboardAndComesIntoView()
    {
        // A fixed size makes the overflow below reachable within 30 clicks whatever the default
        // window size is. The window system may apply a resize late, hence the wait.
        app_->resize(1100, 720);
        QTRY_COMPARE(app_->size(), QSize(1100, 720));
        app_->activateWindow();
        // QApplication::focusWidget() is null while no window of the program is active, so the
        // focus checks need an active window.
        QVERIFY(QTest::qWaitForWindowActive(app_.get()));
        // Names fill the lists, so that the free-word box starts low in the column.
        QStringList names;
        for (int i = 0; i < 30; ++i)
            names << u"候補%1"_s.arg(i);
        tab_->name_cands()->set_candidates(names);
        tab_->co_cands()->set_candidates(names);
        auto *scroll = find<QScrollArea>(u"optionsScroll"_s);
        auto *add = find<QPushButton>(u"addFreeButton"_s);
        // True only if the whole widget lies inside the viewport. Its rectangle is mapped to
        // viewport coordinates, so the current scroll position is taken into account.
        const auto inView = [scroll](QWidget *widget) {
            const QRect shown(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
            return scroll->viewport()->rect().contains(shown);
        };
        // Rows until the column overflows the pane, and two more.
        int after_overflow = 0;
        // Counts the clicks made while the column already overflows and stops after two. The limit
        // of 30 keeps the loop finite, and the check after it makes sure that the overflow was
        // really reached.
        for (int i = 0; i < 30 && after_overflow < 2; ++i) {
            if (scroll->verticalScrollBar()->maximum() > 0)
                ++after_overflow;
            // Must be read before the click, while the last row is still the old one. The list is
            // not empty, because the tab starts with a row.
            QWidget *previous = tab_->free_rows().constLast().frame;
            QTest::mouseClick(add, Qt::LeftButton);
            const MaskTab::FreeRow row = tab_->free_rows().constLast();
            QLineEdit *entry = row.entry;
            // Not awaited: the focus has to move during the click itself, so that a key pressed
            // right after it reaches the new row.
            QCOMPARE(QApplication::focusWidget(), entry);
            // Once laid out below the row before it.
            QTRY_VERIFY(row.frame->isVisible() && row.frame->y() > previous->y());
            QTRY_VERIFY2(inView(entry), qPrintable(QString::number(i)));
            // The add button must stay in view as well, so that the next row can be added without
            // scrolling.
            QTRY_VERIFY(inView(add));
        }
        QCOMPARE(after_overflow, 2);
        QVERIFY(scroll->verticalScrollBar()->value() > 0);
        // Typing goes into the new row.
        QTest::keyClicks(QApplication::focusWidget(), u"abc"_s);
        QCOMPARE(tab_->free_rows().constLast().entry->text(), u"abc"_s);
    }

    void addingARowWithAWordPutsItAtTheBottom()
    {
        tab_->add_free_row(u"東京支店"_s);
        tab_->add_free_row(u"山田"_s);
        // The empty row from the start stays at index 0, so the two words are at 1 and 2.
        QCOMPARE(tab_->free_rows().size(), 3);
        QCOMPARE(tab_->free_rows()[2].entry->text(), u"山田"_s);
        QTRY_VERIFY(tab_->free_rows()[2].frame->y() > tab_->free_rows()[1].frame->y());
        QVERIFY(tab_->free_rows()[2].frame->y() < find<QPushButton>(u"addFreeButton"_s)->y());
        QCOMPARE(tab_->get_free_words(), (QStringList {u"東京支店"_s, u"山田"_s}));
        // Unlike a click on the add button, adding a row that already has a word leaves the focus
        // where it was.
        QVERIFY(!tab_->free_rows()[2].entry->hasFocus());
    }

    void removingARowNoLongerListedKeepsTheList()
    {
        tab_->add_free_row(u"A"_s);
        QWidget *first = tab_->free_rows()[0].frame;
        tab_->rm_free(first);
        QCOMPARE(tab_->free_rows().size(), 1);
        // Read again from the list: with the first row gone, the row holding "A" has moved to
        // index 0.
        tab_->rm_free(tab_->free_rows()[0].frame);
        QVERIFY(tab_->free_rows().isEmpty());
    }

    void freeWordsAreStripped_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("no words") << QStringList {QString()} << QStringList();
        // Tabs and ideographic spaces (U+3000) count as blank too, so none of these rows yields a
        // word.
        QTest::newRow("only spaces") << QStringList {u"   "_s, u"\u3000\u3000"_s, u" \t\u3000"_s} << QStringList();
        QTest::newRow("ASCII spaces before, ideographic space after")
            << QStringList {u"  山田\u3000"_s} << QStringList {u"山田"_s};
        QTest::newRow("inner space kept") << QStringList {u" 山田 太郎 "_s} << QStringList {u"山田 太郎"_s};
        // The empty row is skipped and " A" is stripped to "A", which stays although "A" came
        // before: the result is A, B, A.
        QTest::newRow("duplicates in row order")
            << QStringList {u"A"_s, u""_s, u"B"_s, u" A"_s} << QStringList {u"A"_s, u"B"_s, u"A"_s};
    }
    void freeWordsAreStripped()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, words);
        // Removes the row the tab starts with, so that the rows of the table are the only ones.
        tab_->rm_free(tab_->free_rows()[0].frame);
        for (const QString &row : rows)
            tab_->add_free_row(row);
        QCOMPARE(tab_->get_free_words(), words);
    }

    void previewRefusesEditsButCopies()
    {
        TextPane *preview = find<TextPane>(u"preview"_s);
        const QString text = u"山田太郎様 03-1234-5678"_s;
        preview->setPlainText(text);
        preview->setFocus();
        QClipboard *clipboard = QGuiApplication::clipboard();

        QTest::keyClicks(preview, u"abc"_s);
        QTest::keyClick(preview, Qt::Key_Backspace);
        QTest::keyClick(preview, Qt::Key_Return);
        // Without text on the clipboard, a paste that changes nothing would prove nothing.
        clipboard->setText(u"貼り付け"_s);
        QTest::keySequence(preview, QKeySequence::Paste);
        // Text committed by an input method arrives as an event of its own, not as key presses, so
        // refusing keys alone would still let Japanese input through.
        QInputMethodEvent im;
        im.setCommitString(u"入力"_s);
        QCoreApplication::sendEvent(preview, &im);
        QCOMPARE(preview->toPlainText(), text);

        QTest::keySequence(preview, QKeySequence::SelectAll);
        QCOMPARE(preview->textCursor().selectedText(), text);
        // Everything is still selected here, so a cut that worked would empty the preview.
        QTest::keySequence(preview, QKeySequence::Cut);
        QCOMPARE(preview->toPlainText(), text);
        // Cleared so that the text found next can only come from the copy, not from the cut before
        // it.
        clipboard->clear();
        QTest::keySequence(preview, QKeySequence::Copy);
        QCOMPARE(clipboard->text(), text);
        // A width of 0 hides the text cursor, which would suggest that typing is possible.
        QCOMPARE(preview->cursorWidth(), 0);

        // The program still replaces the text.
        preview->setPlainText(u"新しい文"_s);
        QCOMPARE(preview->toPlainText(), u"新しい文"_s);
    }

    void previewWrapsWordsInTheTextFont()
    {
        TextPane *preview = find<TextPane>(u"preview"_s);
        QCOMPARE(preview->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(preview->font().pointSize(), 10);
        // Checks the requested families rather than the font the system picked, so it also passes
        // where the first family is not installed and a later one is used.
        QCOMPARE(preview->font().families().value(0), u"メイリオ"_s);
        QVERIFY(preview->font().families().contains(u"Noto Sans CJK JP"_s));
    }

    void widthIsSharedThreeToTwo()
    {
        auto *splitter = find<QSplitter>(u"splitter"_s);
        const int preview = splitter->widget(0)->width();
        const int options = splitter->widget(1)->width();
        app_->resize(app_->width() + 50, app_->height());
        // The panes are laid out after the window has its new size, so the test waits until they
        // have taken up all 50 pixels.
        QTRY_VERIFY(splitter->widget(0)->width() + splitter->widget(1)->width() == preview + options + 50);
        // At 3 to 2, the 50 extra pixels split into 30 for the preview and 20 for the options. One
        // pixel is allowed for rounding.
        QVERIFY(qAbs(splitter->widget(0)->width() - preview - 30) <= 1);
        QVERIFY(qAbs(splitter->widget(1)->width() - options - 20) <= 1);
        app_->resize(app_->width() - 50, app_->height());
        QTRY_COMPARE(splitter->widget(0)->width(), preview);
        QCOMPARE(splitter->widget(1)->width(), options);
    }

    void onlyThePanesShrinkAndNothingIsClipped()
    {
        QWidget *open = find<QPushButton>(u"openFileButton"_s);
        QWidget *mask = find<QPushButton>(u"maskButton"_s);
        const int openHeight = open->height();
        const int maskHeight = mask->height();
        // The heights are taken before the window shrinks. Later the bars must still have theirs,
        // while the splitter must have lost some.
        const int paneHeight = find<QSplitter>(u"splitter"_s)->height();
        // The longest status line the tab writes, with large numbers and a long key file name.
        QLabel *status = find<QLabel>(u"status"_s);
        status->setText(u"1,234,567 文字を読み込み。表から氏名候補 1234 件を自動検出しました。"_s);
        app_->resize(900, 600);
        QTRY_COMPARE(app_->size(), QSize(900, 600));
        QTRY_VERIFY(find<QSplitter>(u"splitter"_s)->height() < paneHeight);
        QCOMPARE(open->height(), openHeight);
        QCOMPARE(mask->height(), maskHeight);

        // Every button, label and switch of the tab has at least the room it asks for, and the
        // bars lie inside the window.
        const QList<QWidget *> widgets = tab_->findChildren<QWidget *>();
        for (QWidget *w : widgets) {
            // isVisibleTo() leaves out widgets that are hidden within the tab, whose geometry
            // means nothing.
            if (!w->isVisibleTo(tab_) || !(qobject_cast<QPushButton *>(w) || qobject_cast<QLabel *>(w)
                                           || qobject_cast<QCheckBox *>(w)))
                continue;
            auto *label = qobject_cast<QLabel *>(w);
            if (label && label->wordWrap()) {
                // A wrapping label gets the lines it needs at its width.
                QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(w->objectName()));
                continue;
            }
            // Below its minimum size hint a widget can no longer show its whole text.
            QVERIFY2(w->width() >= w->minimumSizeHint().width(), qPrintable(w->objectName()));
            QVERIFY2(w->height() >= w->minimumSizeHint().height(), qPrintable(w->objectName()));
        }
        QVERIFY(app_->rect().contains(QRect(status->mapTo(app_.get(), QPoint(0, 0)), status->size())));
        // A label squeezed to almost nothing would also lie inside the window, so a minimum width
        // is required as well.
        QVERIFY(status->width() > 200);

        // The options column fits beside its scroll bar, also with the sash pushed all the way.
        auto *options = find<QScrollArea>(u"optionsScroll"_s);
        // A column wider than the viewport would have to be scrolled sideways to be read.
        QTRY_VERIFY(options->widget()->width() <= options->viewport()->width());
        auto *splitter = find<QSplitter>(u"splitter"_s);
        // Asks for no width at all for the options, the furthest the sash can go. The column's
        // minimum width has to win, so the checks below expect it to fit and still be visible.
        splitter->setSizes({splitter->width(), 0});
        QTRY_VERIFY(options->widget()->width() <= options->viewport()->width());
        QVERIFY(options->viewport()->width() > 0);
        for (const QString &name : {u"resetButton"_s, u"openFileButton"_s, u"navDownButton"_s}) {
            QWidget *w = find<QPushButton>(name);
            const QRect inWindow(w->mapTo(app_.get(), QPoint(0, 0)), w->size());
            QVERIFY2(app_->rect().contains(inWindow), qPrintable(name));
        }
    }

    void mapColumnHasArrowsAtItsEnds()
    {
        QWidget *up = find<QPushButton>(u"navUpButton"_s);
        QWidget *down = find<QPushButton>(u"navDownButton"_s);
        ScrollMap *map = find<ScrollMap>(u"scrollMap"_s);
        TextPane *preview = find<TextPane>(u"preview"_s);
        // The arrows and the map are compared by geometry() directly, which works because they
        // share a parent. The preview has another one, so the map's position is converted to that
        // parent's coordinates first.
        QVERIFY(up->geometry().bottom() < map->geometry().top());
        QVERIFY(map->geometry().bottom() < down->geometry().top());
        QVERIFY(map->mapTo(preview->parentWidget(), QPoint(0, 0)).x() > preview->geometry().right());
        // The map takes the whole height between the arrows.
        QVERIFY(down->geometry().top() - up->geometry().bottom() - map->height() <= 8);
        const int mapHeight = map->height();
        app_->resize(app_->width(), app_->height() + 60);
        // All 60 extra pixels must reach the map, so neither the bars nor the arrows may grow with
        // the window.
        QTRY_COMPARE(map->height(), mapHeight + 60);
    }
};

QTEST_MAIN(TestMaskTab)
#include "test_mask_tab.moc"
