/*
 * Checks reading of .xlsx workbooks at two levels: the text of a whole book from workbookText, and
 * single cells, sizes and kinds through Workbook and Worksheet. Some tests read stored fixture
 * files; the others build small packages from XML snippets, so that one detail varies per table
 * row. Cell values come first, then sheet layout, formulas and candidate texts. The final tests
 * feed damaged, foreign or oversized packages and look for the reason, and mostly the path, in the
 * error message.
 */
#include "documents/ooxml/package.h"
#include "documents/ooxml/workbook_text.h"
#include "documents/ooxml/xlsx.h"
#include "engine/error.h"
#include "workbook_builder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace verindo;
namespace wb = workbook_builder;
using wb::errorOf;
using wb::fixture;

Q_DECLARE_METATYPE(CellKind)

namespace {

// Styles of the cell-value table: s="1" date, "2" elapsed time, "3" custom date, "4" custom
// elapsed time, "5" the Japanese built-in date 31, "6" currency, "7" percent.
const QByteArray styles = R"(<numFmts count="3"><numFmt numFmtId="164" formatCode="yyyy/mm/dd hh:mm"/>)"
                          R"(<numFmt numFmtId="165" formatCode="[h]:mm"/>)"
                          R"(<numFmt numFmtId="166" formatCode="#,##0.00&quot;円&quot;;[Red]\-#,##0.00&quot;円&quot;"/>)"
                          R"(</numFmts><cellXfs count="8"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="46"/>)"
                          R"(<xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="31"/><xf numFmtId="166"/>)"
                          R"(<xf numFmtId="10"/></cellXfs>)";

// Shared strings of the cell-value table: 0 plain, 1 rich text with a phonetic guide, 2 plain
// text with a phonetic guide, 3 escaped control characters and an escaped underscore.
const QByteArray sharedStrings = R"(<si><t>山田</t></si>)"
                                 R"(<si><r><t>山田</t></r><r><rPr><b/></rPr><t xml:space="preserve">太郎 </t></r>)"
                                 R"(<rPh sb="0" eb="2"><t>ヤマダ</t></rPh><phoneticPr fontId="1"/></si>)"
                                 R"(<si><t>東京</t><rPh sb="0" eb="2"><t>トウキョウ</t></rPh></si>)"
                                 R"(<si><t>a_x000D_&#10;b_x005F_x0041_</t></si>)";

// The part as UTF-16 with a byte-order mark, its declaration saying so.
QByteArray utf16(const QByteArray &utf8Part)
{
    // Each UTF-8 in the part is replaced, which is meant for the declaration; a part with that
    // word in its cells would change there too.
    const QString text = QChar(0xFEFF) + QString::fromUtf8(utf8Part).replace(u"UTF-8"_s, u"UTF-16"_s);
    // The units are copied in the byte order of the machine, and the mark at the front, copied the
    // same way, tells a reader which order it is. size() counts units of two bytes, hence the
    // factor.
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// The bytes of a zip file holding entries.
QByteArray zipBytes(const QList<QPair<QByteArray, QByteArray>> &entries)
{
    // Declared before the file, so the file is closed before the directory is removed; the bytes
    // returned are a copy in memory.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"z.zip"_s);
    QFile file(path);
    // QVERIFY returns without a value and so cannot be used in a function that returns bytes;
    // qFatal ends the program instead. The file is opened if the writing succeeded.
    if (!wb::writeZip(path, entries) || !file.open(QIODevice::ReadOnly))
        qFatal("cannot write a zip file");
    return file.readAll();
}

} // namespace

// The slots share one temporary directory that lives as long as the test object. Table rows reuse
// a file name such as cell.xlsx, so a workbook built for one row must not be relied on in the
// next.
class TestWorkbook : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;

