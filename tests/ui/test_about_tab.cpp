/*
 * Compares the text of the About page with a table of expected lines, and checks that its pane can
 * be selected, copied and scrolled but not edited. Tests of the text alone build a bare AboutTab,
 * while those that need focus or real geometry open a whole window through showAbout. The table
 * and the page's text are separate copies, so a change of wording has to be made in both. The
 * paste and copy tests share one clipboard, and each sets its state before using it.
 */
#include "scripted_dialogs.h"
#include "ui/about_tab.h"
#include "ui/app.h"
#include "ui/text_pane.h"
#include "ui/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

using namespace verindo;

using Action = std::function<void(TextPane *)>;
// Lets a column of a test table hold a callable. The macro specialises a Qt template, so it has to
// stand outside every namespace.
Q_DECLARE_METATYPE(Action)

namespace {

// Lines of the About page, one by one as the product documents them.
const QStringList aboutLines = {
    u"Verindo"_s,
    u"バージョン 1.0"_s,
    u""_s,
    u"■ このツールについて"_s,
    u"ChatGPT・Claude・GeminiなどのAIに文書を読み込ませる際、氏名・企業名・金額・電話番号・メールアドレスなどの機密情報をそのまま送ってしまう不安を解消するためのツールです。"_s,
    u"文書内の機密情報を「仮名（≪仮N-001≫など）」に置き換えてからAIに渡し、AIの回答は仮名のままなので安心して確認・共有でき、最後にこのツールで元の情報へ復号できます。"_s,
    u""_s,
    u"本ツールは完全ローカルで動作し、インターネット（Web）には一切接続しません。入力したファイルの内容や仮名化のキー情報が外部に送信されることはありません。"_s,
    u""_s,
    u"本ツールはあくまでセキュリティ確保を補助するためのものであり、機密情報の検出・変換を完全に保証するものではありません。仮名化のもれや誤検出が起こる可能性があるため、AIに送信する前には必ずご自身の目で内容を確認してください。"_s,
    u""_s,
    u"■ 使い方"_s,
    u"1.「仮名化」タブでファイルを開く（txt / csv / docx / xlsx / pptx / pdf に対応）"_s,
    u"2. 変換したい項目にチェック、または自由入力欄に単語を入力"_s,
    u"3.「仮名化実行」で変換 →「テキストで保存」で仮名化ファイルとキーファイルを保存"_s,
    u"4. 仮名化されたテキストをAIに貼り付けて質問"_s,
    u"5. AIの回答を「復号」タブに貼り付けて復号実行 → 元の情報に戻して確認"_s,
    u""_s,
    u"■「元の形式で保存」機能について"_s,
    u"csv / docx / xlsx / pptx は、書式を保ったまま元のファイル形式で仮名化保存することもできます（「元の形式で保存」ボタン）。"_s,
    u""_s,
    u"■ ご利用にあたって"_s,
    u""_s,
    u""_s,
    u"・本ツールの利用によって生じたいかなる損害についても、作成者は責任を負いかねます。ご自身の判断・責任にてご利用ください"_s,
    u"・本ツールはコード署名（デジタル署名）を行っていない未署名の実行ファイルです。そのため初回起動時にWindows SmartScreenやウイルス対策ソフトが警告を表示することがあります。安全なファイルですので「詳細情報」→「実行」を選んで起動してください"_s,
    u""_s,
    u"■ 配布元"_s,
    u"Quorrow"_s,
    u"https://quorrow.example/"_s,
    u""_s,
    u"■ 制作"_s,
    u"Tavix"_s,
    u"https://tavix.example/"_s,
    u""_s,
    u"■ お問い合わせ"_s,
    u"contact@tavix.example"_s,
};

// A window on folder, shown on its About page.
std::unique_ptr<App> showAbout(const QString &folder)
{
    auto app = std::make_unique<App>(app_files(folder), std::make_unique<ScriptedDialogs>());
    app->show();
    // A page that is not the current one stays hidden and could take neither the focus nor the
    // clicks of the tests.
    app->notebook()->setCurrentWidget(app->about_tab());
    return app;
}

// Lines on screen of the whole text, wrapped lines counted each.
int visualLines(const QTextDocument *document)
{
    // A block is one line of the text, and its layout holds the rows it was broken into at the
    // present width. A line broken into three rows adds 3, so the sum grows as the pane narrows.
    int lines = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines += block.layout()->lineCount();
    return lines;
}

} // namespace

class TestAboutTab : public QObject
{
    Q_OBJECT

private slots:
    // Points the writable standard locations to test folders before the first window opens, away
    // from the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void textIsThe37LinesEachEndingWithALineFeed()
    {
        QCOMPARE(aboutLines.size(), 37);
        QVERIFY(AboutTab::ABOUT_TEXT.endsWith(u'\n'));
        // A text that ends in its separator splits into one piece more than it has lines, here 38.
        // Taking the last piece off leaves the 37 lines.
        QStringList lines = AboutTab::ABOUT_TEXT.split(u'\n');
        QCOMPARE(lines.takeLast(), QString()); // after the last line feed
        QCOMPARE(lines.size(), 37);

        // The page shows the text itself, with the empty line after the last one.
        AboutTab tab;
        QCOMPARE(tab.text()->toPlainText(), AboutTab::ABOUT_TEXT);
        QCOMPARE(tab.text()->document()->blockCount(), 38);
    }

