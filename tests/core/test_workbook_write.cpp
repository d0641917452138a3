/*
 * Tests that write cells through Workbook, save to a new file and read that file back. The sources
 * are fixtures or small packages made by build(), and the copies go into a temporary folder shared
 * by the whole class. Results are checked at two levels: through a second Workbook or
 * workbookText(), and by comparing the package's parts byte for byte, which shows that a save
 * touches nothing it need not. Books to be edited are opened with FormulaMode::Formulas; opening
 * the copy without a mode shows the saved results instead.
 */
#include "documents/ooxml/package.h"
#include "documents/ooxml/workbook_text.h"
#include "documents/ooxml/xlsx.h"
#include "engine/error.h"
#include "workbook_builder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace verindo;
namespace wb = workbook_builder;
using wb::errorOf;
using wb::fixture;

Q_DECLARE_METATYPE(CellKind)

namespace {

// Every entry of the package at path, by name.
QMap<QString, QByteArray> entriesOf(const QString &path)
{
    Package package(path, u"test"_s);
    // A QMap sorts by name, so two packages compare equal whatever the order of their entries in
    // the file.
    QMap<QString, QByteArray> entries;
    for (const QString &name : package.entryNames())
        entries.insert(name, package.readPart(name));
    return entries;
}

} // namespace

class TestWorkbookWrite : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;

    // Writes a workbook with one sheet, データ, and one shared string, 共有, which cells reach as index
    // 0. Data rows that reuse a name replace the file of the row before.
    QString build(const QString &name, const QByteArray &sheetPart)
    {
        return wb::write(dir_.filePath(name), {{{"データ", sheetPart}}, "<si><t>共有</t></si>", {}, {}, {}});
    }