    // Writes a workbook of the given sheets (title, part) with the table's styles and strings.
    QString build(const QString &name, const QList<QPair<QByteArray, QByteArray>> &sheets)
    {
        return wb::write(dir_.filePath(name), {sheets, sharedStrings, styles, {}, {}});
    }

private slots:
    // Qt Test calls this slot before the tests and runs none of them if it fails, so the others
    // can use the directory unchecked.
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void extractsEveryKindOfValueFromARealWorkbook()
    {
        // Written by openpyxl: a sheet of values, one that starts at C3, a merged title, an empty
        // sheet, one of formatting only, a hidden sheet, and a chart sheet that gives nothing.
        const QString expected = u"=== シート: 値 ===\n"
                                 "文字\t山田\n太郎\t \t\t\t\n"
                                 "42\t-7\t1.234567890123457e+19\t\t\t\n"
                                 "3\t0.1\t1e-05\t1e+16\t1.234567890123457e+17\t-0.25\n"
                                 "2024-01-05 00:00:00\t2024-01-05 13:45:30.250000\t12:30:00\t\t\t\n"
                                 "0:30:00\t1 day, 2:03:04\t2 days, 0:00:00\t\t\t\n"
                                 "True\tFalse\t#N/A\t\t\t\n"
                                 "0\t0\t\t\t\t\n"
                                 "2023-03-15 00:00:00\t1234567\t\t\t\t\n"
                                 "=== シート: C3から ===\n"
                                 "\t\t見出し\t値\n"
                                 "\t\ta\t1\n"
                                 "=== シート: 結合 ===\n"
                                 "表題\t\t\n"
                                 "x\ty\tz\n"
                                 "=== シート: 空 ===\n"
                                 "=== シート: 書式だけ ===\n"
                                 "=== シート: 隠し ===\n"
                                 "秘密"_s;
        // The first sheet is six columns wide, so each of its rows has five tabs, empty cells at
        // the end included. The line break after 山田 belongs to the text of a cell. The sheet is
        // nine rows high but gives eight rows of output, since a row without text is left out.
        QCOMPARE(workbookText(fixture(u"values.xlsx"_s)), expected);
    }

    void extractsSavedFormulaResultsAndSharedStrings()
    {
        // Calculated and saved by LibreOffice Calc.
        QCOMPARE(workbookText(fixture(u"calculated.xlsx"_s)),
                 u"=== シート: 計算 ===\n山田\t様 山田\t\t\n2\t7\tTrue\t#DIV/0!\n山田\t佐藤\t\t"_s);
    }

    // A workbook can count its days from 1904 instead of 1900. Read in the wrong system, the date
    // would be off by 1462 days, while the time of day would look right.
    void datesFollowTheWorkbooksDateSystem()
    {
        QCOMPARE(workbookText(fixture(u"values_1904.xlsx"_s)), u"=== シート: 1904 ===\n2024-01-05 00:00:00\n06:00:00"_s);
    }

    void worksheetsTheirUsedSizeAndCells()
    {
        const Workbook book(fixture(u"values.xlsx"_s));
        QStringList titles;
        for (qsizetype i = 0; i < book.worksheetCount(); ++i)
            titles << book.worksheet(i).title();
        // The sheets stand in the order of the book, the hidden one included; the chart sheet
        // takes no index. The indices used below rest on this order.
        QCOMPARE(titles, QStringList({u"値"_s, u"C3から"_s, u"結合"_s, u"空"_s, u"書式だけ"_s, u"隠し"_s}));
        // Pairs of last row and last column, counted from 1. The empty sheet also reports 1 by 1,
        // so its size does not tell it from a sheet with one cell; hasCells below does.
        const QList<QPair<int, int>> sizes = {{9, 6}, {4, 4}, {2, 3}, {1, 1}, {2, 2}, {1, 1}};
        for (qsizetype i = 0; i < book.worksheetCount(); ++i) {
            QCOMPARE(book.worksheet(i).maxRow(), sizes[i].first);
            QCOMPARE(book.worksheet(i).maxColumn(), sizes[i].second);
        }
        QVERIFY(!book.worksheet(3).hasCells());
        // Cells that carry formatting alone count as cells, although they hold no value.
        QVERIFY(book.worksheet(4).hasCells());

        const Worksheet &merged = book.worksheet(2);
        QCOMPARE(merged.cell(1, 1).text, u"表題"_s);
        // Lies under the merged title: the text belongs to the first cell of the range.
        QCOMPARE(merged.cell(1, 2).kind, CellKind::Empty);
        QCOMPARE(merged.cell(2, 3).text, u"z"_s);
        // Far outside the sheet, and in the next line a position below 1: both must give an empty
        // cell and not fail.
        QCOMPARE(merged.cell(500, 500).kind, CellKind::Empty);
        QCOMPARE(merged.cell(0, 0).kind, CellKind::Empty);

        QList<QString> visited;
        // Visits cells that hold a value, row by row and from left to right. The sheet spans four
        // rows and four columns, but four calls are made.
        book.worksheet(1).forEachValue([&](int row, int column, const CellValue &value) {
            visited << u"%1,%2=%3"_s.arg(row).arg(column).arg(value.text);
        });
        QCOMPARE(visited, QStringList({u"3,3=見出し"_s, u"3,4=値"_s, u"4,3=a"_s, u"4,4=1"_s}));
        visited.clear();
        // This overload asks a filter first, which sees the position and not the value; here it
        // lets column 4 through.
        book.worksheet(1).forEachValue([](int, int column) { return column == 4; },
                                       [&](int row, int column, const CellValue &value) {
                                           visited << u"%1,%2=%3"_s.arg(row).arg(column).arg(value.text);
                                       });
        QCOMPARE(visited, QStringList({u"3,4=値"_s, u"4,4=1"_s}));
    }

