// Opening a document in the masking tab, and the person and company detection switches.
#include "mask_fixture.h"

#include "engine/engine.h"
#include "ui/theme.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

// Relative to the fixture folder. The names, companies and character count expected below belong
// to this text.
const QString contract = u"window/contract.txt"_s;

// All names in list order, or only the ticked ones. Many tests compare both, since a name can be
// listed without being ticked.
QStringList boxes(CandidateList *list, bool checkedOnly = false)
{
    return checkedOnly ? list->get_selected() : list->names();
}

// The distinct names of found, sorted (all of them lie below U+E000, where UTF-16 order is
// code-point order).
QStringList distinctSorted(QStringList found)
{
    // The list was passed by value, so the caller's copy keeps its order and its duplicates.
    found.removeDuplicates();
    found.sort();
    return found;
}

} // namespace

// Each test opens documents in a fresh MaskFixture and reads the result from the candidate lists,
// the preview, the highlighted values and the status. Two sources fill the name list: tables in
// the document, read on every opening, and text detection, which runs only while its switch is on.
// Expected lists are therefore built as table names plus the result of detect_names, made distinct
// and sorted. The company list has detection as its only source.
class TestMaskTabOpen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Must come before a test builds its fixture, so that nothing reads or writes the user's
        // real locations.
        QStandardPaths::setTestModeEnabled(true);
        applyTheme(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    void openingOffersTheDocumentTypes()
    {
        MaskFixture fx;
        // An empty path cancels the dialog, but the request with its file types is recorded first.
        fx.open(QString());
        QCOMPARE(fx.dialogs->requests.size(), 1);
        const auto &types = fx.dialogs->requests[0].types;
        QCOMPARE(types.size(), 2);
        QCOMPARE(types[0].label, u"対応ファイル"_s);
        // The order counts as well, since the whole list is compared.
        QCOMPARE(types[0].patterns, (QStringList{u"*.txt"_s, u"*.csv"_s, u"*.docx"_s, u"*.xlsx"_s, u"*.xls"_s,
                                                 u"*.pptx"_s, u"*.pdf"_s}));
        QCOMPARE(types[1].label, u"すべて"_s);
        QCOMPARE(types[1].patterns, QStringList{u"*.*"_s});
    }

    void cancellingChangesNothing()
    {
        MaskFixture fx;
        fx.open(MaskFixture::fixture(u"copies/word.docx"_s));
        // The state to compare with is taken after the first opening, which has already filled the
        // label, status, preview and name list.
        const QString status = fx.status();
        const QString text = fx.preview()->toPlainText();
        fx.open(QString());
        QCOMPARE(fx.fileLabel(), u"word.docx"_s);
        QCOMPARE(fx.status(), status);
        QCOMPARE(fx.preview()->toPlainText(), text);
        QCOMPARE(boxes(fx.tab()->name_cands()), (QStringList{u"佐藤花子"_s, u"山田太郎"_s}));
        QVERIFY(fx.dialogs->messages.isEmpty());
    }

    void openingShowsTheTextAndItsCount_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("tableNames");

        // 253 UTF-16 units, one of them a character above U+FFFF: 252 characters.
        QTest::newRow("text file") << MaskFixture::fixture(contract) << u"contract.txt"_s
                                   << u"252 文字を読み込みました"_s << QStringList();
        QTest::newRow("Word document with a names table")
            << MaskFixture::fixture(u"copies/word.docx"_s) << u"word.docx"_s
            << u"167 文字を読み込み。表から氏名候補 2 件を自動検出しました。"_s
            << QStringList{u"佐藤花子"_s, u"山田太郎"_s};
        QTest::newRow("workbook with a names column")
            << MaskFixture::fixture(u"copies/book.xlsx"_s) << u"book.xlsx"_s
            << u"101 文字を読み込み。表から氏名候補 2 件を自動検出しました。"_s
            << QStringList{u"佐藤花子"_s, u"山田太郎"_s};
        // An empty status means that only the ending of the message is checked, so the row does
        // not fix how many characters the PDF yields.
        QTest::newRow("PDF") << MaskFixture::fixture(u"readers/two_pages.pdf"_s) << u"two_pages.pdf"_s << QString()
                             << QStringList();
    }
    void openingShowsTheTextAndItsCount()
    {
        QFETCH(QString, file);
        QFETCH(QString, label);
        QFETCH(QString, status);
        QFETCH(QStringList, tableNames);
        MaskFixture fx;
        // A leftover from before the opening. The list has to be empty afterwards although company
        // detection is off, so opening clears it and does not merely refill it.
        fx.tab()->co_cands()->set_candidates({u"株式会社前"_s});
        fx.open(file);

        QVERIFY(fx.dialogs->messages.isEmpty());
        QCOMPARE(fx.fileLabel(), label);
        // The path is kept in full, while the label shows only the file name.
        QCOMPARE(fx.tab()->src_file(), std::optional<QString>(file));
        QCOMPARE(fx.preview()->toPlainText(), fx.tab()->original_text());
        QVERIFY(!fx.tab()->original_text().isEmpty());
        if (!status.isEmpty())
            QCOMPARE(fx.status(), status);
        else
            QVERIFY(fx.status().endsWith(u" 文字を読み込みました"_s));
        // Table names arrive ticked; with both detection switches off nothing else does.
        QCOMPARE(boxes(fx.tab()->name_cands(), true), tableNames);
        QCOMPARE(boxes(fx.tab()->name_cands()), tableNames);
        QVERIFY(fx.tab()->co_cands()->names().isEmpty());
        // The ticked table names are highlighted at once.
        for (const QString &name : tableNames)
            QVERIFY(fx.detected().contains(name));
    }

    void countsCharactersWithThousandsSeparators_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");
        // An empty document opens without an error and reports 0.
        QTest::newRow("empty") << QString() << u"0 文字を読み込みました"_s;
        QTest::newRow("below a thousand") << QString(999, u'あ') << u"999 文字を読み込みました"_s;
        // 1,000 characters above U+FFFF and 234 line feeds: 2,234 UTF-16 units, 1,234 characters.
        QTest::newRow("characters above U+FFFF count once")
            << QString(u"😀"_s).repeated(1000) + QString(234, u'\n') << u"1,234 文字を読み込みました"_s;
        // Seven digits need two separators, which a single split at the thousands would miss.
        QTest::newRow("millions") << QString(1234567, u'a') << u"1,234,567 文字を読み込みました"_s;
    }
    void countsCharactersWithThousandsSeparators()
    {
        QFETCH(QString, text);
        QFETCH(QString, status);
        MaskFixture fx;
        fx.openText(text);
        QCOMPARE(fx.status(), status);
        // Nothing is trimmed or changed on the way in, not even the run of 234 line feeds at the
        // end of one row.
        QCOMPARE(fx.tab()->original_text(), text);
        QVERIFY(fx.tab()->name_cands()->names().isEmpty());
    }

    void anyOtherSuffixIsReadAsText()
    {
        MaskFixture fx;
        fx.openText(u"山田太郎様 03-1234-5678"_s, u"memo.log"_s);
        QCOMPARE(fx.fileLabel(), u"memo.log"_s);
        QCOMPARE(fx.preview()->toPlainText(), u"山田太郎様 03-1234-5678"_s);
        // Only the phone number is highlighted. The name in the same line is left out because
        // person detection is off.
        QCOMPARE(fx.detected(), QStringList{u"03-1234-5678"_s});
    }

    void openingEndsTheMaskingStateOfThePreviousDocument()
    {
        MaskFixture fx;
        fx.open(MaskFixture::fixture(contract));
        fx.tab()->add_free_row(u"青葉"_s);
        // The same number occurs in the next document, so an exclusion carried over would suppress
        // its highlight there.
        fx.tab()->exclude_word(u"03-1234-5678"_s);
        fx.click(u"maskButton"_s);
        QVERIFY(!fx.tab()->masked_text().isEmpty());
        // Switched on while the old document is still open. The check on the names below shows
        // that detection ran again on the new text.
        fx.tab()->opt_name()->setChecked(true);

        fx.open(MaskFixture::fixture(u"copies/word.docx"_s));
        QVERIFY(fx.tab()->masked_text().isEmpty());
        QVERIFY(fx.tab()->word_excludes().isEmpty());
        QVERIFY(fx.tab()->pseudo_ranges().isEmpty());
        // Detection highlighting is back, for the new document's own candidates.
        QVERIFY(fx.detected().contains(u"03-1234-5678"_s));
        QVERIFY(fx.detected().contains(u"山田太郎"_s));
        // Switches and free words stay; the switched-on detection ran on the new document.
        QVERIFY(fx.tab()->opt_name()->isChecked());
        QCOMPARE(fx.tab()->get_free_words(), QStringList{u"青葉"_s});
        // The new document's table names and detected names merge into one list without
        // duplicates; a name known only from the contract would make this fail.
        QCOMPARE(boxes(fx.tab()->name_cands()),
                 distinctSorted(QStringList{u"佐藤花子"_s, u"山田太郎"_s} + detect_names(fx.tab()->original_text())));
    }

    void aFailedOpeningKeepsThePreviousDocument_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // Empty bytes tell the test to write no file at all, which is how this row gets its
        // missing path.
        QTest::newRow("missing file") << u"missing.txt"_s << QByteArray() << u"missing.txt"_s;
        QFile damaged(MaskFixture::fixture(u"tables/damaged.docx"_s));
        QVERIFY(damaged.open(QIODevice::ReadOnly));
        QTest::newRow("damaged Word document") << u"damaged.docx"_s << damaged.readAll() << u"damaged.docx"_s;
        QFile workbook(MaskFixture::fixture(u"copies/book.xlsx"_s));
        QVERIFY(workbook.open(QIODevice::ReadOnly));
        // The bytes of a current workbook under the old suffix. The suffix decides, so this has to
        // end in an error.
        QTest::newRow("old workbook format") << u"old.xls"_s << workbook.readAll() << u"old.xls"_s;
    }
    void aFailedOpeningKeepsThePreviousDocument()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        MaskFixture fx;
        const QString word = MaskFixture::fixture(u"copies/word.docx"_s);
        fx.open(word);
        // Masking first gives the failed opening more to spoil: the masked text and its mapping as
        // well as the document.
        fx.click(u"maskButton"_s);
        const QString masked = fx.tab()->masked_text();
        // Holds the message of the masking run, which a failed opening must not replace.
        const QString status = fx.status();
        QVERIFY(!masked.isEmpty());

        if (!bytes.isEmpty())
            writeFile(fx.path(name), bytes);
        fx.open(fx.path(name));
        QCOMPARE(fx.dialogs->messages.size(), 1);
        QCOMPARE(fx.dialogs->messages[0].kind, u"error"_s);
        QCOMPARE(fx.dialogs->messages[0].title, u"読み込みエラー"_s);
        QVERIFY2(fx.dialogs->messages[0].text.contains(message), qPrintable(fx.dialogs->messages[0].text));

        // From here on everything must still describe word.docx: the label, the path, the masked
        // text, the status and the candidates. Opening may therefore replace these only after the
        // new file has been read successfully.
        QCOMPARE(fx.fileLabel(), u"word.docx"_s);
        QCOMPARE(fx.tab()->src_file(), std::optional<QString>(word));
        QCOMPARE(fx.tab()->masked_text(), masked);
        QCOMPARE(fx.preview()->toPlainText(), masked);
        QCOMPARE(fx.status(), status);
        QCOMPARE(boxes(fx.tab()->name_cands()), (QStringList{u"佐藤花子"_s, u"山田太郎"_s}));

        // A copy in the original format is still made from the document that was read.
        fx.dialogs->answers << fx.path(u"copy.docx"_s);
        fx.click(u"saveOriginalButton"_s);
        // The proposed name comes from the kept document, not from the file that could not be
        // read.
        QCOMPARE(fx.dialogs->requests.last().initial, u"仮名_word.docx"_s);
        QVERIFY(QFile::exists(fx.path(u"copy.docx"_s)));
        QCOMPARE(fx.keyFiles().size(), 1);
        QVERIFY(fx.keyFiles()[0].startsWith(u"word_"_s));
    }

    void detectionSwitchesFillAndEmptyTheirLists()
    {
        MaskFixture fx;
        QVERIFY(fx.show());
        // Without a document a switch only empties its list.
        fx.tab()->name_cands()->set_candidates({u"残り"_s});
        fx.toggle(fx.tab()->opt_name());
        QVERIFY(fx.tab()->opt_name()->isChecked());
        QVERIFY(fx.tab()->name_cands()->names().isEmpty());
        // Back to off, so that the toggle after the opening switches detection on again.
        fx.toggle(fx.tab()->opt_name());

        fx.open(MaskFixture::fixture(contract));
        fx.toggle(fx.tab()->opt_name());
        // Distinct, ticked, in code-point order (佐 U+4F50, 山 U+5C71, 田 U+7530).
        QCOMPARE(boxes(fx.tab()->name_cands(), true), (QStringList{u"佐藤花子"_s, u"山田太郎"_s, u"田一郎"_s}));
        // One highlight for each occurrence: the list holds the name once, the text twice.
        QCOMPARE(fx.detected().count(u"山田太郎"_s), 2);
        fx.toggle(fx.tab()->opt_company());
        // 北 (U+5317) sorts before 株 (U+682A), so the order is that of the characters, not of their
        // appearance in the text.
        QCOMPARE(boxes(fx.tab()->co_cands(), true), (QStringList{u"北斗システム株式会社"_s, u"株式会社青葉商事"_s}));
        QVERIFY(fx.detected().contains(u"株式会社青葉商事"_s));

        fx.toggle(fx.tab()->opt_name());
        QVERIFY(fx.tab()->name_cands()->names().isEmpty());
        QVERIFY(!fx.detected().contains(u"山田太郎"_s));
        // Switching persons off leaves the two companies alone; each switch rules its own list.
        QCOMPARE(boxes(fx.tab()->co_cands()).size(), 2);
    }

    void detectedNamesJoinTableNamesAndUntickedOnesStay()
    {
        MaskFixture fx;
        QVERIFY(fx.show());
        fx.open(MaskFixture::fixture(u"copies/word.docx"_s));
        const QStringList table{u"佐藤花子"_s, u"山田太郎"_s};
        QCOMPARE(boxes(fx.tab()->name_cands()), table);
        const QStringList found = detect_names(fx.tab()->original_text());
        QVERIFY(!found.isEmpty());
        const QStringList joined = distinctSorted(table + found);
        // Detection has to add at least one name the table lacks, or the joining and the later
        // removal would show nothing.
        QVERIFY(joined.size() > table.size());

        // Index 0 is 佐藤花子 because the list is sorted.
        clickCandidate(fx.tab()->name_cands(), 0); // 佐藤花子 unticked
        QVERIFY(!fx.detected().contains(u"佐藤花子"_s));
        fx.toggle(fx.tab()->opt_name());
        QCOMPARE(boxes(fx.tab()->name_cands()), joined);
        // A name the user unticked stays unticked when detection adds to the list, even if
        // detection finds it too; the newly found ones arrive ticked.
        QStringList ticked = joined;
        ticked.removeAll(u"佐藤花子"_s);
        QCOMPARE(boxes(fx.tab()->name_cands(), true), ticked);
        // Switching off takes the detected names away and keeps the table's.
        fx.toggle(fx.tab()->opt_name());
        QCOMPARE(boxes(fx.tab()->name_cands()), table);
        // The untick also outlives switching off, so rebuilding the list must carry over the
        // choices made so far.
        QCOMPARE(boxes(fx.tab()->name_cands(), true), QStringList{u"山田太郎"_s});
        QVERIFY(!fx.detected().contains(u"佐藤花子"_s));

        // Another opening is a new start: every name ticked.
        fx.open(MaskFixture::fixture(u"copies/word.docx"_s));
        QCOMPARE(boxes(fx.tab()->name_cands(), true), table);
    }

    void openingRunsTheDetectionsThatAreOn_data()
    {
        QTest::addColumn<bool>("names");
        QTest::addColumn<bool>("companies");
        QTest::newRow("names") << true << false;
        QTest::newRow("companies") << false << true;
        QTest::newRow("both") << true << true;
    }
    void openingRunsTheDetectionsThatAreOn()
    {
        QFETCH(bool, names);
        QFETCH(bool, companies);
        MaskFixture fx;
        // Set before the opening, when there is no text yet, so the lists can be filled only by
        // the detection that runs during the opening.
        fx.tab()->opt_name()->setChecked(names);
        fx.tab()->opt_company()->setChecked(companies);
        fx.open(MaskFixture::fixture(u"copies/word.docx"_s));
        const QString text = fx.tab()->original_text();
        const QStringList table{u"佐藤花子"_s, u"山田太郎"_s};
        const QStringList expectedNames = names ? distinctSorted(table + detect_names(text)) : table;
        const QStringList expectedCompanies = companies ? distinctSorted(detect_companies(text)) : QStringList();
        // In the rows with companies on, detection must find something, or two empty lists would
        // count as a match.
        QVERIFY(!companies || !expectedCompanies.isEmpty());
        QCOMPARE(boxes(fx.tab()->name_cands(), true), expectedNames);
        QCOMPARE(boxes(fx.tab()->co_cands(), true), expectedCompanies);
        // The status still counts the table's names.
        QVERIFY(fx.status().contains(u"表から氏名候補 2 件"_s));
        // Highlighted in the one pass of the opening.
        for (const QString &name : expectedNames + expectedCompanies)
            QVERIFY2(fx.detected().join(u'|').contains(name), qPrintable(name));
    }

    void aDocumentWithoutTablesGetsItsDetectedNames()
    {
        MaskFixture fx;
        // With no table to supply names, detection has to fill the list by itself.
        fx.tab()->opt_name()->setChecked(true);
        fx.openText(u"担当：中村健一様\n"_s);
        QCOMPARE(boxes(fx.tab()->name_cands(), true), distinctSorted(detect_names(fx.tab()->original_text())));
        // Guards the line above, which would also hold if detection found nothing.
        QVERIFY(!fx.tab()->name_cands()->names().isEmpty());
    }

    void detectionAfterMaskingReadsTheExtractedText()
    {
        MaskFixture fx;
        QVERIFY(fx.show());
        fx.open(MaskFixture::fixture(contract));
        // Masks the company as a free word, so its name is gone from the preview before detection
        // is switched on.
        fx.tab()->add_free_row(u"株式会社青葉商事"_s);
        fx.click(u"maskButton"_s);
        const QString masked = fx.tab()->masked_text();
        QVERIFY(!masked.contains(u"株式会社青葉商事"_s));
        fx.toggle(fx.tab()->opt_company());
        // The company is found although the masked text no longer contains it, so detection must
        // read the extracted original. Reading the preview would miss masked names.
        QCOMPARE(boxes(fx.tab()->co_cands()), (QStringList{u"北斗システム株式会社"_s, u"株式会社青葉商事"_s}));
        QCOMPARE(fx.preview()->toPlainText(), masked);
        // While a masked text is shown, new candidates fill the list but highlight nothing. They
        // take effect with the next masking run.
        QVERIFY(fx.detected().isEmpty());
    }
};

// The generated .moc file is included after this for the same reason as in any test whose Q_OBJECT
// class sits in a source file.
QTEST_MAIN(TestMaskTabOpen)
#include "test_mask_tab_open.moc"
