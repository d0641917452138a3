/*
 * Presses the two buttons of the file restore page and checks what it shows, asks and writes. Each
 * test builds its own fixture, queues the dialog answers, and then reads back the recorded
 * requests and messages, the status label and the files in a temporary folder. Key files are
 * written before the window starts, or the key list is refreshed afterwards, because a restore
 * uses the key selected in the bar. The round trip test first masks a document through the engine,
 * so that the counts and texts of both directions can be compared.
 */
#include "documents/file_io.h"
#include "documents/file_masker.h"
#include "documents/readers.h"
#include "engine/engine.h"
#include "restore_fixture.h"
#include "ui/restore_file_page.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

// Finds a button by its object name at any depth below parent. The result is null when nothing of
// that name is a QPushButton, so a renamed button shows up in the first test that uses it.
QPushButton *button(QWidget *parent, const QString &name)
{
    return parent->findChild<QPushButton *>(name);
}

// Picks path with "ファイルを開く".
void pick(RestoreFixture &fx, RestoreFilePage *page, const QString &path)
{
    // The answer has to be queued before the click: the click is handled before mouseClick()
    // returns, and the dialog asks for its answer during that time.
    fx.dialogs->answers << path;
    QTest::mouseClick(button(page, u"openDecFileButton"_s), Qt::LeftButton);
}

// Presses "復号して保存", answering the save dialog with dst (empty: cancel).
void restoreTo(RestoreFixture &fx, RestoreFilePage *page, const QString &dst)
{
    fx.dialogs->answers << dst;
    QTest::mouseClick(button(page, u"decFileButton"_s), Qt::LeftButton);
}

// What masking a document and saving it does: every name and company found and every value
// option ticked, the masked copy written at dst in the document's format (a text file holds
// the masked text), and the key file saved in the key folder. Returns the number of values
// replaced; -1 when masking failed.
qint64 maskLikeTheMaskingTab(RestoreFixture &fx, const QString &src, const QString &dst)
{
    // The names and the companies are searched separately, so a word that both searches report
    // would appear twice in the list without removeDuplicates().
    const QString text = read_file(src);
    QStringList words = detect_names(text) + detect_companies(text);
    words.removeDuplicates();
    MaskingEngine &engine = fx.app->engine();
    // The mapping is read after mask_text(), so it covers the values just replaced. The Office
    // branch then applies that mapping to the document itself and leaves the masked plain text
    // unused.
    const QString masked = engine.mask_text(text, {true, true, true, true}, words);
    const Mapping mapping = engine.get_mapping();
    qint64 count = 0;
    const QString suffix = pathSuffix(src);
    if (suffix == u".docx"_s || suffix == u".xlsx"_s || suffix == u".pptx"_s) {
        count = mask_file(src, dst, mapping);
    } else {
        writeFile(dst, masked.toUtf8());
        // Counts token openings, so a value that occurs twice counts twice: "≪仮X-001≫と≪仮X-001≫"
        // gives 2. This holds as long as the source has no "≪仮" of its own.
        count = masked.count(u"≪仮"_s);
    }
    // Saved under the source's base name. The key bar of a window that is already open does not
    // list it until a refresh.
    fx.app->key_mgr().save_key(mapping, QFileInfo(src).completeBaseName());
    return count;
}

} // namespace

// The tests share no window and no folder. Each slot creates a fixture on its stack, so they can
// run in any order or alone.
class TestRestoreFilePage : public QObject
{
    Q_OBJECT

private slots:
    // Test mode redirects the standard locations, which keeps the tests away from the settings and
    // data of the person running them. It has to be on before the first fixture is built.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void buildsItsRowsAndNote()
    {
        RestoreFixture fx;
        fx.start();
        RestoreFilePage *page = fx.tab()->file_page();
        QCOMPARE(fx.tab()->sub_tabs()->widget(1), page);
        QCOMPARE(button(page, u"openDecFileButton"_s)->text(), u"ファイルを開く"_s);
        QCOMPARE(button(page, u"decFileButton"_s)->text(), u"復号して保存"_s);
        QCOMPARE(page->dec_file_lbl()->text(), u"ファイルを選択してください"_s);
        QVERIFY(page->dec_file_status()->text().isEmpty());
        QCOMPARE(page->findChild<QLabel *>(u"decFileNote"_s)->text(),
                 u"※ Word / Excel / PowerPoint / TXT / CSV に対応。書式を保持したまま復号します。"_s);
        // The path tests as false until a file has been picked; afterwards it compares equal to
        // the full path, while the label shows the file name only.
        QVERIFY(!page->dec_file_path());
    }