    void cellValues_data()
    {
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<CellKind>("kind");
        QTest::addColumn<QString>("text");
        // Qt Test wants the very type of the column after <<, so the plain C string is turned into
        // a QByteArray here.
        const auto row = [](const char *name, const char *cell, CellKind kind, const QString &text) {
            QTest::newRow(name) << QByteArray(cell) << kind << text;
        };
        row("integer", R"(<c r="A1"><v>42</v></c>)", CellKind::Integer, u"42"_s);
        // Without a point or exponent the number is an integer and is written anew, so the leading
        // zeros go.
        row("integer written with zeros", R"(<c r="A1" t="n"><v>007</v></c>)", CellKind::Integer, u"7"_s);
        // The notation decides the kind: the value is whole, yet the point makes it a Float, and
        // the text keeps the .0.
        row("number with a point", R"(<c r="A1"><v>3.0</v></c>)", CellKind::Float, u"3.0"_s);
        row("number with an exponent", R"(<c r="A1"><v>1E-5</v></c>)", CellKind::Float, u"1e-05"_s);
        row("number under a currency format", R"(<c r="A1" s="6"><v>1234.5</v></c>)", CellKind::Float, u"1234.5"_s);
        row("number under a percent format", R"(<c r="A1" s="7"><v>0.25</v></c>)", CellKind::Float, u"0.25"_s);
        // The style turns the number into a date. Day 45292 is 2024-01-01, so 45296 is four days
        // later; without a date style the same number stays an integer.
        row("built-in date format", R"(<c r="A1" s="1"><v>45296</v></c>)", CellKind::DateTime,
            u"2024-01-05 00:00:00"_s);
        row("custom date format", R"(<c r="A1" s="3"><v>45296.5</v></c>)", CellKind::DateTime,
            u"2024-01-05 12:00:00"_s);
        row("Japanese built-in date format", R"(<c r="A1" s="5"><v>45296</v></c>)", CellKind::DateTime,
            u"2024-01-05 00:00:00"_s);
        // Less than one day has no date part: 0.75 of 24 hours is 18:00:00.
        row("time of day", R"(<c r="A1" s="1"><v>0.75</v></c>)", CellKind::DateTime, u"18:00:00"_s);
        // The number lies beyond the year 9999. The text becomes an error code, but the kind
        // remains DateTime, so code that looks at the kind alone will not notice.
        row("date out of range", R"(<c r="A1" s="1"><v>3000000</v></c>)", CellKind::DateTime, u"#VALUE!"_s);
        row("built-in elapsed time", R"(<c r="A1" s="2"><v>1.5</v></c>)", CellKind::Duration, u"1 day, 12:00:00"_s);
        // The stored decimal is slightly less than 1/48 of a day, so the seconds must be rounded;
        // cutting them off would give 0:29:59.
        row("custom elapsed time", R"(<c r="A1" s="4"><v>0.0208333333333333</v></c>)", CellKind::Duration,
            u"0:30:00"_s);
        // The style list has eight entries, 0 to 7. An index past its end must not fail and leaves
        // the number unformatted.
        row("style beyond the list is general", R"(<c r="A1" s="99"><v>45296</v></c>)", CellKind::Integer,
            u"45296"_s);
        row("shared string", R"(<c r="A1" t="s"><v>0</v></c>)", CellKind::Text, u"山田"_s);
        // The two runs are joined, the space at the end of the second is kept, and the reading in
        // rPh is left out.
        row("rich text without its phonetic guide", R"(<c r="A1" t="s"><v>1</v></c>)", CellKind::Text,
            u"山田太郎 "_s);
        row("plain text without its phonetic guide", R"(<c r="A1" t="s"><v>2</v></c>)", CellKind::Text, u"東京"_s);
        // The escapes are resolved once. _x005F_ stands for an underscore, and the x0041_ after it
        // stays as text; a second pass would turn the result into the letter A.
        row("escaped characters", R"(<c r="A1" t="s"><v>3</v></c>)", CellKind::Text, u"a\r\nb_x0041_"_s);
        row("inline string", R"(<c r="A1" t="inlineStr"><is><t>abc</t></is></c>)", CellKind::Text, u"abc"_s);
        row("inline rich text", R"(<c r="A1" t="inlineStr"><is><r><t>a</t></r><r><t xml:space="preserve"> b</t></r></is></c>)",
            CellKind::Text, u"a b"_s);
        // XML turns a raw CR LF into one line feed. An ordinary literal is needed here, as a raw
        // one would not translate the \r\n.
        row("entities and raw line ends", "<c r=\"A1\" t=\"inlineStr\"><is><t>&lt;a&amp;b&gt;\r\nc</t></is></c>",
            CellKind::Text, u"<a&b>\nc"_s);
        // For this type the v element holds the text itself, not an index into the shared strings.
        row("text result of a formula", R"(<c r="A1" t="str"><f>A2</f><v>結果</v></c>)", CellKind::Text, u"結果"_s);
        row("true", R"(<c r="A1" t="b"><v>1</v></c>)", CellKind::Boolean, u"True"_s);
        row("false", R"(<c r="A1" t="b"><v>0</v></c>)", CellKind::Boolean, u"False"_s);
        row("error", R"(<c r="A1" t="e"><f>1/0</f><v>#DIV/0!</v></c>)", CellKind::ErrorCode, u"#DIV/0!"_s);
        // A date given as text stays without a time, unlike a date made from a number, which gets
        // 00:00:00.
        row("ISO date", R"(<c r="A1" t="d"><v>2024-01-05</v></c>)", CellKind::DateTime, u"2024-01-05"_s);
        row("ISO date and time", R"(<c r="A1" t="d" s="1"><v>2024-01-05T13:45:30</v></c>)", CellKind::DateTime,
            u"2024-01-05 13:45:30"_s);
        row("ISO time", R"(<c r="A1" t="d"><v>13:45:30</v></c>)", CellKind::DateTime, u"13:45:30"_s);
        row("formula without a saved result", R"(<c r="A1"><f>1+1</f></c>)", CellKind::Empty, QString());
        row("formatting only", R"(<c r="A1" s="1"/>)", CellKind::Empty, QString());
        row("empty value", R"(<c r="A1"><v></v></c>)", CellKind::Empty, QString());
        // Compare the row above: a string element without content is a Text that happens to be
        // empty, while an empty v is no value.
        row("empty shared string", R"(<c r="A1" t="inlineStr"><is><t/></is></c>)", CellKind::Text, QString());
    }
    void cellValues()
    {
        QFETCH(QByteArray, cell);
        QFETCH(CellKind, kind);
        QFETCH(QString, text);
        const Workbook book(build(u"cell.xlsx"_s, {{"S", wb::rowSheet(cell)}}));
        const CellValue value = book.worksheet(0).cell(1, 1);
        QCOMPARE(value.text, text);
        QCOMPARE(value.kind, kind);
    }

