// Masking in the masking tab, the two saves with their key files, the reset, and the way back
// from a saved result to the original text.
#include "mask_fixture.h"

#include "documents/file_decryptor.h"
#include "documents/file_masker.h"
#include "documents/key_manager.h"
#include "documents/readers.h"
#include "ui/theme.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

// The expected counts and values below depend on the wording of this text, for example 5 values
// with every pattern on. Editing the fixture means going through those rows again, and through the
// character count in test_mask_tab_open.cpp.
const QString contract = u"window/contract.txt"_s;
// The text save and the copy share this warning. It is also the answer to a copy without a
// document, where masking itself would ask for a file to be opened.
const QString notMasked = u"先に「仮名化実行」を押してください"_s;

} // namespace

// Each test builds its own MaskFixture, so no document, mapping or key file passes from one test
// to the next. A path put into dialogs->answers answers the next file request, so it must be
// queued before the click; with no answer queued the request counts as cancelled. The dialogs
// record every request and message, and opening a document is itself a request, which is why the
// request counts below start from 1 once a document is open. Slots ending in _data supply the rows
// for the test of the same name.
class TestMaskTabMask : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once, before the first test.
    void initTestCase()
    {
        // Standard locations now point to test folders, so a run leaves the user's own settings
        // and data alone.
        QStandardPaths::setTestModeEnabled(true);
        // The cast result is dereferenced unchecked. It holds because QTEST_MAIN creates a
        // QApplication in a widgets build; a plain QCoreApplication would give null here.
        applyTheme(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    void actionsBeforeTheirTimeOnlyWarn_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("warning");
        QTest::newRow("masking without a document") << false << u"maskButton"_s << u"ファイルを開いてください"_s;
        QTest::newRow("text save before masking") << true << u"saveTextButton"_s << notMasked;
        QTest::newRow("copy before masking") << true << u"saveOriginalButton"_s << notMasked;
        QTest::newRow("copy without a document") << false << u"saveOriginalButton"_s << notMasked;
        // An empty warning means that no message at all may appear: a reset with nothing to reset
        // stays silent.
        QTest::newRow("reset without a document") << false << u"resetButton"_s << QString();
    }
    void actionsBeforeTheirTimeOnlyWarn()
    {
        QFETCH(bool, open);
        QFETCH(QString, button);
        QFETCH(QString, warning);
        MaskFixture fx;
        if (open)
            fx.open(MaskFixture::fixture(contract));
        // Taken after the opening, so the comparison at the end shows that the click itself left
        // the status alone.
        const QString status = fx.status();
        fx.click(button);
        if (warning.isEmpty()) {
            QVERIFY(fx.dialogs->messages.isEmpty());
        } else {
            QCOMPARE(fx.dialogs->messages.size(), 1);
            QCOMPARE(fx.dialogs->messages[0].kind, u"warning"_s);
            QCOMPARE(fx.dialogs->messages[0].title, u"警告"_s);
            QCOMPARE(fx.dialogs->messages[0].text, warning);
        }
        QVERIFY(fx.tab()->masked_text().isEmpty());
        QCOMPARE(fx.status(), status);
        // The one request allowed is that of the opening. A refused save must stop before it asks
        // for a file name.
        QCOMPARE(fx.dialogs->requests.size(), open ? 1 : 0);
        QVERIFY(fx.keyFiles().isEmpty());
    }

    void maskingReportsTheNumberOfValues_data()
    {
        // The four switches go to setPatterns in this order. The rows of
        // excludedWordsComeBackIntact show the first covering yen amounts and the last covering
        // addresses.
        QTest::addColumn<QList<bool>>("switches");
        QTest::addColumn<QStringList>("freeWords");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("hidden");

        // Masking with nothing to hide is still a completed run: it reports 0 and yields a masked
        // text equal to the original, not an empty one.
        QTest::newRow("nothing to hide") << QList<bool>{false, false, false, false} << QStringList()
                                         << u"仮名化完了：0 件を変換しました"_s << QStringList();
        // Four switches give five values because the amount pattern finds two, 150万円 and ¥20,000.
        QTest::newRow("every pattern")
            << QList<bool>{true, true, true, true} << QStringList() << u"仮名化完了：5 件を変換しました"_s
            << QStringList{u"150万円"_s, u"¥20,000"_s, u"03-1234-5678"_s, u"taro.yamada@example.co.jp"_s,
                           u"東京都千代田区丸の内1-1-1"_s};
        // A free word the text does not hold still gets its token and counts.
        QTest::newRow("free words, one absent")
            << QList<bool>{false, false, false, false} << QStringList{u"青葉"_s, u" 北斗 "_s, u"存在しない語"_s}
            << u"仮名化完了：3 件を変換しました"_s << QStringList{u"青葉"_s, u"北斗"_s};
    }
    void maskingReportsTheNumberOfValues()
    {
        QFETCH(QList<bool>, switches);
        QFETCH(QStringList, freeWords);
        QFETCH(QString, status);
        QFETCH(QStringList, hidden);
        MaskFixture fx;
        fx.setPatterns(switches[0], switches[1], switches[2], switches[3]);
        fx.open(MaskFixture::fixture(contract));
        for (const QString &word : freeWords)
            fx.tab()->add_free_row(word);
        fx.click(u"maskButton"_s);
        // The number is the count of mapped values, not of places replaced, so a value that occurs
        // twice adds 1.
        QCOMPARE(fx.status(), status);
        const QString masked = fx.tab()->masked_text();
        QCOMPARE(fx.preview()->toPlainText(), masked);
        for (const QString &value : hidden)
            QVERIFY2(!masked.contains(value), qPrintable(value));
        // Every token expected in these tests begins with ≪仮, so the mark must be there exactly
        // when the row expects something hidden.
        QCOMPARE(masked.count(u"≪仮"_s) > 0, !hidden.isEmpty());
        if (hidden.isEmpty())
            QCOMPARE(masked, fx.tab()->original_text());
    }

    void tickedNamesAndCompaniesAreMasked()
    {
        MaskFixture fx;
        // With the patterns off, tokens can come only from the two candidate lists and the free
        // word, which keeps the numbers checked below predictable.
        fx.setPatterns(false, false, false, false);
        fx.open(MaskFixture::fixture(contract));
        fx.tab()->name_cands()->set_candidates({u"山田太郎"_s, u"佐藤花子"_s});
        // Candidates arrive ticked, so only 佐藤花子 at index 1 has to be switched off here.
        fx.tab()->name_cands()->set_checked(1, false);
        fx.tab()->co_cands()->set_candidates({u"株式会社青葉商事"_s});
        fx.tab()->add_free_row(u"北斗"_s);
        fx.click(u"maskButton"_s);
        const QString masked = fx.tab()->masked_text();
        QVERIFY(!masked.contains(u"山田太郎"_s));
        QVERIFY(!masked.contains(u"株式会社青葉商事"_s));
        QVERIFY(!masked.contains(u"北斗"_s));
        QVERIFY(masked.contains(u"佐藤花子"_s));
        // Longest first: the company, the name, the free word.
        const Mapping mapping = fx.app->engine().get_mapping();
        // One number series runs through all three sources, by length: 株式会社青葉商事 (8 characters)
        // gets 001, 山田太郎 (4) gets 002 and 北斗 (2) gets 003. The unticked name uses up no number.
        // Masking long values first also keeps a short one from breaking up a longer one that
        // contains it.
        QCOMPARE(mapping.value(u"北斗"_s), u"≪仮X-003≫"_s);
        QCOMPARE(mapping.value(u"株式会社青葉商事"_s), u"≪仮X-001≫"_s);
        // Four highlighted tokens for three mapped values: places are counted here, and 山田太郎
        // stands in the contract twice.
        QCOMPARE(fx.pseudo().size(), 4);
    }

    void excludedWordsComeBackIntact_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<bool>>("switches");
        QTest::addColumn<QStringList>("freeWords");
        QTest::addColumn<QStringList>("excluded");
        QTest::addColumn<QString>("masked");

        // The exclusion protects the digit in both places where 第1条 occurs, also at the start of
        // 第1条の2. Only the 1 in 契約金1件 is left to be masked.
        QTest::newRow("a single-digit free word")
            << u"第1条 契約金1件、第1条の2"_s << QList<bool>{false, false, false, false} << QStringList{u"1"_s}
            << QStringList{u"第1条"_s} << u"第1条 契約金≪仮X-001≫件、第1条の2"_s;
        // The token ends where the excluded word begins, so it covers 東京都港区芝公園4-2-8 only. The
        // rest, 山田ビル3階, stays as it was, including the 3階 behind the excluded word.
        QTest::newRow("an address running into an excluded word")
            << u"送付先：東京都港区芝公園4-2-8山田ビル3階"_s << QList<bool>{false, false, false, true} << QStringList()
            << QStringList{u"山田ビル"_s} << u"送付先：≪仮A-001≫山田ビル3階"_s;
        // The amount pattern would match ¥1,000 inside the excluded ¥1,000プラン. That match has to
        // be dropped while ¥2,000, the same kind of value, is still masked.
        QTest::newRow("a pattern inside an excluded word")
            << u"¥1,000プランと¥2,000"_s << QList<bool>{true, false, false, false} << QStringList()
            << QStringList{u"¥1,000プラン"_s} << u"¥1,000プランと≪仮$-001≫"_s;
        // Outside the excluded words only the last 10 remains. All free words have length 1, so
        // they are numbered in the order entered: 0 is 001 and 1 is 002, which turns 10 into 002
        // followed by 001. The tokens contain 0 and 1 themselves, so this passes only if inserted
        // tokens are not masked again. Likewise, placeholders built from digits, a W or the
        // control character would be hit by these free words and could not be turned back.
        QTest::newRow("one excluded word inside another, and digits of every kind")
            << u"W0 第10条 第1条 10"_s << QList<bool>{false, false, false, false}
            << QStringList{u"0"_s, u"1"_s, u"W"_s, u"\u0001"_s}
            << QStringList{u"第1条"_s, u"第10条"_s, u"W0"_s}
            << u"W0 第10条 第1条 ≪仮X-002≫≪仮X-001≫"_s;
    }
    void excludedWordsComeBackIntact()
    {
        QFETCH(QString, text);
        QFETCH(QList<bool>, switches);
        QFETCH(QStringList, freeWords);
        QFETCH(QStringList, excluded);
        QFETCH(QString, masked);
        MaskFixture fx;
        fx.setPatterns(switches[0], switches[1], switches[2], switches[3]);
        fx.openText(text);
        for (const QString &word : freeWords)
            fx.tab()->add_free_row(word);
        // Exclusions are entered before masking, since the run has to know them when it replaces
        // values.
        for (const QString &word : excluded)
            fx.tab()->exclude_word(word);
        fx.click(u"maskButton"_s);
        QCOMPARE(fx.tab()->masked_text(), masked);
        // Exclusions outlive a masking run.
        QCOMPARE(fx.tab()->word_excludes().size(), excluded.size());
    }

    void anExcludedTickedNameStaysButIsStillMapped()
    {
        MaskFixture fx;
        fx.setPatterns(false, false, false, false);
        fx.open(MaskFixture::fixture(contract));
        fx.tab()->name_cands()->set_candidates({u"山田太郎"_s});
        fx.tab()->exclude_word(u"山田太郎"_s);
        // Excluding a word does not untick it in the candidate list, so the name still goes into
        // the run.
        QVERIFY(fx.tab()->name_cands()->is_checked(0));
        fx.click(u"maskButton"_s);
        QCOMPARE(fx.tab()->masked_text(), fx.tab()->original_text());
        // The text is unchanged, yet 1 is reported, because the ticked name received its token in
        // the mapping. Do not read the number as proof that something was replaced.
        QCOMPARE(fx.status(), u"仮名化完了：1 件を変換しました"_s);
        QCOMPARE(fx.app->engine().get_mapping().value(u"山田太郎"_s), u"≪仮X-001≫"_s);
    }

    void maskingAgainStartsAfresh()
    {
        MaskFixture fx;
        fx.open(MaskFixture::fixture(contract));
        fx.click(u"maskButton"_s);
        const QString first = fx.tab()->masked_text();
        // Turns every occurrence of the phone token back into the number, in the masked text only.
        fx.tab()->demask_all_token(u"≪仮T-001≫"_s, u"03-1234-5678"_s);
        // Guards the comparison below: had the correction changed nothing, a second run that did
        // nothing would pass as well.
        QVERIFY(fx.tab()->masked_text() != first);
        fx.click(u"maskButton"_s);
        // Equality includes the token numbers, so the second run must start from the original text
        // and must also number from 001 again.
        QCOMPARE(fx.tab()->masked_text(), first);
        QCOMPARE(fx.preview()->toPlainText(), first);
    }

    void resetGoesBackToTheDocument()
    {
        MaskFixture fx;
        fx.open(MaskFixture::fixture(contract));
        // While the exclusion stands, the number is not offered as a detected value. That makes
        // its return after the reset a sign that the exclusions are gone.
        fx.tab()->exclude_word(u"03-1234-5678"_s);
        fx.click(u"maskButton"_s);
        fx.click(u"resetButton"_s);
        QCOMPARE(fx.status(), u"リセットしました"_s);
        QVERIFY(fx.tab()->masked_text().isEmpty());
        QVERIFY(fx.tab()->word_excludes().isEmpty());
        // The mapping goes together with the masked text; pairs left over here would belong to a
        // run that no longer exists.
        QVERIFY(fx.app->engine().get_mapping().isEmpty());
        QCOMPARE(fx.preview()->toPlainText(), fx.tab()->original_text());
        QVERIFY(fx.detected().contains(u"03-1234-5678"_s));
        QCOMPARE(fx.fileLabel(), u"contract.txt"_s);
        // After a reset the tab is back in the state before the first masking, so saving is
        // refused again although the document is still open.
        fx.click(u"saveTextButton"_s);
        QCOMPARE(fx.dialogs->messages.last().text, notMasked);
    }

    void savingTheTextWritesItAndItsKey()
    {
        MaskFixture fx;
        fx.open(MaskFixture::fixture(contract));
        fx.click(u"maskButton"_s);
        // The correction makes the text and the key differ on purpose: the saved text shows the
        // number again, while the key still has its pair.
        fx.tab()->demask_all_token(u"≪仮T-001≫"_s, u"03-1234-5678"_s);
        const QString out = fx.path(u"out.txt"_s);
        fx.dialogs->answers << out;
        fx.click(u"saveTextButton"_s);

        // A reference into the recorded list. It stays valid only as long as no further request is
        // added, so read it before the next click that opens a dialog.
        const ScriptedDialogs::FileRequest &request = fx.dialogs->requests.last();
        QCOMPARE(request.kind, u"save"_s);
        QCOMPARE(request.initial, u"仮名_contract.txt"_s);
        QCOMPARE(request.defaultSuffix, u".txt"_s);
        QCOMPARE(request.types.size(), 1);
        QCOMPARE(request.types[0].label, u"テキストファイル"_s);
        QCOMPARE(request.types[0].patterns, QStringList{u"*.txt"_s});

        // The text as the preview shows it, corrections included; UTF-8 without byte-order mark.
        QString expected = fx.tab()->masked_text();
#ifdef Q_OS_WIN
        // The text save writes the platform's line ends, so on Windows each line feed becomes CR
        // LF in the file.
        expected.replace(u'\n', u"\r\n"_s);
#endif
        // Compared as raw bytes, since decoding first could hide a byte-order mark or other line
        // ends.
        QCOMPARE(readFile(out), expected.toUtf8());
        QVERIFY(expected.contains(u"03-1234-5678"_s));
        const QStringList keys = fx.keyFiles();
        QCOMPARE(keys.size(), 1);
        // Only the start of the key name is checked, the document's name without its suffix and an
        // underscore; what follows is left open.
        QVERIFY(keys[0].startsWith(u"contract_"_s));
        // The key lists every pair of the run, also the one corrected back.
        const QString keyPath = QDir(fx.keyDir).filePath(keys[0]);
        QCOMPARE(fx.app->key_mgr().load_key(keyPath), fx.app->engine().get_mapping());
        QCOMPARE(fx.status(), u"保存完了  キー："_s + keys[0]);
        QCOMPARE(fx.dialogs->messages.size(), 1);
        QCOMPARE(fx.dialogs->messages[0].kind, u"information"_s);
        QCOMPARE(fx.dialogs->messages[0].title, u"保存完了"_s);
        // The output path is shown just as the dialog returned it, while the key path is shown
        // with native separators. On Windows the two can therefore look different.
        QCOMPARE(fx.dialogs->messages[0].text, u"仮名化テキスト:\n"_s + out + u"\n\nキーファイル:\n"_s
                                                   + QDir::toNativeSeparators(keyPath));
    }

    void savingACopyInTheDocumentsFormat_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ext");
        QTest::newRow("Word document") << u"copies/word.docx"_s << u"word.docx"_s << u".docx"_s;
        QTest::newRow("workbook") << u"copies/book.xlsx"_s << u"book.xlsx"_s << u".xlsx"_s;
        QTest::newRow("presentation") << u"copies/slides.pptx"_s << u"slides.pptx"_s << u".pptx"_s;
        QTest::newRow("CSV") << u"window/members.csv"_s << u"members.csv"_s << u".csv"_s;
        // The source is the same Word document under a name in capitals. The proposal, the default
        // suffix and the file type must still use the lower-case .docx.
        QTest::newRow("suffix in capitals") << u"copies/word.docx"_s << u"報告書.DOCX"_s << u".docx"_s;
    }
    void savingACopyInTheDocumentsFormat()
    {
        QFETCH(QString, source);
        QFETCH(QString, name);
        QFETCH(QString, ext);
        MaskFixture fx;
        // The fixture is copied under the row's name, because both the proposed name and the key
        // name are derived from the opened file's name.
        QVERIFY(QFile::copy(MaskFixture::fixture(source), fx.path(name)));
        fx.open(fx.path(name));
        fx.tab()->add_free_row(u"山田太郎"_s);
        fx.click(u"maskButton"_s);
        // Removes only the last suffix, so dots earlier in a name would stay part of the stem.
        const QString stem = QFileInfo(name).completeBaseName();
        const QString out = fx.path(u"copy"_s + ext);
        fx.dialogs->answers << out;
        fx.click(u"saveOriginalButton"_s);

        const ScriptedDialogs::FileRequest &request = fx.dialogs->requests.last();
        QCOMPARE(request.initial, u"仮名_"_s + stem + ext);
        QCOMPARE(request.defaultSuffix, ext);
        QCOMPARE(request.types.size(), 1);
        QCOMPARE(request.types[0].label, ext + u" ファイル"_s);
        QCOMPARE(request.types[0].patterns, QStringList{u"*"_s + ext});

        // The copy is the one the mapping of the run gives, and the status counts its replacements.
        const QString again = fx.path(u"again"_s + ext);
        // A second masking from the same source and mapping, run without the window, supplies both
        // the expected content and the expected count.
        const qint64 count = mask_file(fx.path(name), again, fx.app->engine().get_mapping());
        // Without a replacement the comparison below would also hold for an unmasked copy.
        QVERIFY(count > 0);
        // Compares the extracted text, not the bytes, so differences in the container files do not
        // matter.
        QCOMPARE(read_file(out), read_file(again));
        QVERIFY(!read_file(out).contains(u"山田太郎"_s));
        const QStringList keys = fx.keyFiles();
        QCOMPARE(keys.size(), 1);
        QVERIFY(keys[0].startsWith(stem + u'_'));
        // Unlike the status after masking, this number counts the replacements made in the copy,
        // so it can be higher than the number of mapped values.
        QCOMPARE(fx.status(), u"保存完了（"_s + QString::number(count) + u" 件）  キー："_s + keys[0]);
        QCOMPARE(fx.dialogs->messages.size(), 1);
        // What the copy still holds (values where the preview never shows them, its authors ...) is named after
        // the paths; a copy with nothing to tell gets the plain completion message.
        const QString notices = MaskTab::copy_notices(maskCopy(fx.path(name), fx.path(u"third"_s + ext),
                                                                fx.app->engine().get_mapping()));
        const ScriptedDialogs::Message &message = fx.dialogs->messages[0];
        // A plain information box is used when there is nothing to tell; otherwise the report box,
        // which can offer an action.
        QCOMPARE(message.kind, notices.isEmpty() ? u"information"_s : u"report"_s);
        QCOMPARE(message.title, u"保存完了"_s);
        QCOMPARE(message.text, u"仮名化ファイル:\n"_s + out + u"\n\nキーファイル:\n"_s
                                   + QDir::toNativeSeparators(QDir(fx.keyDir).filePath(keys[0])) + notices);
    }

    void aCopyThatStillHoldsValuesSaysWhichAndMendsThemInOneStep()
    {
        MaskFixture fx;
        // Values in the header, a comment, a text box, the properties ... that the preview never shows.
        fx.open(MaskFixture::fixture(u"leaks/word_places.docx"_s));
        // A free word entered beforehand, to show below that the added values go behind it and do
        // not replace it.
        fx.tab()->add_free_row(u"既にある語"_s);
        fx.click(u"maskButton"_s);
        const QString out = fx.path(u"copy.docx"_s);
        fx.dialogs->answers << out;
        // Answers the report as if its button had been pressed. It must be queued before the save,
        // because the report appears during that click.
        fx.dialogs->reportActions << true;
        fx.click(u"saveOriginalButton"_s);
        // Reads the leftover values from the saved copy itself, so the message is checked against
        // the file and not against its own source.
        const QStringList unmasked = unshownValues(out);
        // Guards the loops below, which would check nothing if the copy held no such values.
        QVERIFY(!unmasked.isEmpty());
        QCOMPARE(fx.dialogs->messages.size(), 1);
        const QString text = fx.dialogs->messages[0].text;
        QCOMPARE(fx.dialogs->messages[0].kind, u"report"_s);
        QVERIFY(!fx.dialogs->lastAction.isEmpty());
        QVERIFY(text.contains(u"プレビューに表示されない場所"_s));
        for (const QString &value : unmasked)
            QVERIFY2(text.contains(u"・"_s + value + u'\n'), qPrintable(value));
        // The button added every listed value once, after the free words already there, and masked again;
        // the next click saves.
        const QStringList words = fx.tab()->get_free_words();
        QCOMPARE(words.first(), u"既にある語"_s);
        // Exactly one row for each value: pressing the button must not enter a value twice.
        for (const QString &value : unmasked)
            QCOMPARE(words.count(value), 1);
        // Being in the mapping shows that masking ran again after the words were added; adding the
        // rows alone would not put them there.
        for (const QString &value : unmasked)
            QVERIFY2(fx.app->engine().get_mapping().contains(value), qPrintable(value));
        QVERIFY(!fx.tab()->masked_text().isEmpty());
        QCOMPARE(fx.app->focusWidget(), fx.find<QPushButton>(u"saveOriginalButton"_s));
        // Saved under a second name, so the check at the end reads the new copy and not the first
        // one.
        fx.dialogs->answers << fx.path(u"again.docx"_s);
        fx.click(u"saveOriginalButton"_s);
        // The two messages are those of the two saves. The masking run in between shows none of
        // its own.
        QCOMPARE(fx.dialogs->messages.size(), 2);
        QCOMPARE(fx.dialogs->messages[1].kind, u"information"_s);
        QVERIFY(unshownValues(fx.path(u"again.docx"_s)).isEmpty());
    }

    // A masking that did not go through (here: no document) must not tell the user to save again.
    void addingWordsAsksForASaveOnlyAfterMasking()
    {
        MaskFixture fx;
        // Called directly, as the report's button would do, but with no document open, so the
        // masking inside ends in the usual warning.
        fx.tab()->add_and_mask({u"山田太郎"_s});
        QCOMPARE(fx.dialogs->messages.size(), 1);
        QCOMPARE(fx.dialogs->messages[0].kind, u"warning"_s);
        QVERIFY2(!fx.status().contains(u"もう一度保存"_s), qPrintable(fx.status()));
        // The focus may move to the save button only once there is a masked result to save.
        QVERIFY(fx.app->focusWidget() != fx.find<QPushButton>(u"saveOriginalButton"_s));
    }

    void aValueOverABorderIsShownOnOneLine()
    {
        // Values as they come from text that runs across a table cell or a paragraph: one holds a
        // tab, the other a line feed.
        const QString notice = MaskTab::unplaced_notice({u"山田太郎\t12345"_s, u"様\n注記"_s});
        QVERIFY(notice.startsWith(u"\n\n注意："_s));
        QVERIFY(notice.contains(u"境目"_s));
        // Each tab or line feed becomes " / ", so 様 and 注記 share one line. Left as it was, the
        // line feed would make one value look like two entries.
        QVERIFY(notice.contains(u"・山田太郎 / 12345\n・様 / 注記\n"_s));
    }

    // The box scrolls, so it lists every value, however many.
    void theNoticeListsEveryValue()
    {
        QStringList values;
        // Numbers 0 to 400 give 401 values, so 値400 below is the last one.
        for (int i = 0; i < 401; ++i)
            values << u"<b>値%1</b>"_s.arg(i);
        const QString notice = MaskTab::unmasked_notice(values);
        QVERIFY(notice.startsWith(u"\n\n"_s));
        // The bullet is counted over the whole notice, so the introductory text must not contain
        // that character.
        QCOMPARE(notice.count(u"・"_s), 401);
        // The tags must appear literally: document text is shown as it is, not turned into
        // formatting.
        QVERIFY(notice.contains(u"・<b>値400</b>\n"_s));
        // ほか would introduce a remainder left out of the list.
        QVERIFY(!notice.contains(u"ほか"_s));
    }

    void proposedNamesAreMaskedWithTheMapping_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("ext");
        QTest::newRow("copy in its own format") << u"saveOriginalButton"_s << u".docx"_s;
        QTest::newRow("masked text") << u"saveTextButton"_s << u".txt"_s;
    }
    void proposedNamesAreMaskedWithTheMapping()
    {
        QFETCH(QString, button);
        QFETCH(QString, ext);
        MaskFixture fx;
        // The company stands in the file name as well as being the free word, so an unmasked
        // proposal would give it away.
        const QString name = fx.path(u"請求書_株式会社ABC.docx"_s);
        QVERIFY(QFile::copy(MaskFixture::fixture(u"copies/word.docx"_s), name));
        fx.open(name);
        fx.typeFreeWord(u"株式会社ABC"_s);
        fx.click(u"maskButton"_s);
        const QString token = fx.app->engine().get_mapping().value(u"株式会社ABC"_s);
        // A value missing from the mapping comes back as an empty string, and the name expected
        // below would then merely lack the company.
        QVERIFY(!token.isEmpty());
        // No answer is queued, so nothing is written, but the proposed name is recorded all the
        // same.
        fx.click(button); // cancelled
        QCOMPARE(fx.dialogs->requests.last().initial, u"仮名_請求書_"_s + token + ext);
        // The key file keeps the document's own name: it stays with the user.
        fx.dialogs->answers << fx.path(u"out"_s + ext);
        fx.click(button);
        // One key after two clicks: the cancelled save left none behind.
        QCOMPARE(fx.keyFiles().size(), 1);
        QVERIFY(fx.keyFiles()[0].startsWith(u"請求書_株式会社ABC_"_s));
    }

    void unsupportedFormatsAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        // A text file is refused too, because the copy function handles only the four formats
        // listed in the warning; its text can be saved with the other button.
        QTest::newRow("text file") << u"memo.txt"_s << u".txt"_s;
        QTest::newRow("PDF") << u"two_pages.pdf"_s << u".pdf"_s;
        // Without a suffix the brackets in the warning stay empty.
        QTest::newRow("no suffix") << u"memo"_s << QString();
    }
    void unsupportedFormatsAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        MaskFixture fx;
        // The PDF has to be a real one to get through the opening. The other two rows are read as
        // text, so a few bytes will do.
        if (name.endsWith(u".pdf"_s))
            QVERIFY(QFile::copy(MaskFixture::fixture(u"readers/two_pages.pdf"_s), fx.path(name)));
        else
            writeFile(fx.path(name), "¥100");
        fx.open(fx.path(name));
        fx.click(u"maskButton"_s);
        fx.click(u"saveOriginalButton"_s);
        // The only message is the refusal, so opening and masking went through and the refusal
        // belongs to the save.
        QCOMPARE(fx.dialogs->messages.size(), 1);
        QCOMPARE(fx.dialogs->messages[0].title, u"警告"_s);
        QCOMPARE(fx.dialogs->messages[0].text, u"この形式（"_s + shown
                                                   + u"）は「元の形式で保存」に対応していません。\n対応形式：csv / "
                                                     u"docx / xlsx / pptx\n「テキストで保存」をご利用ください。"_s);
        // Only the opening asked for a file: the format is checked before a save name is
        // requested.
        QCOMPARE(fx.dialogs->requests.size(), 1);
        QVERIFY(fx.keyFiles().isEmpty());
    }

    void cancellingASaveWritesNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("text") << u"saveTextButton"_s;
        QTest::newRow("copy") << u"saveOriginalButton"_s;
    }
    void cancellingASaveWritesNothing()
    {
        QFETCH(QString, button);
        MaskFixture fx;
        fx.open(MaskFixture::fixture(u"window/members.csv"_s));
        fx.click(u"maskButton"_s);
        const QString status = fx.status();
        fx.click(button);
        // One request for the opening and one for the save, so the dialog did appear and was then
        // cancelled.
        QCOMPARE(fx.dialogs->requests.size(), 2);
        QCOMPARE(fx.status(), status);
        QVERIFY(fx.dialogs->messages.isEmpty());
        // Not even the folder may exist: it is created only when a key is really saved.
        QVERIFY(!QDir(fx.keyDir).exists());
    }

    void anOutputThatCannotBeWrittenGetsNoKey_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        QTest::newRow("text") << u"saveTextButton"_s << u"out.txt"_s;
        QTest::newRow("copy") << u"saveOriginalButton"_s << u"out.csv"_s;
    }
    void anOutputThatCannotBeWrittenGetsNoKey()
    {
        QFETCH(QString, button);
        QFETCH(QString, name);
        MaskFixture fx;
        fx.open(MaskFixture::fixture(u"window/members.csv"_s));
        fx.click(u"maskButton"_s);
        const QString status = fx.status();
        // The folder "missing" is not created, so writing the output has to fail.
        const QString out = fx.path(u"missing/"_s + name);
        fx.dialogs->answers << out;
        fx.click(button);
        QCOMPARE(fx.dialogs->messages.size(), 1);
        QCOMPARE(fx.dialogs->messages[0].kind, u"error"_s);
        QCOMPARE(fx.dialogs->messages[0].title, u"エラー"_s);
        QVERIFY2(fx.dialogs->messages[0].text.contains(name), qPrintable(fx.dialogs->messages[0].text));
        QVERIFY(!QFile::exists(out));
        // This depends on the order of the two writes. The output comes first, and the key is
        // attempted only once it has succeeded; the other way round, a failed save would leave a
        // key without its file.
        QVERIFY(!QDir(fx.keyDir).exists());
        QCOMPARE(fx.status(), status);
    }

    void aKeyThatCannotBeSavedIsReportedPlainly_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("what");
        QTest::newRow("text") << u"saveTextButton"_s << u"out.txt"_s << u"仮名化テキスト"_s;
        QTest::newRow("copy") << u"saveOriginalButton"_s << u"out.csv"_s << u"仮名化ファイル"_s;
    }
    void aKeyThatCannotBeSavedIsReportedPlainly()
    {
        QFETCH(QString, button);
        QFETCH(QString, name);
        QFETCH(QString, what);
        MaskFixture fx;
        // A file where the key folder should be: the folder cannot be made.
        writeFile(fx.keyDir, "not a folder");
        fx.open(MaskFixture::fixture(u"window/members.csv"_s));
        fx.click(u"maskButton"_s);
        const QString status = fx.status();
        const QString out = fx.path(name);
        fx.dialogs->answers << out;
        fx.click(button);

        // The output was written before the key failed and is kept, so the message has to say that
        // it cannot be turned back without a key.
        QVERIFY(QFile::exists(out));
        QCOMPARE(fx.dialogs->messages.size(), 1);
        const ScriptedDialogs::Message &message = fx.dialogs->messages[0];
        QCOMPARE(message.kind, u"error"_s);
        QCOMPARE(message.title, u"エラー"_s);
        QVERIFY2(message.text.startsWith(what + u"は保存しましたが、キーファイルを保存できませんでした。\n"_s
                                         + u"キーファイルがないと、この"_s + what + u"は元に戻せません。"_s),
                 qPrintable(message.text));
        QVERIFY(message.text.contains(out));
        // A save without its key does not count as completed, so the completion status must not
        // appear.
        QCOMPARE(fx.status(), status);
    }

    void aSavedTextRestoresToTheOriginal()
    {
        MaskFixture fx;
        // The tests that use toggle show the window first.
        QVERIFY(fx.show());
        fx.setPatterns(true, true, true, true);
        fx.open(MaskFixture::fixture(contract));
        fx.toggle(fx.tab()->opt_name());
        fx.toggle(fx.tab()->opt_company());
        // A hard case for the way back: the free word 1 also occurs inside the tokens, for example
        // in ≪仮T-001≫. Restoring must treat each token as a whole.
        fx.tab()->add_free_row(u"1"_s);
        fx.tab()->exclude_word(u"第1条"_s);
        fx.click(u"maskButton"_s);
        const QString masked = fx.tab()->masked_text();
        QVERIFY(!masked.contains(u"山田太郎"_s));
        QVERIFY(!masked.contains(u"03-1234-5678"_s));
        QVERIFY(masked.contains(u"第1条"_s));

        fx.dialogs->answers << fx.path(u"masked.txt"_s);
        fx.click(u"saveTextButton"_s);
        QCOMPARE(fx.keyFiles().size(), 1);
        const QString keyPath = QDir(fx.keyDir).filePath(fx.keyFiles()[0]);

        // What a user does later: the saved text and the key file, nothing else.
        const Mapping key = KeyManager().load_key(keyPath);
        // Undoes the Windows line ends, because the original is compared with plain line feeds.
        const QString saved = QString::fromUtf8(readFile(fx.path(u"masked.txt"_s))).replace(u"\r\n"_s, u"\n"_s);
        const auto [restored, unresolved] = MaskingEngine().decrypt_text(saved, key);
        // An unresolved entry would be a token in the text for which the key has no value.
        QVERIFY(unresolved.isEmpty());
        QCOMPARE(restored, read_file(MaskFixture::fixture(contract)));
        // The same way back once more, from file to file, as decrypt_file does its own reading and
        // writing.
        decrypt_file(fx.path(u"masked.txt"_s), fx.path(u"restored.txt"_s), key);
        QCOMPARE(read_file(fx.path(u"restored.txt"_s)), read_file(MaskFixture::fixture(contract)));
    }

    void aSavedCopyRestoresToTheOriginal()
    {
        MaskFixture fx;
        QVERIFY(fx.show());
        const QString source = MaskFixture::fixture(u"copies/word.docx"_s);
        fx.open(source);
        fx.toggle(fx.tab()->opt_company());
        fx.click(u"maskButton"_s);
        fx.dialogs->answers << fx.path(u"masked.docx"_s);
        fx.click(u"saveOriginalButton"_s);
        // The person switch was never turned on. The name is masked because the document's table
        // offers it as a ticked candidate on opening.
        QVERIFY(!read_file(fx.path(u"masked.docx"_s)).contains(u"山田太郎"_s));
        const Mapping key = KeyManager().load_key(QDir(fx.keyDir).filePath(fx.keyFiles()[0]));
        decrypt_file(fx.path(u"masked.docx"_s), fx.path(u"restored.docx"_s), key);
        // Only the extracted text has to match the source, not the bytes of the two documents.
        QCOMPARE(read_file(fx.path(u"restored.docx"_s)), read_file(source));
    }
};

// The .moc include below belongs to this: the class with Q_OBJECT is defined in a source file, and
// without the generated code the program would not link.
QTEST_MAIN(TestMaskTabMask)
#include "test_mask_tab_mask.moc"