private slots:
    // Qt Test runs this slot first and skips the other tests if it fails, so none of them works
    // with a folder that does not exist.
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void writingACellChangesOnlyThatCellAndStaleTextResults()
    {
        // A1 and A3 hold the same shared string; only A3 is written. B1's saved result "様 山田"
        // repeats A1's text and goes; the number, truth value and error results stay.
        const QString source = fixture(u"calculated.xlsx"_s);
        const QString copy = dir_.filePath(u"one_cell.xlsx"_s);
        {
            Workbook book(source, FormulaMode::Formulas);
            // Sheets are counted from 0 but rows and columns from 1, so (3, 1) is A3.
            book.worksheet(0).setText(3, 1, u"≪仮N-001≫"_s);
            // The new text must be readable before the save, not only from the written file.
            QCOMPARE(book.worksheet(0).cell(3, 1).text, u"≪仮N-001≫"_s);
            book.save(copy);
        }
        // B1 is blank because its saved result is gone; the next check shows that its formula is
        // still there.
        QCOMPARE(workbookText(copy), u"=== シート: 計算 ===\n山田\t\t\t\n2\t7\tTrue\t#DIV/0!\n≪仮N-001≫\t佐藤\t\t"_s);
        QCOMPARE(Workbook(copy, FormulaMode::Formulas).worksheet(0).cell(1, 2).text, u"=\"様 \"&A1"_s);

        const QMap<QString, QByteArray> before = entriesOf(source);
        const QMap<QString, QByteArray> after = entriesOf(copy);
        QCOMPARE(after.keys(), before.keys());
        const QString sheetPart = u"xl/worksheets/sheet1.xml"_s;
        const QString workbookPart = u"xl/workbook.xml"_s;
        // The shared strings are among the parts that must stay identical. A1 still uses the
        // string that A3 used, so the new text has to go into the cell itself.
        for (const QString &name : before.keys()) {
            if (name != sheetPart && name != workbookPart)
                QVERIFY2(after[name] == before[name], qPrintable(name));
        }
        QByteArray expected = before[sheetPart];
        const qsizetype start = expected.indexOf(R"(<c r="A3")");
        // The length runs from the start of the A3 element to the end of its closing tag; the 4 is
        // the length of "</c>". The replacement keeps the style s="1" and holds the text inline,
        // and xml:space keeps blanks at its ends.
        expected.replace(start, expected.indexOf("</c>", start) + 4 - start,
                         R"(<c r="A3" s="1" t="inlineStr"><is><t xml:space="preserve">≪仮N-001≫</t></is></c>)");
        expected.replace("<v>様 山田</v>", "");
        QCOMPARE(after[sheetPart], expected);
        // With a result removed, the file has to ask for a full calculation on opening, or B1
        // would stay blank. This is why the workbook part is left out of the comparison above.
        QVERIFY(after[workbookPart].contains(R"(fullCalcOnLoad="1")"));
    }

    // B1 already holds a formula, so text that begins with = replaces it as a formula. In a text
    // cell the same kind of text stays text, as textThatBeginsWithEqualsStaysText() shows.
    void formulaCellStaysAFormulaAndIsCalculatedAnew()
    {
        const QString copy = dir_.filePath(u"formula.xlsx"_s);
        {
            Workbook book(fixture(u"calculated.xlsx"_s), FormulaMode::Formulas);
            QCOMPARE(book.worksheet(0).cell(1, 2).text, u"=\"様 \"&A1"_s);
            book.worksheet(0).setText(1, 2, u"=\"≪仮X-001≫ \"&A1"_s);
            book.save(copy);
        }
        const Workbook formulas(copy, FormulaMode::Formulas);
        QCOMPARE(formulas.worksheet(0).cell(1, 2).kind, CellKind::Formula);
        QCOMPARE(formulas.worksheet(0).cell(1, 2).text, u"=\"≪仮X-001≫ \"&A1"_s);
        // The result saved with the old formula is gone, so the old text cannot show through.
        const Workbook cached(copy);
        QCOMPARE(cached.worksheet(0).cell(1, 2).kind, CellKind::Empty);
        QVERIFY(entriesOf(copy)[u"xl/workbook.xml"_s].contains(R"(fullCalcOnLoad="1")"));
    }

    void textThatBeginsWithEqualsStaysText()
    {
        const QString copy = dir_.filePath(u"equals.xlsx"_s);
        {
            Workbook book(fixture(u"calculated.xlsx"_s), FormulaMode::Formulas);
            book.worksheet(0).setText(1, 1, u"=SUM(1)"_s);
            book.save(copy);
        }
        const CellValue value = Workbook(copy, FormulaMode::Formulas).worksheet(0).cell(1, 1);
        QCOMPARE(value.kind, CellKind::Text);
        QCOMPARE(value.text, u"=SUM(1)"_s);
    }

    // B1 holds the formula text for B1:B3, and B2 and B3 refer to it by si="0" alone. Writing B1
    // must not take their formula away, and writing B3 must not change the other two.
    void sharedFormulaCellsKeepTheirFormulas_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("expected"); // B1..B3 after writing "=\"y\"&A<row>" into B<row>
        QTest::newRow("the cell that holds the shared text")
                << 1 << QStringList({u"=\"y\"&A1"_s, u"=\"x\"&A2"_s, u"=\"x\"&A3"_s});
        QTest::newRow("a cell that borrows it") << 3 << QStringList({u"=\"x\"&A1"_s, u"=\"x\"&A2"_s, u"=\"y\"&A3"_s});
    }
    void sharedFormulaCellsKeepTheirFormulas()
    {
        QFETCH(int, row);
        QFETCH(QStringList, expected);
        const QString source = build(u"shared.xlsx"_s,
                                     wb::sheet(R"(<sheetData><row r="1"><c r="A1"><v>1</v></c>)"
                                               R"(<c r="B1" t="str"><f t="shared" ref="B1:B3" si="0">"x"&amp;A1</f><v>x1</v></c></row>)"
                                               R"(<row r="2"><c r="B2" t="str"><f t="shared" si="0"/><v>x</v></c></row>)"
                                               R"(<row r="3"><c r="B3" t="str"><f t="shared" si="0"/><v>x</v></c></row>)"
                                               R"(</sheetData>)"));
        const QString copy = dir_.filePath(u"shared_copy.xlsx"_s);
        {
            Workbook book(source, FormulaMode::Formulas);
            book.worksheet(0).setText(row, 2, u"=\"y\"&A"_s + QString::number(row));
            book.save(copy);
        }
        const Workbook reread(copy, FormulaMode::Formulas);
        QStringList formulas;
        for (int r = 1; r <= 3; ++r) {
            // The kind is checked as well, since a cell that had turned into plain text could show
            // the same characters.
            QCOMPARE(reread.worksheet(0).cell(r, 2).kind, CellKind::Formula);
            formulas << reread.worksheet(0).cell(r, 2).text;
        }
        QCOMPARE(formulas, expected);
    }

    void writtenTextReadsBackUnchanged_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("spaces at both ends") << u"  両端  "_s;
        // An XML parser turns a bare CR or CR LF into LF, so a CR survives only if the writer
        // escapes it.
        QTest::newRow("CR LF and tab") << u"a\r\nb\tc\rd"_s;
        QTest::newRow("control character") << u"a\u0001b\u001Fc"_s;
        // Unless its underscore is escaped on writing, _x0041_ would be read back as the letter A.
        QTest::newRow("text that looks like an escape") << u"_x0041_ and _x005F_"_s;
        QTest::newRow("markup characters") << u"<a href=\"x\">&amp;</a>"_s;
        QTest::newRow("outside the BMP") << u"𠮟る"_s;
        QTest::newRow("empty") << QString();
    }
    void writtenTextReadsBackUnchanged()
    {
        QFETCH(QString, text);
        // The cell starts out with the shared string 共有, so even the empty row shows that the old
        // text was replaced.
        const QString source = build(u"text.xlsx"_s, wb::rowSheet(R"(<c r="A1" t="s"><v>0</v></c>)"));
        const QString copy = dir_.filePath(u"text_copy.xlsx"_s);
        {
            Workbook book(source, FormulaMode::Formulas);
            book.worksheet(0).setText(1, 1, text);
            book.save(copy);
        }
        QCOMPARE(Workbook(copy).worksheet(0).cell(1, 1).text, text);
    }

    void namespacePrefixIsKept()
    {
        const QString source = build(
                u"prefix.xlsx"_s,
                R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>)"
                R"(<x:row r="1"><x:c r="A1" t="s"><x:v>0</x:v></x:c></x:row></x:sheetData></x:worksheet>)");
        const QString copy = dir_.filePath(u"prefix_copy.xlsx"_s);
        {
            Workbook book(source, FormulaMode::Formulas);
            book.worksheet(0).setText(1, 1, u"新"_s);
            book.save(copy);
        }
        QCOMPARE(Workbook(copy).worksheet(0).cell(1, 1).text, u"新"_s);
        // The source declares only the prefix x and no default namespace, so an unprefixed <is>
        // would not belong to the spreadsheet namespace.
        QVERIFY(entriesOf(copy)[u"xl/worksheets/sheet1.xml"_s].contains("<x:is><x:t"));
    }

    void overlongTextIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        QTest::newRow("32,767 characters") << QString(32767, u'a') << false;
        QTest::newRow("32,768 characters") << QString(32768, u'a') << true;
        // Each of these characters takes two UTF-16 units, so the QString has a length of 65,534.
        // The limit must count characters, not size().
        QTest::newRow("32,767 characters outside the BMP") << u"𠮟"_s.repeated(32767) << false;
        // The leading = is not counted: 8,193 characters in all are accepted here, and 8,194 are
        // refused in the next row.
        QTest::newRow("formula of 8,192 characters") << u"="_s + QString(8192, u'1') << false;
        QTest::newRow("formula of 8,193 characters") << u"="_s + QString(8193, u'1') << true;
    }
    void overlongTextIsRefused()
    {
        QFETCH(QString, text);
        QFETCH(bool, refused);
        const QString source = build(u"long.xlsx"_s, wb::sheet(R"(<sheetData><row r="2"><c r="B2"><f>1</f><v>1</v></c>)"
                                                                R"(</row></sheetData>)"));
        Workbook book(source, FormulaMode::Formulas);
        const QString message = errorOf([&] { book.worksheet(0).setText(2, 2, text); });
        QCOMPARE(!message.isEmpty(), refused);
        if (refused) {
            QVERIFY2(message.contains(u"シート「データ」のセル B2"_s), qPrintable(message));
            QVERIFY2(message.contains(QDir::toNativeSeparators(source)), qPrintable(message));
            // A refused write must leave the cell as it was, so the length has to be checked
            // before anything changes.
            QCOMPARE(book.worksheet(0).cell(2, 2).text, u"=1"_s);
        } else {
            QCOMPARE(book.worksheet(0).cell(2, 2).text, text);
        }
    }

    void savingWithoutChangesKeepsEveryPart()
    {
        const QString copy = dir_.filePath(u"unchanged.xlsx"_s);
        Workbook(fixture(u"values.xlsx"_s), FormulaMode::Formulas).save(copy);
        // This covers the workbook part too: a save without writes must not add the request for a
        // full calculation.
        QCOMPARE(entriesOf(copy), entriesOf(fixture(u"values.xlsx"_s)));
    }

    void failuresNameTheFile()
    {
        Workbook book(fixture(u"values.xlsx"_s), FormulaMode::Formulas);
        // A write to A1 of the second sheet must throw, and the message must name that sheet and
        // cell.
        const QString empty = errorOf([&] { book.worksheet(1).setText(1, 1, u"x"_s); });
        QVERIFY2(empty.contains(u"シート「C3から」のセル A1"_s), qPrintable(empty));
        // The target is an existing folder, so the save cannot create its file; the error must
        // name the target path in native form.
        const QString folder = errorOf([&] { book.save(dir_.path()); });
        QVERIFY2(folder.contains(QDir::toNativeSeparators(dir_.path())), qPrintable(folder));
    }
};

// Creates a QCoreApplication and no GUI application, so the tests run without a display.
QTEST_GUILESS_MAIN(TestWorkbookWrite)
#include "test_workbook_write.moc"
