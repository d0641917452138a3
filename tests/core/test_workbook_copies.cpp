// Masked and restored copies of workbooks, looked at inside the copy's raw package: every entry inflated and
// searched as bytes, not read back through the workbook reader.
#include "documents/copies/copies.h"
#include "documents/file_decryptor.h"
#include "documents/file_masker.h"
#include "documents/ooxml/package.h"
#include "documents/ooxml/xlsx.h"
#include "documents/ooxml/xlsx_formula.h"
#include "documents/readers.h"
#include "workbook_builder.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace verindo;
namespace wb = workbook_builder;

// Test data columns carry their values by meta type, so Mapping has to be known to Qt before
// addColumn<Mapping> and QFETCH(Mapping, mapping) can use it. The macro has to stand outside any
// namespace, hence the qualified name.
Q_DECLARE_METATYPE(verindo::Mapping)

namespace {

using Entries = QMap<QString, QByteArray>;

// Every entry of the package at path, inflated.
Entries entriesOf(const QString &path)
{
    Package package(path, u"test"_s);
    // A QMap keeps the names sorted, so comparing keys() of two packages tells whether they hold
    // the same parts, whatever order the archive stores them in.
    Entries entries;
    for (const QString &name : package.entryNames())
        entries.insert(name, package.readPart(name));
    return entries;
}

// Pairs are given as value first, token second. The same mapping goes unchanged to both mask_file
// and decrypt_file, so restoring needs no reversed copy.
Mapping mappingOf(std::initializer_list<std::pair<QString, QString>> pairs)
{
    Mapping mapping;
    for (const auto &[value, token] : pairs)
        mapping.insert(value, token);
    return mapping;
}

// "sheet index!A1" -> formula text (with "=") of every formula cell of the workbook.
QMap<QString, QString> formulasOf(const QString &path)
{
    // The keys are really sheet!row:column with the sheet counted from 0, for example "0!2:1" for
    // row 2, column 1 of the first sheet. The expected lines in the test data are written in the
    // same form.
    QMap<QString, QString> formulas;
    const Workbook book(path, FormulaMode::Formulas);
    for (qsizetype s = 0; s < book.worksheetCount(); ++s) {
        book.worksheet(s).forEachValue([&](int row, int column, const CellValue &value) {
            // Constants are left out, so a formula that was turned into its plain result goes
            // missing from the map and makes a comparison fail.
            if (value.kind == CellKind::Formula)
                formulas.insert(u"%1!%2:%3"_s.arg(s).arg(row).arg(column), value.text);
        });
    }
    return formulas;
}

// Counts the UTF-8 form of the value in raw part bytes. A value split by markup, such as one
// spread over several runs, is therefore not counted.
int occurrences(const QByteArray &bytes, const QString &value)
{
    return int(bytes.count(value.toUtf8()));
}

} // namespace