    // A document masked as the masking tab saves it comes back to its original text.
    void maskedDocumentComesBackWhole_data()
    {
        QTest::addColumn<QString>("source"); // a fixture, or a text written here
        QTest::addColumn<QString>("name");   // the name of the masked copy
        QTest::addColumn<QString>("suffix"); // as the save dialog gets it
        const QString copies = QStringLiteral(VERINDO_FIXTURES "/copies/");
        // The source column holds either a real path or the bare word "text", which the test body
        // takes as a request to write its own sample.
        QTest::newRow("Word") << copies + u"word.docx"_s << u"契約書.docx"_s << u".docx"_s;
        QTest::newRow("workbook") << copies + u"book.xlsx"_s << u"見積書.xlsx"_s << u".xlsx"_s;
        QTest::newRow("presentation") << copies + u"slides.pptx"_s << u"提案.pptx"_s << u".pptx"_s;
        // The expected suffix keeps its capitals, so the proposed name is "Report_復号済.DOCX" and
        // the filter pattern is "*.DOCX".
        QTest::newRow("Word, suffix in capitals") << copies + u"word.docx"_s << u"Report.DOCX"_s << u".DOCX"_s;
        QTest::newRow("text") << u"text"_s << u"回答.txt"_s << u".txt"_s;
        QTest::newRow("CSV") << u"text"_s << u"一覧.csv"_s << u".csv"_s;
        // Without a suffix the proposal is "メモ_復号済", the filter label starts with the space before
        // "ファイル", and the pattern is a plain "*".
        QTest::newRow("no suffix") << u"text"_s << u"メモ"_s << u""_s;
    }
    void maskedDocumentComesBackWhole()
    {
        QFETCH(QString, source);
        QFETCH(QString, name);
        QFETCH(QString, suffix);
        RestoreFixture fx;
        fx.start();
        // The sample is always written as source.txt; only the masked copy gets the row's name.
        // The person's name occurs twice in it, so the count has to include repeats.
        if (source == u"text"_s) {
            source = fx.path(u"source.txt"_s);
            writeFile(source, u"担当：山田太郎様\n株式会社テスト商事 03-1234-5678\nyamada@example.com へ、山田太郎様宛て。"_s
                                  .toUtf8());
        } else {
            // A copy named like the masked one, so the key file is named after it too.
            QVERIFY(QFile::copy(source, fx.path(u"source"_s + pathSuffix(name))));
            source = fx.path(u"source"_s + pathSuffix(name));
        }
        const QString masked = fx.path(name);
        const qint64 replaced = maskLikeTheMaskingTab(fx, source, masked);
        // Rules out both -1 for a failed masking and 0 for nothing found. With nothing masked, the
        // comparison at the end would hold without any restoring.
        QVERIFY(replaced > 0);
        QVERIFY(read_file(masked) != read_file(source));
        // The window was started before the key existed. The refresh lists the new key and selects
        // it, as it is the only one in the folder.
        QTest::mouseClick(button(fx.bar(), u"refreshKeysButton"_s), Qt::LeftButton);

        RestoreFilePage *page = fx.tab()->file_page();
        pick(fx, page, masked);
        const ScriptedDialogs::FileRequest open = fx.dialogs->requests.last();
        QCOMPARE(open.kind, u"open"_s);
        QCOMPARE(open.types.size(), 2);
        QCOMPARE(open.types[0].label, u"対応ファイル"_s);
        QCOMPARE(open.types[0].patterns,
                 (QStringList{u"*.txt"_s, u"*.csv"_s, u"*.docx"_s, u"*.xlsx"_s, u"*.pptx"_s}));
        QCOMPARE(open.types[1].label, u"すべて"_s);
        QCOMPARE(page->dec_file_lbl()->text(), name);

        // The restored file goes into a folder of its own, so that the listing at the end shows
        // just what the restore wrote there. The folder is made first, since a missing destination
        // folder is an error.
        const QString restored = fx.path(u"out/restored"_s + suffix);
        QDir(fx.dir.path()).mkdir(u"out"_s);
        restoreTo(fx, page, restored);
        // value(0) gives an empty message when the list is empty, where messages[0] would be out
        // of range.
        QVERIFY2(fx.dialogs->messages.isEmpty(), qPrintable(fx.dialogs->messages.value(0).text));
        const ScriptedDialogs::FileRequest save = fx.dialogs->requests.last();
        QCOMPARE(save.kind, u"save"_s);
        QCOMPARE(save.defaultSuffix, suffix);
        // "契約書.docx" is proposed as "契約書_復号済.docx": the base name, the mark, and then the suffix.
        QCOMPARE(save.initial, QFileInfo(name).completeBaseName() + u"_復号済"_s + suffix);
        QCOMPARE(save.types.size(), 1);
        QCOMPARE(save.types[0].label, suffix + u" ファイル"_s);
        QCOMPARE(save.types[0].patterns, QStringList{u"*"_s + suffix});

        // Masking and restoring must agree on the number, so both have to count occurrences and
        // not distinct values.
        QCOMPARE(page->dec_file_status()->text(), u"復号完了：%1 件"_s.arg(replaced));
        // Compares the texts read from the two files, not their bytes, so a difference in
        // formatting alone would not be noticed here.
        QCOMPARE(read_file(restored), read_file(source));
        // The masked copy is left as it was, and nothing else is written beside the restored one.
        QVERIFY(read_file(masked) != read_file(source));
        QCOMPARE(QDir(fx.path(u"out"_s)).entryList(QDir::Files), QStringList{QFileInfo(restored).fileName()});
    }

