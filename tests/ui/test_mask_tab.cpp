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
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace verindo;

class TestMaskTab : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::unique_ptr<App> app_;
    MaskTab *tab_ = nullptr;

    template <typename T> T *find(const QString &name) const
    {
        T *widget = tab_->findChild<T *>(name);
        if (!widget)
            qFatal("no widget %s", qPrintable(name));
        return widget;
    }
    QList<QPushButton *> removeButtons() const
    {
        QList<QPushButton *> buttons;
        for (const MaskTab::FreeRow &row : tab_->free_rows())
            buttons << row.frame->findChild<QPushButton *>(u"removeFreeButton"_qs);
        return buttons;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        apply_theme(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    // Every test starts from a freshly opened window.
    void init()
    {
        app_ = std::make_unique<App>(app_files(dir_.path()), std::make_unique<ScriptedDialogs>());
        app_->show();
        QVERIFY(QTest::qWaitForWindowExposed(app_.get()));
        tab_ = app_->mask_tab();
    }
    void cleanup() { app_.reset(); }

    void startsEmpty()
    {
        QCOMPARE(find<QLabel>(u"fileLabel"_qs)->text(), u"ファイルを選択してください"_qs);
        QCOMPARE(find<QLabel>(u"status"_qs)->text(), QString());
        QVERIFY(find<TextPane>(u"preview"_qs)->toPlainText().isEmpty());
        QVERIFY(tab_->name_cands()->boxes().isEmpty());
        QVERIFY(tab_->co_cands()->boxes().isEmpty());
        QCOMPARE(tab_->free_rows().size(), 1);
        QVERIFY(tab_->free_rows()[0].entry->text().isEmpty());
        QVERIFY(tab_->get_free_words().isEmpty());
        QVERIFY(find<ScrollMap>(u"scrollMap"_qs)->marks().isEmpty());
    }

    void switchesStartWithTheirValues_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("checked");
        QTest::newRow("person names") << u"optName"_qs << u"人名（敬称・役職パターンで検出）"_qs << false;
        QTest::newRow("companies") << u"optCompany"_qs << u"企業名・組織名"_qs << false;
        QTest::newRow("money") << u"optMoney"_qs << u"金額"_qs << true;
        QTest::newRow("phone") << u"optPhone"_qs << u"電話番号"_qs << true;
        QTest::newRow("e-mail") << u"optEmail"_qs << u"メールアドレス"_qs << true;
        QTest::newRow("address") << u"optAddress"_qs << u"住所"_qs << false;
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
        for (qsizetype i = 1; i < order.size(); ++i)
            QVERIFY(order[i - 1]->y() < order[i]->y());
        const QStringList groups {u"自動検出"_qs, u"人名 候補（チェックしたものを変換）"_qs,
                                  u"企業名 候補（チェックしたものを変換）"_qs, u"自由入力"_qs};
        int lastY = -1;
        for (const QString &title : groups) {
            QGroupBox *group = nullptr;
            for (QGroupBox *g : tab_->findChildren<QGroupBox *>())
                if (g->title() == title)
                    group = g;
            QVERIFY2(group, qPrintable(title));
            QVERIFY(group->y() > lastY);
            lastY = group->y();
        }
        QCOMPARE(find<QGroupBox>(u"previewFrame"_qs)->title(), u"プレビュー（抽出テキスト）"_qs);
    }

    void buttonsCarryTheirTextsAndColourRoles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("outline");
        QTest::newRow("open") << u"openFileButton"_qs << u"ファイルを開く"_qs << int(Role::Primary) << false;
        QTest::newRow("mask") << u"maskButton"_qs << u"仮名化実行"_qs << int(Role::Success) << false;
        QTest::newRow("save text") << u"saveTextButton"_qs << u"テキストで保存"_qs << int(Role::Info) << false;
        QTest::newRow("save original") << u"saveOriginalButton"_qs << u"元の形式で保存（csv/docx/xlsx/pptx）"_qs
                                       << int(Role::Info) << true;
        QTest::newRow("reset") << u"resetButton"_qs << u"リセット"_qs << int(Role::Secondary) << false;
        QTest::newRow("up") << u"navUpButton"_qs << u"↑"_qs << int(Role::Secondary) << true;
        QTest::newRow("down") << u"navDownButton"_qs << u"↓"_qs << int(Role::Secondary) << true;
        QTest::newRow("add free word") << u"addFreeButton"_qs << u"＋ 追加"_qs << int(Role::Secondary) << true;
        QTest::newRow("remove free word") << u"removeFreeButton"_qs << u"×"_qs << int(Role::Danger) << true;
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
        const QColor colour = role_colour(Role(role));
        const int middle = image.height() / 2;
        QCOMPARE(image.pixelColor(image.width() - 1, middle), colour);
        QCOMPARE(image.pixelColor(image.width() - 3, middle), outline ? QColor(Qt::white) : colour);
    }

    void statusAndFileLabelsAreSecondary()
    {
        for (const QString &name : {u"fileLabel"_qs, u"status"_qs}) {
            QLabel *label = find<QLabel>(name);
            QCOMPARE(label->palette().color(QPalette::WindowText), role_colour(Role::Secondary));
        }
    }

    void bottomBarButtonsInOrderThenStatus()
    {
        const QStringList names {u"maskButton"_qs, u"saveTextButton"_qs, u"saveOriginalButton"_qs, u"resetButton"_qs};
        int lastX = -1;
        for (const QString &name : names) {
            QWidget *w = find<QPushButton>(name);
            QVERIFY(w->x() > lastX);
            lastX = w->x();
        }
        QVERIFY(find<QLabel>(u"status"_qs)->x() > lastX);
    }

    void freeRowsAreAddedAndRemoved()
    {
        QTest::mouseClick(find<QPushButton>(u"addFreeButton"_qs), Qt::LeftButton);
        QCOMPARE(tab_->free_rows().size(), 2);
        tab_->free_rows()[1].entry->insert(u"山田"_qs);
        QWidget *second = tab_->free_rows()[1].frame;

        QTest::mouseClick(removeButtons()[0], Qt::LeftButton);
        QCOMPARE(tab_->free_rows().size(), 1);
        QCOMPARE(tab_->free_rows()[0].frame, second);
        QCOMPARE(tab_->get_free_words(), QStringList {u"山田"_qs});

        QTest::mouseClick(removeButtons()[0], Qt::LeftButton);
        QVERIFY(tab_->free_rows().isEmpty());
        QVERIFY(tab_->get_free_words().isEmpty());
        QTRY_VERIFY(tab_->findChildren<QLineEdit *>(u"freeEntry"_qs).isEmpty());

        QTest::mouseClick(find<QPushButton>(u"addFreeButton"_qs), Qt::LeftButton);
        QCOMPARE(tab_->free_rows().size(), 1);
        QVERIFY(tab_->free_rows()[0].entry->text().isEmpty());
    }

    void addingARowWithAWordPutsItAtTheBottom()
    {
        tab_->add_free_row(u"東京支店"_qs);
        tab_->add_free_row(u"山田"_qs);
        QCOMPARE(tab_->free_rows().size(), 3);
        QCOMPARE(tab_->free_rows()[2].entry->text(), u"山田"_qs);
        QTRY_VERIFY(tab_->free_rows()[2].frame->y() > tab_->free_rows()[1].frame->y());
        QVERIFY(tab_->free_rows()[2].frame->y() < find<QPushButton>(u"addFreeButton"_qs)->y());
        QCOMPARE(tab_->get_free_words(), (QStringList {u"東京支店"_qs, u"山田"_qs}));
        QVERIFY(!tab_->free_rows()[2].entry->hasFocus());
    }

    void removingARowNoLongerListedKeepsTheList()
    {
        tab_->add_free_row(u"A"_qs);
        QWidget *first = tab_->free_rows()[0].frame;
        tab_->rm_free(first);
        QCOMPARE(tab_->free_rows().size(), 1);
        tab_->rm_free(tab_->free_rows()[0].frame);
        QVERIFY(tab_->free_rows().isEmpty());
    }

    void freeWordsAreStripped_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("no words") << QStringList {QString()} << QStringList();
        QTest::newRow("only spaces") << QStringList {u"   "_qs, u"\u3000\u3000"_qs, u" \t\u3000"_qs} << QStringList();
        QTest::newRow("ASCII spaces before, ideographic space after")
            << QStringList {u"  山田\u3000"_qs} << QStringList {u"山田"_qs};
        QTest::newRow("inner space kept") << QStringList {u" 山田 太郎 "_qs} << QStringList {u"山田 太郎"_qs};
        QTest::newRow("duplicates in row order")
            << QStringList {u"A"_qs, u""_qs, u"B"_qs, u" A"_qs} << QStringList {u"A"_qs, u"B"_qs, u"A"_qs};
    }
    void freeWordsAreStripped()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, words);
        tab_->rm_free(tab_->free_rows()[0].frame);
        for (const QString &row : rows)
            tab_->add_free_row(row);
        QCOMPARE(tab_->get_free_words(), words);
    }

    void previewRefusesEditsButCopies()
    {
        TextPane *preview = find<TextPane>(u"preview"_qs);
        const QString text = u"山田太郎様 03-1234-5678"_qs;
        preview->setPlainText(text);
        preview->setFocus();
        QClipboard *clipboard = QGuiApplication::clipboard();

        QTest::keyClicks(preview, u"abc"_qs);
        QTest::keyClick(preview, Qt::Key_Backspace);
        QTest::keyClick(preview, Qt::Key_Return);
        clipboard->setText(u"貼り付け"_qs);
        QTest::keySequence(preview, QKeySequence::Paste);
        QInputMethodEvent im;
        im.setCommitString(u"入力"_qs);
        QCoreApplication::sendEvent(preview, &im);
        QCOMPARE(preview->toPlainText(), text);

        QTest::keySequence(preview, QKeySequence::SelectAll);
        QCOMPARE(preview->textCursor().selectedText(), text);
        QTest::keySequence(preview, QKeySequence::Cut);
        QCOMPARE(preview->toPlainText(), text);
        clipboard->clear();
        QTest::keySequence(preview, QKeySequence::Copy);
        QCOMPARE(clipboard->text(), text);
        QCOMPARE(preview->cursorWidth(), 0);

        // The program still replaces the text.
        preview->setPlainText(u"新しい文"_qs);
        QCOMPARE(preview->toPlainText(), u"新しい文"_qs);
    }

    void previewWrapsWordsInTheTextFont()
    {
        TextPane *preview = find<TextPane>(u"preview"_qs);
        QCOMPARE(preview->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(preview->font().pointSize(), 10);
        QCOMPARE(preview->font().families().value(0), u"メイリオ"_qs);
        QVERIFY(preview->font().families().contains(u"Noto Sans CJK JP"_qs));
    }

    void widthIsSharedThreeToTwo()
    {
        auto *splitter = find<QSplitter>(u"splitter"_qs);
        const int preview = splitter->widget(0)->width();
        const int options = splitter->widget(1)->width();
        app_->resize(app_->width() + 50, app_->height());
        QTRY_VERIFY(splitter->widget(0)->width() + splitter->widget(1)->width() == preview + options + 50);
        QVERIFY(qAbs(splitter->widget(0)->width() - preview - 30) <= 1);
        QVERIFY(qAbs(splitter->widget(1)->width() - options - 20) <= 1);
        app_->resize(app_->width() - 50, app_->height());
        QTRY_COMPARE(splitter->widget(0)->width(), preview);
        QCOMPARE(splitter->widget(1)->width(), options);
    }

    void onlyThePanesShrinkAndNothingIsClipped()
    {
        QWidget *open = find<QPushButton>(u"openFileButton"_qs);
        QWidget *mask = find<QPushButton>(u"maskButton"_qs);
        const int openHeight = open->height();
        const int maskHeight = mask->height();
        const int paneHeight = find<QSplitter>(u"splitter"_qs)->height();
        // The longest status line the tab writes, with large numbers and a long key file name.
        QLabel *status = find<QLabel>(u"status"_qs);
        status->setText(u"1,234,567 文字を読み込み。表から氏名候補 1234 件を自動検出しました。"_qs);
        app_->resize(900, 600);
        QTRY_COMPARE(app_->size(), QSize(900, 600));
        QTRY_VERIFY(find<QSplitter>(u"splitter"_qs)->height() < paneHeight);
        QCOMPARE(open->height(), openHeight);
        QCOMPARE(mask->height(), maskHeight);

        // Every button, label and switch of the tab has at least the room it asks for, and the
        // bars lie inside the window.
        const QList<QWidget *> widgets = tab_->findChildren<QWidget *>();
        for (QWidget *w : widgets) {
            if (!w->isVisibleTo(tab_) || !(qobject_cast<QPushButton *>(w) || qobject_cast<QLabel *>(w)
                                           || qobject_cast<QCheckBox *>(w)))
                continue;
            auto *label = qobject_cast<QLabel *>(w);
            if (label && label->wordWrap()) {
                // A wrapping label gets the lines it needs at its width.
                QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(w->objectName()));
                continue;
            }
            QVERIFY2(w->width() >= w->minimumSizeHint().width(), qPrintable(w->objectName()));
            QVERIFY2(w->height() >= w->minimumSizeHint().height(), qPrintable(w->objectName()));
        }
        QVERIFY(app_->rect().contains(QRect(status->mapTo(app_.get(), QPoint(0, 0)), status->size())));
        QVERIFY(status->width() > 200);

        // The options column fits beside its scroll bar, also with the sash pushed all the way.
        auto *options = find<QScrollArea>(u"optionsScroll"_qs);
        QTRY_VERIFY(options->widget()->width() <= options->viewport()->width());
        auto *splitter = find<QSplitter>(u"splitter"_qs);
        splitter->setSizes({splitter->width(), 0});
        QTRY_VERIFY(options->widget()->width() <= options->viewport()->width());
        QVERIFY(options->viewport()->width() > 0);
        for (const QString &name : {u"resetButton"_qs, u"openFileButton"_qs, u"navDownButton"_qs}) {
            QWidget *w = find<QPushButton>(name);
            const QRect inWindow(w->mapTo(app_.get(), QPoint(0, 0)), w->size());
            QVERIFY2(app_->rect().contains(inWindow), qPrintable(name));
        }
    }

    void mapColumnHasArrowsAtItsEnds()
    {
        QWidget *up = find<QPushButton>(u"navUpButton"_qs);
        QWidget *down = find<QPushButton>(u"navDownButton"_qs);
        ScrollMap *map = find<ScrollMap>(u"scrollMap"_qs);
        TextPane *preview = find<TextPane>(u"preview"_qs);
        QVERIFY(up->geometry().bottom() < map->geometry().top());
        QVERIFY(map->geometry().bottom() < down->geometry().top());
        QVERIFY(map->mapTo(preview->parentWidget(), QPoint(0, 0)).x() > preview->geometry().right());
        // The map takes the whole height between the arrows.
        QVERIFY(down->geometry().top() - up->geometry().bottom() - map->height() <= 8);
        const int mapHeight = map->height();
        app_->resize(app_->width(), app_->height() + 60);
        QTRY_COMPARE(map->height(), mapHeight + 60);
    }
};

QTEST_MAIN(TestMaskTab)
#include "test_mask_tab.moc"