// Each test masks a workbook into the temporary directory, checks the copy's inflated parts as
// bytes, and mostly restores it with the same mapping to compare it with the source. The first
// test works on formula strings alone, without files. Raw bytes show values that a reader would
// skip, while read_file and Workbook show that the copy still reads properly. The tests share only
// the directory and use different file names in it, so they don't depend on each other's order.
class TestWorkbookCopies : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    // Qt Test runs this before the other tests and skips them all if it fails, so none of them
    // tries to write into a directory that was not created.
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void formulasChangeOnlyTheirTexts_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("expected"); // empty: unchanged
        // 山田 is a value (a literal, a sheet, a linked workbook's sheet, a column); everything else stays.
        QTest::newRow("references that look like amounts") << u"SUM($B$6:$H$2)*$2:$2"_s << QString();
        QTest::newRow("literal, doubled quote inside") << u"\"山田\"\"様\"&A1"_s << u"\"≪仮N-001≫\"\"様\"&A1"_s;
        // The unquoted name gains apostrophes in the result, because the token's brackets and
        // hyphen are not allowed in a bare sheet name. Without them the formula would no longer
        // parse.
        QTest::newRow("plain sheet name") << u"山田!A1+山田!$B$2"_s << u"'≪仮N-001≫'!A1+'≪仮N-001≫'!$B$2"_s;
        QTest::newRow("quoted sheet name") << u"SUM('山田'!A1:B2)"_s << u"SUM('≪仮N-001≫'!A1:B2)"_s;
        // A single pair of apostrophes has to enclose both ends of the sheet range, even though
        // only the first end changes.
        QTest::newRow("sheet range") << u"SUM(山田:集計!A1)"_s << u"SUM('≪仮N-001≫:集計'!A1)"_s;
        // The workbook index belongs inside the apostrophes: '[1]name'!A1, not [1]'name'!A1.
        QTest::newRow("linked workbook's sheet") << u"[1]山田!A1"_s << u"'[1]≪仮N-001≫'!A1"_s;
        // 山田様 contains the value but is a defined name, and it is neither a literal, a sheet nor a
        // column. Changing it would cut the formula off from its definition.
        QTest::newRow("defined names and functions") << u"山田様+VLOOKUP(A1,名簿,2)"_s << QString();
        // Covers the three ways a column can be written: alone in brackets, after @, and in inner
        // brackets beside an item such as #This Row, which must stay as it is.
        QTest::newRow("column of a structured reference")
                << u"SUM(表1[山田])+表1[@山田]+表1[[#This Row],[山田]]"_s
                << u"SUM(表1[≪仮N-001≫])+表1[@≪仮N-001≫]+表1[[#This Row],[≪仮N-001≫]]"_s;
        // Neither the exclamation mark ending #REF! nor the one inside the string separates a
        // sheet from a cell, so nothing before them may be taken for a sheet name.
        QTest::newRow("error literal and text with a bang") << u"IF(#REF!,\"!\",0)"_s << QString();
    }
    void formulasChangeOnlyTheirTexts()
    {
        QFETCH(QString, formula);
        QFETCH(QString, expected);
        // The callbacks edit the text in place and return whether they changed it. This one
        // replaces the value wherever it occurs within a literal or column name.
        const auto replace = [](std::string &text) {
            const QString before = QString::fromStdString(text);
            QString after = before;
            after.replace(u"山田"_s, u"≪仮N-001≫"_s);
            text = after.toStdString();
            return after != before;
        };
        xlsx::FormulaRewrite how;
        how.literal = replace;
        // A sheet is renamed only when its whole name equals the value, unlike literals, where a
        // part is enough. The sheet range and linked workbook rows can pass only if the callback
        // receives the bare name, without the other end of the range or the [1].
        how.sheet = [&](std::string &name, bool) { return name == "山田" && replace(name); };
        how.column = replace;
        std::string out;
        const bool changed = xlsx::rewriteFormula(formula.toStdString(), how, out);
        // An empty expectation stands for "unchanged", so the return value is tested in both
        // directions. The output is compared only when a change was reported.
        QCOMPARE(changed, !expected.isEmpty());
        if (changed)
            QCOMPARE(QString::fromStdString(out), expected);
    }

    void copyHoldsNoValueAnywhereAndRestores_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<Mapping>("mapping");
        QTest::addColumn<QStringList>("kept"); // values that stand in the file as something else ("$2" of $C$2)
        QTest::addColumn<int>("shown");
        QTest::addColumn<QStringList>("formulas"); // the copy's formulas, "sheet!row:column=formula"

        QTest::newRow("shared strings used twice, header and footer")
                << u"copy_shared.xlsx"_s
                << mappingOf({{u"山田太郎"_s, u"≪仮N-001≫"_s}, {u"090-1234-5678"_s, u"≪仮T-001≫"_s}})
                << QStringList() << 3 << QStringList();
        QTest::newRow("typed e-mail address that links to itself")
                << u"copy_link.xlsx"_s << mappingOf({{u"taro@example.com"_s, u"≪仮M-001≫"_s}}) << QStringList() << 1
                << QStringList();
        // The address is put together from two literals and neither holds all of it, so the
        // expected formula keeps both as they were. Only texts that contain a whole value are
        // masked.
        QTest::newRow("saved text results of formulas")
                << u"copy_results.xlsx"_s
                << mappingOf({{u"taro@example.com"_s, u"≪仮M-001≫"_s}, {u"山田太郎"_s, u"≪仮N-001≫"_s}})
                << QStringList() << 1
                << QStringList{u"0!1:1==CONCATENATE(\"taro\",\"@example.com\")"_s, u"0!2:1==B1&\"様\""_s,
                               u"0!2:2==LEN(B1)"_s};
        // The characters $2 are a value here and also part of references such as $B$2. The
        // expected formulas take the new sheet name but keep the references, since a token inside
        // one would destroy it. That is also why $2 is listed as kept.
        QTest::newRow("sheet named after a value, amounts beside absolute references")
                << u"copy_formulas.xlsx"_s
                << mappingOf({{u"株式会社ABC商事"_s, u"≪仮C-001≫"_s}, {u"$2"_s, u"≪仮$-001≫"_s}})
                << QStringList{u"$2"_s} << 2
                << QStringList{u"1!1:1==SUM('≪仮C-001≫'!$C$2:$C$3)"_s,
                               u"1!2:1=='≪仮C-001≫'!$B$2*'≪仮C-001≫'!C2"_s,
                               u"1!3:1==\"≪仮C-001≫ 宛 \"&'≪仮C-001≫'!A2"_s};
        QTest::newRow("rich text over three runs, comment")
                << u"copy_rich.xlsx"_s
                << mappingOf({{u"山田太郎"_s, u"≪仮N-001≫"_s}, {u"佐藤花子"_s, u"≪仮N-002≫"_s}}) << QStringList() << 1
                << QStringList();
    }
    void copyHoldsNoValueAnywhereAndRestores()
    {
        QFETCH(QString, fixture);
        QFETCH(Mapping, mapping);
        QFETCH(QStringList, kept);
        QFETCH(int, shown);
        QFETCH(QStringList, formulas);
        const QString original = wb::fixture(fixture);
        const QString masked = dir_.filePath(u"masked-"_s + fixture);
        const QString restored = dir_.filePath(u"restored-"_s + fixture);

        QCOMPARE(mask_file(original, masked, mapping), ReplacementCount(shown));
        const Entries before = entriesOf(original);
        const Entries copy = entriesOf(masked);
        // Masking may change what the parts contain, but it must neither add nor drop one.
        QCOMPARE(copy.keys(), before.keys());
        for (const auto &[value, token] : mapping) {
            // Guards against an empty success: if the fixture did not contain the value, the
            // search of the copy below would pass without proving anything.
            QVERIFY2(kept.contains(value) || before.values().join().contains(value.toUtf8()), "value not in fixture");
            for (auto entry = copy.begin(); entry != copy.end(); ++entry) {
                // Kept values are exempt, because their bytes legitimately remain in the copy, as
                // $2 does inside $C$2.
                if (!kept.contains(value))
                    QVERIFY2(!entry.value().contains(value.toUtf8()), qPrintable(value + u" in "_s + entry.key()));
            }
        }
        // What the preview reads of the copy holds the tokens where the original held values.
        QString expected = read_file(original);
        for (const auto &[value, token] : mapping)
            expected.replace(value, token);
        // The plain text replacement above can't tell a kept value from the same characters with
        // another meaning, so its result is a fair expectation only when nothing is kept.
        if (kept.isEmpty())
            QCOMPARE(read_file(masked), expected);
        for (const QString &line : formulas) {
            // Splits at the first equals sign, as the second one begins the formula.
            // "0!2:2==LEN(B1)" gives the key "0!2:2" and the formula "=LEN(B1)". A formula missing
            // from the copy yields an empty string and fails the comparison.
            const qsizetype eq = line.indexOf(u'=');
            QCOMPARE(formulasOf(masked).value(line.left(eq)), line.mid(eq + 1));
        }

        // Restoring has to report as many replacements as masking did; a lower count would mean
        // that a token was lost or not recognised.
        QCOMPARE(decrypt_file(masked, restored, mapping), ReplacementCount(shown));
        QCOMPARE(read_file(restored), read_file(original));
        QCOMPARE(formulasOf(restored), formulasOf(original));
        // Every place that held a value holds it again (a value spread over runs comes back whole in its first).
        const Entries back = entriesOf(restored);
        for (auto entry = before.begin(); entry != before.end(); ++entry) {
            for (const auto &[value, token] : mapping) {
                // At least as many, not exactly as many: a value split over runs counts 0 times in
                // the original bytes but once after restoring, when it stands whole in one run. A
                // part missing from the restored file reads as empty and fails if it held a value.
                QVERIFY2(occurrences(back.value(entry.key()), value) >= occurrences(entry.value(), value),
                         qPrintable(value + u" in "_s + entry.key()));
                QVERIFY2(!back.value(entry.key()).contains(token.toUtf8()), qPrintable(token + u" in "_s + entry.key()));
            }
        }
    }

    // A table's alternative texts, the person who last refreshed a pivot cache, and shared strings saved in
    // Latin-1: masked in the raw copy, written as UTF-8, and restored as they were.
    void tableTextsRefresherAndLatin1StringsRestore()
    {
        const QByteArray main = wb::mainNs;
        const QByteArray relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
        wb::Book book;
        // With t="s" the cell content is an index into the shared strings, so A1 shows entry 0 and
        // A2 entry 1. The replacement string table below must keep that order.
        book.sheets = {{"Sheet1", wb::sheet("<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                                            "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c></row></sheetData>")}};
        book.sharedStrings = "<si><t>Name</t></si><si><t>Yamada</t></si>";
        book.extraParts = {
                {"xl/worksheets/_rels/sheet1.xml.rels",
                 "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                 "Id=\"rId1\" Type=\"" + relNs + "/table\" Target=\"../tables/table1.xml\"/></Relationships>"},
                {"xl/tables/table1.xml",
                 "<table xmlns=\"" + main + "\" id=\"1\" name=\"T1\" displayName=\"T1\" ref=\"A1:A2\"><tableColumns "
                 "count=\"1\"><tableColumn id=\"1\" name=\"Name\"/></tableColumns><extLst><ext uri=\"{504A1905-F514-"
                 "4f6f-8877-14C23A59335A}\" xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\">"
                 "<x14:table altText=\"" + u"山田太郎の一覧"_s.toUtf8() + "\" altTextSummary=\""
                 + u"担当 山田太郎"_s.toUtf8() + "\"/></ext></extLst></table>"},
                {"xl/pivotCache/pivotCacheDefinition1.xml",
                 "<pivotCacheDefinition xmlns=\"" + main + "\" refreshedBy=\"" + u"山田太郎"_s.toUtf8()
                 + "\" refreshOnLoad=\"1\"><cacheSource type=\"worksheet\"><worksheetSource ref=\"A1:A2\" "
                 "sheet=\"Sheet1\"/></cacheSource><cacheFields count=\"1\"><cacheField name=\"Name\" numFmtId=\"0\">"
                 "<sharedItems/></cacheField></cacheFields></pivotCacheDefinition>"}};
        QList<QPair<QByteArray, QByteArray>> entries = wb::entries(book);
        for (auto &[name, bytes] : entries) {
            // The pivot cache part needs a relationship from the workbook to belong to the
            // package's structure, so one is inserted just before the closing tag.
            if (name == "xl/_rels/workbook.xml.rels")
                bytes.replace("</Relationships>", "<Relationship Id=\"rIdP\" Type=\"" + relNs + "/pivotCacheDefinition\" "
                                                  "Target=\"pivotCache/pivotCacheDefinition1.xml\"/></Relationships>");
            // Replaces the whole string part with one that declares Latin-1. The byte FC is ü
            // there but is not valid UTF-8 by itself, so the text comes out right only if the
            // declared encoding is honoured.
            if (name == "xl/sharedStrings.xml")
                bytes = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><sst xmlns=\"" + main + "\"><si><t>Name</t></si>"
                        "<si><t>Yamada M\xFC" "ller</t></si></sst>";
        }
        const QString original = dir_.filePath(u"texts.xlsx"_s);
        QVERIFY(wb::writeZip(original, entries));
        const QString masked = dir_.filePath(u"masked-texts.xlsx"_s);
        const QString restored = dir_.filePath(u"restored-texts.xlsx"_s);
        const Mapping mapping = mappingOf({{u"山田太郎"_s, u"≪仮N-001≫"_s}, {u"Yamada"_s, u"≪仮N-002≫"_s}});
        mask_file(original, masked, mapping);
        decrypt_file(masked, restored, mapping);

        const Entries copy = entriesOf(masked);
        for (auto entry = copy.begin(); entry != copy.end(); ++entry) {
            QVERIFY2(!entry.value().contains(u"山田太郎"_s.toUtf8()) && !entry.value().contains("Yamada"),
                     qPrintable(entry.key()));
        }
        const QByteArray strings = copy.value(u"xl/sharedStrings.xml"_s);
        // The ü next to the token was not part of any value, yet it must be converted too.
        // Otherwise the part would mix Latin-1 bytes with a UTF-8 token.
        QVERIFY2(QUtf8StringView(strings).isValidUtf8() && strings.contains(u"≪仮N-002≫ Müller"_s.toUtf8()),
                 strings.constData());
        // The declaration has to change along with the bytes, or a reader would decode the UTF-8
        // text as Latin-1.
        QVERIFY(!strings.left(strings.indexOf("?>")).contains("ISO-8859-1"));
        QVERIFY(read_file(masked).endsWith(u"Name\n≪仮N-002≫ Müller"_s));
        QCOMPARE(read_file(restored), read_file(original));
        QVERIFY(read_file(original).endsWith(u"Name\nYamada Müller"_s));
        const Entries back = entriesOf(restored);
        // The table part must come back byte for byte. The shared strings can't be compared that
        // way, since their encoding changed, so they are compared above through read_file.
        QCOMPARE(back.value(u"xl/tables/table1.xml"_s), entriesOf(original).value(u"xl/tables/table1.xml"_s));
        QVERIFY(back.value(u"xl/pivotCache/pivotCacheDefinition1.xml"_s)
                        .contains(u"refreshedBy=\"山田太郎\""_s.toUtf8()));
    }

    void renamedSheetKeepsTheWorkbookComputing()
    {
        const QString masked = dir_.filePath(u"renamed.xlsx"_s);
        mask_file(wb::fixture(u"copy_formulas.xlsx"_s), masked, mappingOf({{u"株式会社ABC商事"_s, u"≪仮C-001≫"_s}}));
        const Workbook book(masked, FormulaMode::Formulas);
        QCOMPARE(book.worksheet(0).title(), u"≪仮C-001≫"_s);
        const QByteArray workbook = entriesOf(masked).value(u"xl/workbook.xml"_s);
        // The defined name refers to the renamed sheet and has to follow it, with apostrophes
        // around the token. Otherwise it would point to a sheet that no longer exists.
        QVERIFY2(workbook.contains("'≪仮C-001≫'!$A$1:$C$3</definedName>"), workbook.constData());
        // The saved results stay, masked where they held the value, so readers that never calculate see them.
        const Workbook cached(masked);
        QCOMPARE(cached.worksheet(1).cell(1, 1).text, u"3000"_s);
        // The formula joins a literal holding the company name to a cell. Its saved result must
        // carry the same token as the masked literal, while the numeric result above stays as it
        // was.
        QCOMPARE(cached.worksheet(1).cell(3, 1).text, u"≪仮C-001≫ 宛 部品"_s);
    }

    void richStringsKeepTheirRuns()
    {
        const QString original = wb::fixture(u"copy_rich.xlsx"_s);
        const QString masked = dir_.filePath(u"rich.xlsx"_s);
        mask_file(original, masked, mappingOf({{u"山田太郎"_s, u"≪仮N-001≫"_s}}));
        const QByteArray before = entriesOf(original).value(u"xl/sharedStrings.xml"_s);
        const QByteArray after = entriesOf(masked).value(u"xl/sharedStrings.xml"_s);
        // Equal counts of run properties, together with the three runs below, show that no run was
        // merged or dropped although the name stretched across them.
        QCOMPARE(after.count("<rPr>"), before.count("<rPr>"));
        QCOMPARE(after.count("<r>"), 3);
        // Only the matched characters left their runs: the first keeps 担当： and gains the token, the last keeps です.
        QVERIFY2(after.contains(">担当：≪仮N-001≫</t>") && after.contains("><t xml:space=\"preserve\"></t></r>")
                         && after.contains(">です</t>"),
                 after.constData());
    }

    // Shared strings as Excel writes them: a rich string with its phonetic guide, and an entry no cell uses any
    // more; an inline rich string; a formula with a saved text result; a shared formula with a literal.
    void everyCellPlaceIsRewrittenAndCounted()
    {
        const QString source = wb::write(
                dir_.filePath(u"excel.xlsx"_s),
                {{{"名簿", wb::sheet(R"(<sheetData>)"
                                     R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)"
                                     R"(<row r="2"><c r="A2" t="inlineStr"><is><r><t>佐藤</t></r><r><rPr><i/></rPr>)"
                                     R"(<t>花子様</t></r></is></c></row>)"
                                     R"(<row r="3"><c r="A3" t="str"><f>A1&amp;"様"</f><v>山田太郎様</v></c></row>)"
                                     R"(<row r="4"><c r="A4" t="str"><f t="shared" ref="A4:A5" si="0">"佐藤花子"&amp;B4</f>)"
                                     R"(<v>佐藤花子</v></c></row>)"
                                     R"(<row r="5"><c r="A5" t="str"><f t="shared" si="0"/><v>佐藤花子</v></c></row>)"
                                     R"(</sheetData><headerFooter><oddHeader>&amp;L&amp;B山田&amp;B太郎&amp;R&amp;P</oddHeader>)"
                                     R"(</headerFooter>)")}},
                 R"(<si><r><t>山田</t></r><r><rPr><b/></rPr><t>太郎</t></r><rPh sb="0" eb="2"><t>ヤマダ</t></rPh>)"
                 R"(<phoneticPr fontId="1"/></si><si><t>使わなくなった佐藤花子</t></si>)",
                 {},
                 {},
                 {}});
        const Mapping mapping = mappingOf({{u"山田太郎"_s, u"≪仮N-001≫"_s}, {u"佐藤花子"_s, u"≪仮N-002≫"_s}});
        const QString copy = dir_.filePath(u"excel-copy.xlsx"_s);
        // A1, A2, the literal of A4 and the same literal read in A5.
        QCOMPARE(mask_file(source, copy, mapping), ReplacementCount(4));
        const Entries entries = entriesOf(copy);
        // Whole values are not enough here. 山田 is a fragment that stands alone in a run and in the
        // header, and ヤマダ is the phonetic reading, which would still give the name away.
        for (const QString &value : {u"山田太郎"_s, u"佐藤花子"_s, u"山田"_s, u"ヤマダ"_s}) {
            for (auto entry = entries.begin(); entry != entries.end(); ++entry)
                QVERIFY2(!entry.value().contains(value.toUtf8()), qPrintable(value + u" in "_s + entry.key()));
        }
        const QByteArray strings = entries.value(u"xl/sharedStrings.xml"_s);
        // The phonetic guide goes because it spells out the masked name, while phoneticPr holds
        // only settings and stays. The bold run keeps its formatting but loses its text, as 太郎 was
        // the second half of the match.
        QVERIFY2(!strings.contains("rPh") && strings.contains("<phoneticPr fontId=\"1\"/>")
                         && strings.contains("<r><rPr><b/></rPr><t></t></r>"),
                 strings.constData());
        const QByteArray sheet = entries.value(u"xl/worksheets/sheet1.xml"_s);
        // The match covers 佐藤 in the first run and 花子 in the second. The token takes the place of
        // the first piece, and the italic run keeps only the unmatched 様.
        QVERIFY2(sheet.contains("<r><t>≪仮N-002≫</t></r><r><rPr><i/></rPr><t>様</t></r>"), sheet.constData());
        QVERIFY2(sheet.contains("<f>A1&amp;\"様\"</f><v>≪仮N-001≫様</v>"), sheet.constData());
        // The bold code &B splits the name in the header. Matching has to look past such codes,
        // and they must survive: the token stands where 山田 was, 太郎 is removed and the second &B
        // remains.
        QVERIFY2(sheet.contains("&amp;L&amp;B≪仮N-001≫&amp;B&amp;R&amp;P"), sheet.constData());

        const QString restored = dir_.filePath(u"excel-restored.xlsx"_s);
        QCOMPARE(decrypt_file(copy, restored, mapping), ReplacementCount(4));
        QCOMPARE(formulasOf(restored), formulasOf(source));
        QCOMPARE(read_file(restored), read_file(source));
        const QByteArray back = entriesOf(restored).value(u"xl/worksheets/sheet1.xml"_s);
        // The name returns whole before the second &B, not divided around it as in the source,
        // because the token stood in one place. The text is restored, but the point where bold
        // ends has moved.
        QVERIFY2(back.contains("&amp;L&amp;B山田太郎&amp;B&amp;R&amp;P"), back.constData());
        QVERIFY(entriesOf(restored).value(u"xl/sharedStrings.xml"_s).contains("使わなくなった佐藤花子"));

        // What the preview never shows is counted apart: the unused entry, three saved results and the header.
        const EditFinder find = [&](const QString &text) {
            TextEdits edits;
            for (const auto &[value, token] : mapping) {
                // The search resumes behind each match, so the hits of one value never overlap:
                // 佐藤花子佐藤花子 gives edits at 0 and 4.
                for (qsizetype at = text.indexOf(value); at >= 0; at = text.indexOf(value, at + value.size()))
                    edits.push_back({at, value.size(), token});
            }
            // The edits were collected value by value, so a later value may stand earlier in the
            // text. Sorting by start puts them in text order.
            std::sort(edits.begin(), edits.end(), [](const TextEdit &a, const TextEdit &b) { return a.start < b.start; });
            return edits;
        };
        const RewriteCount count = rewriteWorkbook(source, QString(), {find, find});
        QCOMPARE(count.shown, ReplacementCount(4));
        // The saved results are those of A3, A4 and A5. Together with the 4 shown, the workbook
        // has 9 replacements, of which mask_file reported only the 4.
        QCOMPARE(count.unshown, ReplacementCount(5));
    }
};

// The tests need no window system, so a main function without GUI support is enough. The moc file
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestWorkbookCopies)
#include "test_workbook_copies.moc"