    void sheetLayouts_data()
    {
        QTest::addColumn<QByteArray>("part");
        QTest::addColumn<QString>("expected");
        // Neither rows nor cells have an r attribute, so positions follow from their order. The
        // second row is padded to the two columns of the first.
        QTest::newRow("cells without positions follow each other")
                << wb::sheet(R"(<sheetData><row><c t="inlineStr"><is><t>a</t></is></c><c><v>1</v></c></row>)"
                             R"(<row><c><v>2</v></c></row></sheetData>)")
                << u"a\t1\n2\t"_s;
        // The output follows the row numbers, not the order in the part.
        QTest::newRow("rows out of order")
                << wb::sheet(R"(<sheetData><row r="2"><c r="A2"><v>2</v></c></row><row r="1"><c r="B1"><v>1</v></c></row></sheetData>)")
                << u"\t1\n2\t"_s;
        // An empty string and a formula without a result leave row 1 without text, so it gives no
        // line. The single space in B2 is text and keeps row 2.
        QTest::newRow("a row of empty texts is skipped, white space is not empty")
                << wb::sheet(R"(<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t></t></is></c><c r="B1"><f>X</f></c></row>)"
                             R"(<row r="2"><c r="B2" t="inlineStr"><is><t xml:space="preserve"> </t></is></c></row></sheetData>)")
                << u"\t "_s;
        // The range reaches to column D, so the one row with data gets three tabs although it has
        // one cell.
        QTest::newRow("merged range beyond the data widens every row")
                << wb::sheet(R"(<sheetData><row r="2"><c r="A2"><v>1</v></c></row></sheetData>)"
                             R"(<mergeCells><mergeCell ref="C5:D6"/></mergeCells>)")
                << u"1\t\t\t"_s;
        // The grid between is never built: the rows in between hold nothing, and only rows with a
        // text become lines, each as wide as the sheet.
        QTest::newRow("a cell in the sheet's last corner")
                << wb::sheet(R"(<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c></row>)"
                             R"(<row r="1048576"><c r="XFD1048576" t="inlineStr"><is><t>z</t></is></c></row></sheetData>)")
                << u"a"_s + QString(16383, u'\t') + u"\n"_s + QString(16383, u'\t') + u"z"_s;
        // The 2 in B1 is dropped because the merged range covers it, but its column still counts,
        // hence the tab.
        QTest::newRow("value hidden under a merged range")
                << wb::sheet(R"(<sheetData><row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c></row></sheetData>)"
                             R"(<mergeCells><mergeCell ref="A1:B1"/></mergeCells>)")
                << u"1\t"_s;
        QTest::newRow("namespace prefix")
                << QByteArray(R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                              R"(<x:sheetData><x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>p</x:t></x:is></x:c>)"
                              R"(</x:row></x:sheetData></x:worksheet>)")
                << u"p"_s;
        QTest::newRow("UTF-16 part") << utf16(wb::rowSheet(R"(<c r="A1" t="inlineStr"><is><t>十六</t></is></c>)"))
                << u"十六"_s;
    }
    void sheetLayouts()
    {
        QFETCH(QByteArray, part);
        QFETCH(QString, expected);
        QCOMPARE(workbookText(build(u"layout.xlsx"_s, {{"S", part}})), u"=== シート: S ===\n"_s + expected);
    }