    void copyFormatFollowsTheSourceAndEveryOccurrenceCounts()
    {
        RestoreFixture fx;
        writeKey(fx.keyPath(u"k_key.csv"_s), {{u"≪仮X-001≫"_s, u"山田"_s}});
        fx.start();
        const QString src = fx.path(u"word.docx"_s);
        QVERIFY(QFile::copy(QStringLiteral(VERINDO_FIXTURES "/copies/word.docx"), src));
        // A Mapping goes from the original value to its token, the reverse of the key file's
        // pairs. Two names share one token here, so the key knows a single token although the
        // document holds several occurrences of it.
        Mapping mapping;
        mapping.insert(u"山田太郎"_s, u"≪仮X-001≫"_s);
        mapping.insert(u"佐藤花子"_s, u"≪仮X-001≫"_s);
        const qint64 masked = mask_file(src, fx.path(u"masked.docx"_s), mapping);
        // At least two are needed: with one occurrence, counting tokens and counting occurrences
        // would give the same number.
        QVERIFY(masked >= 2);

        RestoreFilePage *page = fx.tab()->file_page();
        pick(fx, page, fx.path(u"masked.docx"_s));
        // A name ending in .txt still gets a Word document.
        restoreTo(fx, page, fx.path(u"restored.txt"_s));
        QCOMPARE(page->dec_file_status()->text(), u"復号完了：%1 件"_s.arg(masked));
        // A .docx file is a ZIP archive, which begins with the letters PK. The text is then read
        // with the Word reader directly, because the name ends in .txt.
        QVERIFY(readFile(fx.path(u"restored.txt"_s)).startsWith("PK"));
        QVERIFY(readers::docx(fx.path(u"restored.txt"_s)).contains(u"山田"_s));

        // A document without a token of the key is copied all the same.
        writeFile(fx.path(u"plain.txt"_s), "nothing to restore");
        pick(fx, page, fx.path(u"plain.txt"_s));
        restoreTo(fx, page, fx.path(u"plain_out.txt"_s));
        // Zero replacements are reported as a finished restore, not as a warning, and the bytes of
        // the text file come out unchanged.
        QCOMPARE(page->dec_file_status()->text(), u"復号完了：0 件"_s);
        QCOMPARE(readFile(fx.path(u"plain_out.txt"_s)), QByteArray("nothing to restore"));
    }