    void eachLineIsAsDocumented_data()
    {
        QTest::addColumn<int>("line");
        for (int line = 1; line <= 37; ++line)
            QTest::addRow("line %d", line) << line;
    }
    void eachLineIsAsDocumented()
    {
        QFETCH(int, line);
        AboutTab tab;
        // value() gives an empty string past the end, so a text with too few lines does not run
        // out of range here.
        QCOMPARE(AboutTab::ABOUT_TEXT.split(u'\n').value(line - 1), aboutLines[line - 1]);
        QCOMPARE(tab.text()->document()->findBlockByNumber(line - 1).text(), aboutLines[line - 1]);
    }

    void theUserCannotChangeTheText_data()
    {
        QTest::addColumn<Action>("action");
        QTest::newRow("typing") << Action([](TextPane *p) { QTest::keyClicks(p, u"abc"_s); });
        QTest::newRow("enter") << Action([](TextPane *p) { QTest::keyClick(p, Qt::Key_Return); });
        QTest::newRow("backspace") << Action([](TextPane *p) { QTest::keyClick(p, Qt::Key_Backspace); });
        // With everything selected, a delete that got through would empty the pane wherever the
        // cursor stood.
        QTest::newRow("delete after select all") << Action([](TextPane *p) {
            QTest::keyClick(p, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(p, Qt::Key_Delete);
        });
        QTest::newRow("cut") << Action([](TextPane *p) {
            QTest::keyClick(p, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(p, Qt::Key_X, Qt::ControlModifier);
        });
        // The row fills the clipboard itself, since pasting from an empty one would change nothing
        // and prove nothing.
        QTest::newRow("paste") << Action([](TextPane *p) {
            QGuiApplication::clipboard()->setText(u"貼り付け"_s);
            QTest::keyClick(p, Qt::Key_V, Qt::ControlModifier);
        });
        // An input method delivers its text as a commit event and not as key presses, so refusing
        // keys alone would not keep it out.
        QTest::newRow("input method") << Action([](TextPane *p) {
            QInputMethodEvent event;
            event.setCommitString(u"変換"_s);
            QCoreApplication::sendEvent(p, &event);
        });
    }
    void theUserCannotChangeTheText()
    {
        QFETCH(Action, action);
        QTemporaryDir dir;
        auto app = showAbout(dir.path());
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        TextPane *pane = app->about_tab()->text();
        pane->setFocus();
        QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, QPoint(20, 20));

        action(pane);
        QCOMPARE(pane->toPlainText(), AboutTab::ABOUT_TEXT);
        QCOMPARE(pane->cursorWidth(), 0);
    }

    void theTextCanBeSelectedAndCopied()
    {
        AboutTab tab;
        TextPane *pane = tab.text();
        // Emptied first, so that the text compared below can only come from this copy.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(pane, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), AboutTab::ABOUT_TEXT);
    }

    // Long lines fill the pane's width and wrap into more lines when the window narrows; the
    // pane scrolls down to the contact line.
    void wrapsAtTheEdgeAndScrollsToTheLastLine()
    {
        QTemporaryDir dir;
        auto app = showAbout(dir.path());
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        TextPane *pane = app->about_tab()->text();
        QCOMPARE(pane->font().family(), textPaneFont().family());
        QCOMPARE(pane->lineWrapMode(), QPlainTextEdit::WidgetWidth);

        const int wide = visualLines(pane->document());
        // The document has 38 blocks, so more than 38 rows means that at least one line wraps at
        // the opening width already.
        QVERIFY(wide > 38);
        QCOMPARE(pane->horizontalScrollBar()->maximum(), 0);
        app->resize(900, 600);
        // The new layout may come only with later events, hence the check that retries.
        QTRY_VERIFY(visualLines(pane->document()) > wide);
        QCOMPARE(pane->horizontalScrollBar()->maximum(), 0);

        QScrollBar *bar = pane->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        // Blocks count from 0: 36 is the contact line, the 37th, and 37 is the empty block after
        // it.
        const QTextBlock contact = pane->document()->findBlockByNumber(36);
        // cursorRect is in viewport coordinates, so a negative top would lie above the visible
        // part and a bottom past the height below it.
        const QRect shown = pane->cursorRect(QTextCursor(contact));
        QVERIFY(shown.top() >= 0);
        QVERIFY(shown.bottom() <= pane->viewport()->height());
    }
};

QTEST_MAIN(TestAboutTab)
#include "test_about_tab.moc"