    void formulaModeGivesFormulaTexts()
    {
        const QByteArray part = wb::sheet(
                R"(<sheetData><row r="1"><c r="A1"><v>1</v></c>)"
                R"(<c r="B1"><f t="shared" ref="B1:B3" si="0">A1*2+$A$1+SUM(A$1:A1)</f><v>4</v></c>)"
                R"(<c r="C1" t="str"><f>"様 "&amp;A1</f><v>様 1</v></c>)"
                R"(<c r="D1"><f t="array" ref="D1:D2">A1:A2*2</f><v>2</v></c></row>)"
                R"(<row r="3"><c r="A3"><v>3</v></c><c r="B3"><f t="shared" si="0"/><v>13</v></c></row></sheetData>)");
        const QString path = build(u"formulas.xlsx"_s, {{"S", part}});

        const Workbook formulas(path, FormulaMode::Formulas);
        const Worksheet &sheet = formulas.worksheet(0);
        QCOMPARE(sheet.cell(1, 1).kind, CellKind::Integer);
        QCOMPARE(sheet.cell(1, 2).text, u"=A1*2+$A$1+SUM(A$1:A1)"_s);
        QCOMPARE(sheet.cell(1, 2).kind, CellKind::Formula);
        // B3 names its group by si alone; its text is derived from B1. Two rows further down, A1
        // becomes A3, while the parts fixed with $ stay: A$1:A1 turns into A$1:A3.
        QCOMPARE(sheet.cell(3, 2).text, u"=A3*2+$A$1+SUM(A$1:A3)"_s);
        QCOMPARE(sheet.cell(3, 2).kind, CellKind::Formula);
        QCOMPARE(sheet.cell(1, 3).text, u"=\"様 \"&A1"_s);
        // An ordinary formula may be replaced by another text, whereas the array formula in D1 may
        // not, as the checks below show.
        QVERIFY(sheet.cell(1, 3).isRewritable());
        QCOMPARE(sheet.cell(1, 4).kind, CellKind::ArrayFormula);
        QVERIFY(!sheet.cell(1, 4).isRewritable());

        // Without a mode the constructor takes the saved results, so the same cells now give 13
        // and 様 1.
        const Workbook cached(path);
        QCOMPARE(cached.worksheet(0).cell(3, 2).text, u"13"_s);
        QCOMPARE(cached.worksheet(0).cell(1, 3).text, u"様 1"_s);
        QVERIFY(cached.worksheet(0).cell(1, 3).isRewritable());
    }