    void restoreStopsBeforeWritingWhenSomethingIsMissing_data()
    {
        QTest::addColumn<bool>("document");
        QTest::addColumn<bool>("key");
        QTest::addColumn<QString>("save"); // the save dialog's answer
        // Holds the kind, the title and a part of the text, separated by single spaces. The body
        // splits it at the spaces, so none of the three may contain one.
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("dialogs"); // file dialogs opened by the press
        // With both missing, the message is about the document: it is checked before the key, and
        // both checks come before the save dialog.
        QTest::newRow("no document, no key") << false << false << u"out.txt"_s
                                             << u"warning 警告 復号するファイルを選択してください"_s << 0;
        QTest::newRow("no key") << true << false << u"out.txt"_s
                                << u"warning 警告 キーファイルを選択してください"_s << 0;
        QTest::newRow("save cancelled") << true << true << QString() << QString() << 1;
        QTest::newRow("destination folder missing")
            << true << true << u"none/out.txt"_s << u"error エラー none"_s << 1;
    }
    void restoreStopsBeforeWritingWhenSomethingIsMissing()
    {
        QFETCH(bool, document);
        QFETCH(bool, key);
        QFETCH(QString, save);
        QFETCH(QString, message);
        QFETCH(int, dialogs);
        RestoreFixture fx;
        if (key)
            writeKey(fx.keyPath(u"k_key.csv"_s), {{u"≪仮X-001≫"_s, u"山田"_s}});
        fx.start();
        RestoreFilePage *page = fx.tab()->file_page();
        // A status that no restore here could produce: in.txt holds one token, so a finished
        // restore would show 1. If 7 is still there at the end, the page left its status alone.
        page->dec_file_status()->setText(u"復号完了：7 件"_s);
        writeFile(fx.path(u"in.txt"_s), u"≪仮X-001≫"_s.toUtf8());
        if (document)
            pick(fx, page, fx.path(u"in.txt"_s));
        // Picking the document has already recorded one request, so only the growth from here on
        // counts the dialogs of the restore.
        const qsizetype before = fx.dialogs->requests.size();

        // A cancel has to reach the dialog as an empty string; passing it through fx.path() would
        // turn it into a path.
        restoreTo(fx, page, save.isEmpty() ? QString() : fx.path(save));
        QCOMPARE(fx.dialogs->requests.size() - before, dialogs);
        if (message.isEmpty()) {
            QVERIFY(fx.dialogs->messages.isEmpty());
        } else {
            QCOMPARE(fx.dialogs->messages.size(), 1);
            const ScriptedDialogs::Message shown = fx.dialogs->messages.first();
            const QStringList expected = message.split(u' ');
            QCOMPARE(shown.kind, expected[0]);
            QCOMPARE(shown.title, expected[1]);
            QVERIFY2(shown.text.contains(expected[2]), qPrintable(shown.text));
        }
        QCOMPARE(page->dec_file_status()->text(), u"復号完了：7 件"_s);
        // The key file does not appear because it lies in the key folder, not beside in.txt. An
        // out.txt or a leftover temporary file would make the list longer.
        QCOMPARE(QDir(fx.dir.path()).entryList(QDir::Files), (QStringList{u"in.txt"_s, u"settings.json"_s}));
    }

    void brokenKeyShowsItsErrorAndWritesNothing()
    {
        RestoreFixture fx;
        // The quote before the token is never closed, so the record has no end. The file is still
        // listed and selected by its name; its content matters only when the restore reads it.
        writeFile(fx.keyPath(u"broken_key.csv"_s), "仮名,元の値\r\n\"≪仮X-001≫,山田\r\n");
        fx.start();
        RestoreFilePage *page = fx.tab()->file_page();
        writeFile(fx.path(u"in.txt"_s), u"≪仮X-001≫"_s.toUtf8());
        pick(fx, page, fx.path(u"in.txt"_s));
        restoreTo(fx, page, fx.path(u"out.txt"_s));
        QCOMPARE(fx.dialogs->messages.size(), 1);
        QCOMPARE(fx.dialogs->messages[0].title, u"エラー"_s);
        QVERIFY2(fx.dialogs->messages[0].text.contains(u"broken_key.csv"_s), qPrintable(fx.dialogs->messages[0].text));
        QVERIFY(page->dec_file_status()->text().isEmpty());
        QVERIFY(!QFile::exists(fx.path(u"out.txt"_s)));
    }

    void pickingKeepsTheLastChoiceAndTheStatus()
    {
        RestoreFixture fx;
        writeKey(fx.keyPath(u"k_key.csv"_s), {{u"≪仮X-001≫"_s, u"山田"_s}});
        fx.start();
        RestoreFilePage *page = fx.tab()->file_page();
        // The same token twice gives a status of 2. That status describes the last restore, so the
        // picks that follow must not clear it.
        writeFile(fx.path(u"first.txt"_s), u"≪仮X-001≫と≪仮X-001≫"_s.toUtf8());
        writeFile(fx.path(u"second.csv"_s), "x");
        pick(fx, page, fx.path(u"first.txt"_s));
        restoreTo(fx, page, fx.path(u"out.txt"_s));
        QCOMPARE(page->dec_file_status()->text(), u"復号完了：2 件"_s);

        pick(fx, page, fx.path(u"second.csv"_s));
        QCOMPARE(page->dec_file_lbl()->text(), u"second.csv"_s);
        QCOMPARE(page->dec_file_path(), fx.path(u"second.csv"_s));
        QCOMPARE(page->dec_file_status()->text(), u"復号完了：2 件"_s);
        // An empty answer is a cancelled dialog, and the page keeps second.csv as its choice.
        pick(fx, page, QString());
        QCOMPARE(page->dec_file_lbl()->text(), u"second.csv"_s);
        QCOMPARE(page->dec_file_path(), fx.path(u"second.csv"_s));
    }
};

// Creates the QApplication that widgets need and runs every private slot. The .moc file is
// included below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestRestoreFilePage)
#include "test_restore_file_page.moc"