    void candidateTextsTreatFalseValuesAsEmpty_data()
    {
        QTest::addColumn<CellKind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no value") << CellKind::Empty << QString() << QString();
        QTest::newRow("integer zero") << CellKind::Integer << u"0"_s << QString();
        QTest::newRow("float zero") << CellKind::Float << u"0.0"_s << QString();
        // The sign does not matter: minus zero is as empty as zero.
        QTest::newRow("negative float zero") << CellKind::Float << u"-0.0"_s << QString();
        QTest::newRow("false") << CellKind::Boolean << u"False"_s << QString();
        QTest::newRow("zero duration") << CellKind::Duration << u"0:00:00"_s << QString();
        QTest::newRow("true") << CellKind::Boolean << u"True"_s << u"True"_s;
        // The kind decides, not the text: the same 0 is dropped as an Integer and kept as a Text.
        // In the same way midnight stays, while a Duration of zero goes.
        QTest::newRow("text 0 is a text") << CellKind::Text << u"0"_s << u"0"_s;
        QTest::newRow("midnight is a time") << CellKind::DateTime << u"00:00:00"_s << u"00:00:00"_s;
        QTest::newRow("number") << CellKind::Float << u"0.5"_s << u"0.5"_s;
    }
    void candidateTextsTreatFalseValuesAsEmpty()
    {
        QFETCH(CellKind, kind);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(candidateCellText({kind, text}), expected);
    }

    void badInputIsRefusedWithTheFileNamed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // empty: made by the test body
        QTest::addColumn<QString>("reason");
        // Gives the bytes of a one-sheet book, so that a row can damage one part and leave the
        // rest of the package sound.
        const auto book = [](const QByteArray &sheetPart, const QByteArray &strings = {}) {
            wb::Book b;
            b.sheets = {{"S", sheetPart}};
            b.sharedStrings = strings;
            return zipBytes(wb::entries(b));
        };
        const QByteArray good = book(wb::rowSheet(R"(<c r="A1"><v>1</v></c>)"));
        // Empty bytes make the test body write no file, so the path leads nowhere.
        QTest::newRow("missing file") << u"missing.xlsx"_s << QByteArray() << u"見つかりません"_s;
        // The content is a sound .xlsx, so the refusal must come from the name.
        QTest::newRow("old format") << u"old.xls"_s << good << u"古い Excel 形式"_s;
        QTest::newRow("old format in capitals") << u"OLD.XLS"_s << good << u"古い Excel 形式"_s;
        QTest::newRow("no zip") << u"text.xlsx"_s << QByteArray("just text") << u"ZIP 形式のパッケージではありません"_s;
        // A zip file has its directory at the end, so the first half still starts like a package
        // but cannot be listed; the reason differs from that of plain text above.
        QTest::newRow("truncated zip") << u"cut.xlsx"_s << good.left(good.size() / 2) << u"壊れて"_s;
        QTest::newRow("unclosed element") << u"unclosed.xlsx"_s
                                          << book(wb::sheet(R"(<sheetData><row r="1"><c r="A1"><v>1</v></row></sheetData>)"))
                                          << u"XML が壊れています"_s;
        QTest::newRow("document type declaration")
                << u"doctype.xlsx"_s
                << book(R"(<!DOCTYPE x [<!ENTITY a "aaaa">]><worksheet><sheetData/></worksheet>)")
                << u"XML が壊れています"_s;
        QTest::newRow("unknown entity") << u"entity.xlsx"_s
                                        << book(wb::rowSheet(R"(<c r="A1" t="inlineStr"><is><t>&bomb;</t></is></c>)"))
                                        << u"XML が壊れています"_s;
        QTest::newRow("attribute without quotes") << u"quotes.xlsx"_s
                                                  << book(wb::rowSheet(R"(<c r=A1><v>1</v></c>)"))
                                                  << u"XML が壊れています"_s;
        QTest::newRow("bad cell position") << u"position.xlsx"_s << book(wb::rowSheet(R"(<c r="1A"><v>1</v></c>)"))
                                           << u"セル位置「1A」"_s;
        // The list has one string, and index 5 points past it. The message has to name the cell,
        // B1, so that a user can find it.
        QTest::newRow("shared string that is not there")
                << u"strings.xlsx"_s << book(wb::rowSheet(R"(<c r="B1" t="s"><v>5</v></c>)"), "<si><t>a</t></si>")
                << u"セル B1 が存在しない共有文字列"_s;
        const QList<QPair<QByteArray, QByteArray>> word = {
                {"_rels/.rels", wb::packageRels("word/document.xml")},
                {"word/document.xml", "<document/>"}};
        QTest::newRow("a Word document named .xlsx") << u"word.xlsx"_s << zipBytes(word) << u"ブックではありません"_s;
        wb::Book noSheet;
        noSheet.sheets = {{"S", wb::rowSheet("")}};
        auto entries = wb::entries(noSheet);
        // Removes the sheet but leaves the workbook part that refers to it, so the reference leads
        // nowhere.
        entries.removeIf([](const auto &entry) { return entry.first.startsWith("xl/worksheets/"); });
        QTest::newRow("missing worksheet part") << u"nosheet.xlsx"_s << zipBytes(entries)
                                                << u"部品 xl/worksheets/sheet1.xml"_s;
    }
    void badInputIsRefusedWithTheFileNamed()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString path = dir_.filePath(name);
        if (!bytes.isEmpty()) {
            // The file lives inside this block, so it is flushed and closed before workbookText
            // opens the path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        const QString message = errorOf([&] { workbookText(path); });
        QVERIFY2(message.contains(reason), qPrintable(message));
        // The message shows the path with the separators of the system, so the comparison converts
        // it as well.
        QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
    }

    void oldFormatIsRefusedBeforeReading()
    {
        // Not even a file is needed: the name decides.
        const QString message = errorOf([] { Workbook(u"/nowhere/売上.xls"_s); });
        QVERIFY(message.contains(u"古い Excel 形式（.xls）のファイルには対応していません"_s));
        QVERIFY(message.contains(u".xlsx 形式で保存し直して"_s));
        QVERIFY(message.contains(QDir::toNativeSeparators(u"/nowhere/売上.xls"_s)));
    }

    void partsThatInflatePastTheLimitAreRefused()
    {
        const QString path = build(u"big.xlsx"_s,
                                   {{"S", wb::rowSheet(QByteArray(R"(<c r="A1" t="inlineStr"><is><t>)")
                                                       + QByteArray(100000, 'a') + "</t></is></c>")}});
        PackageLimits limits;
        // Half the length of the text written above, so the part passes the limit by its unpacked
        // size.
        limits.maxPartSize = 50000;
        const QString message = errorOf([&] {
            // Opening the book and reading a cell both happen inside the lambda, so the test holds
            // whether the part is unpacked at once or on first use.
            Workbook book(path, FormulaMode::CachedResults, limits);
            book.worksheet(0).cell(1, 1);
        });
        QVERIFY2(message.contains(u"圧縮爆弾"_s), qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(TestWorkbook)
#include "test_workbook.moc"
