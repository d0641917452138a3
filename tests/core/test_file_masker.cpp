/*
 * Checks masking, first on strings through rep() and then on text, Word, Excel and PowerPoint
 * copies made by mask_file() or maskCopy(). Helpers build small packages in memory where a test
 * needs XML that the fixtures do not offer. Successful copies are compared with their source part
 * by part and run by run, and some are restored again to show that nothing was lost. Failing calls
 * must name the cause and leave the destination as it was. Replacements in places the preview does
 * not show are made too, but kept out of the main count.
 */
#include "copies_support.h"
#include "workbook_builder.h"

#include "documents/file_decryptor.h"
#include "documents/file_io.h"
#include "documents/file_masker.h"
#include "documents/ooxml/xlsx.h"
#include "documents/readers.h"
#include "engine/error.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace verindo;
using namespace copies_test;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(verindo::Mapping)

namespace {

// The start of the message for a format that cannot be copied. The rows append the suffix in lower
// case, or nothing when the name has none.
const QString refused = u"この形式では元の形式保存に対応していません: "_s;

// A Word document whose main part is xml, as bytes.
bool writeWordDocument(const QString &path, const QByteArray &xml)
{
    // The content types declare the main part and the root relationship points to it. With the
    // part itself, these three entries make up the whole package, so a test controls every byte of
    // the document XML.
    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "content-types\"><Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package."
        "relationships+xml\"/><Override PartName=\"/word/document.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
        "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
        "officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>";
    return workbook_builder::writeZip(path, {{"[Content_Types].xml", types}, {"_rels/.rels", rels}, {"word/document.xml", xml}});
}

// A presentation of the given slides (whole slide parts), in order.
bool writePresentation(const QString &path, const QList<QByteArray> &slides)
{
    // types, list and rels grow side by side in the loop below. A slide is reachable only if its
    // content type, its entry in the slide list and its relationship agree on the same number.
    QByteArray types = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/"
                       "package/2006/content-types\"><Default Extension=\"rels\" ContentType=\"application/"
                       "vnd.openxmlformats-package.relationships+xml\"/><Override PartName=\"/ppt/presentation.xml\" "
                       "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.presentation."
                       "main+xml\"/>";
    QByteArray list;
    QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas."
                      "openxmlformats.org/package/2006/relationships\">";
    QList<std::pair<QByteArray, QByteArray>> entries;
    // Counts from 1 because part names and relationship ids do; the list itself is read at i - 1.
    for (qsizetype i = 1; i <= slides.size(); ++i) {
        const QByteArray n = QByteArray::number(i);
        types += "<Override PartName=\"/ppt/slides/slide" + n + ".xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>";
        // Slide ids must be at least 256 in this format, so the first slide gets 255 + 1. The
        // r:id, not the position of the part in the package, ties the entry to its slide.
        list += "<p:sldId id=\"" + QByteArray::number(255 + i) + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                "relationships/slide\" Target=\"slides/slide" + n + ".xml\"/>";
        entries.append({"ppt/slides/slide" + n + ".xml", slides[i - 1]});
    }
    const QByteArray main = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:presentation xmlns:r=\"http://schemas."
                            "openxmlformats.org/officeDocument/2006/relationships\" xmlns:p=\"http://schemas."
                            "openxmlformats.org/presentationml/2006/main\"><p:sldIdLst>" + list
                            + "</p:sldIdLst></p:presentation>";
    const QByteArray rootRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
        "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
        "officeDocument/2006/relationships/officeDocument\" Target=\"ppt/presentation.xml\"/></Relationships>";
    // Prepending in reverse order puts the content types first, then the root relationships, the
    // presentation, its relationships and finally the slides.
    entries.prepend({"ppt/_rels/presentation.xml.rels", rels + "</Relationships>"});
    entries.prepend({"ppt/presentation.xml", main});
    entries.prepend({"_rels/.rels", rootRels});
    entries.prepend({"[Content_Types].xml", types + "</Types>"});
    return workbook_builder::writeZip(path, entries);
}

// A slide as PowerPoint writes one: a title holding title, a group holding grouped (which the preview does not
// show) and a text box of filler paragraphs, so that slides come to several kilobytes.
QByteArray slidePart(const QString &title, const QString &grouped)
{
    // Wraps finished paragraphs into a text box. The id goes into both the id attribute and the
    // name, so each call within one slide needs a different number.
    const auto shape = [](int id, const QByteArray &paragraphs) {
        return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + QByteArray::number(id) + "\" name=\"テキスト " + QByteArray::number(id)
               + "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>"
               + paragraphs + "</p:txBody></p:sp>";
    };
    // The text goes into the XML unescaped, so callers must not pass markup characters such as &
    // or <.
    const auto paragraph = [](const QString &text) {
        return "<a:p><a:r><a:rPr lang=\"ja-JP\" altLang=\"en-US\" dirty=\"0\"/><a:t>" + text.toUtf8() + "</a:t></a:r></a:p>";
    };
    // The filler contains neither of the names the tests map, so it adds bulk without changing the
    // expected counts.
    QByteArray filler;
    for (int i = 0; i < 40; ++i)
        filler += paragraph(u"四半期の売上は前年並みで推移しました。"_s);
    // Shape 2 with the title and shape 5 with the filler stand directly in the shape tree. Shape 4
    // sits inside group 3, and that nesting alone decides that its text is counted as not shown.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<p:sld xmlns:a=\"http://schemas."
           "openxmlformats.org/drawingml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/"
           "2006/relationships\" xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld>"
           "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>"
           + shape(2, paragraph(title)) + "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"3\" name=\"グループ 3\"/>"
           "<p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" + shape(4, paragraph(grouped)) + "</p:grpSp>"
           + shape(5, filler) + "</p:spTree></p:cSld></p:sld>";
}

// Leaves w:document open: each test adds the body and the closing tag. It has to end with the > of
// the start tag, because one row chops that character off to add an attribute.
const QByteArray wordStart = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                             "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";

} // namespace

// Slots with a _data partner run once per row, the others once. Tests share no state: each file
// test works in its own temporary folder.
class TestFileMasker : public QObject
{
    Q_OBJECT

private slots:
    void repReplacesLongestFirstAndProtectsTokens_data();
    void repReplacesLongestFirstAndProtectsTokens();
    void refusesOtherSuffixesAndWritesNothing_data();
    void refusesOtherSuffixesAndWritesNothing();
    void textCopyIsUtf8WithOneByteOrderMarkAndCrLf_data();
    void textCopyIsUtf8WithOneByteOrderMarkAndCrLf();
    void failuresNameTheFileAndKeepTheDestination_data();
    void failuresNameTheFileAndKeepTheDestination();
    void wordCopyMasksEveryRunAndKeepsTheRest();
    void wordMergedCellIsRewrittenOnce();
    void wordMainPartIsRewrittenBlockByBlock_data();
    void wordMainPartIsRewrittenBlockByBlock();
    void wordMainPartFaultsAreNamed_data();
    void wordMainPartFaultsAreNamed();
    void workbookCopyMasksTextAndFormulas();
    void workbookRefusesCellsBeyondTheLimit();
    void presentationCopyMasksShapesAndTables();
    void presentationSlidesKeepTheirOrder();
    void presentationFaultsNameTheFirstDamagedSlide();
};

void TestFileMasker::repReplacesLongestFirstAndProtectsTokens_data()
{
    QTest::addColumn<Mapping>("mapping");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("count");

    // The shorter name comes first in the mapping on purpose. Applied in that order, 山田 would be
    // replaced inside 山田太郎 and leave a token followed by 太郎.
    QTest::newRow("longest first") << mappingOf({{u"山田"_s, u"≪仮X-002≫"_s}, {u"山田太郎"_s, u"≪仮X-001≫"_s}})
                                   << u"山田太郎と山田"_s << u"≪仮X-001≫と≪仮X-002≫"_s << 2;
    // AB and BC both claim the B of ABC. With equal lengths the earlier entry takes it, so only C
    // is left and BC no longer matches.
    QTest::newRow("equal lengths keep mapping order")
        << mappingOf({{u"AB"_s, u"≪仮X-001≫"_s}, {u"BC"_s, u"≪仮X-002≫"_s}}) << u"ABC"_s << u"≪仮X-001≫C"_s << 1;
    // 田中 is longer and goes first, which puts an X into the text as part of its token. The entry
    // for X may replace only the X that was there before; otherwise the first token would be
    // destroyed.
    QTest::newRow("placed tokens are protected")
        << mappingOf({{u"田中"_s, u"≪仮X-001≫"_s}, {u"X"_s, u"≪仮X-002≫"_s}}) << u"田中とX"_s
        << u"≪仮X-001≫と≪仮X-002≫"_s << 2;
    // 𠮷田 is three UTF-16 units but two code points, so 田中様 (three) goes first.
    QTest::newRow("length in code points")
        << mappingOf({{u"𠮷田"_s, u"≪仮X-001≫"_s}, {u"田中様"_s, u"≪仮X-002≫"_s}}) << u"𠮷田中様"_s
        << u"𠮷≪仮X-002≫"_s << 1;
    // Matches do not overlap: aaaaa is read as aa, aa and a left over, which gives TTa and 2. The
    // token T has no marks and is placed all the same, as masking does not check its form.
    QTest::newRow("every occurrence counted")
        << mappingOf({{u"aa"_s, u"T"_s}}) << u"aaaaa"_s << u"TTa"_s << 2;
    QTest::newRow("empty mapping") << Mapping() << u"山田"_s << u"山田"_s << 0;
    QTest::newRow("empty text") << mappingOf({{u"山田"_s, u"T"_s}}) << QString() << QString() << 0;
}

void TestFileMasker::repReplacesLongestFirstAndProtectsTokens()
{
    QFETCH(Mapping, mapping);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(int, count);
    // The mapping is used as it stands, from value to token, with no reversal as in restoring.
    const auto [masked, replaced] = file_masker::rep(text, mapping);
    QCOMPARE(masked, expected);
    QCOMPARE(replaced, qsizetype(count));
}

void TestFileMasker::refusesOtherSuffixesAndWritesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");

    QTest::newRow("text file") << u"memo.txt"_s << refused + u".txt"_s;
    QTest::newRow("pdf") << u"report.pdf"_s << refused + u".pdf"_s;
    // The suffix is compared and reported in lower case, so .DOCM appears as .docm.
    QTest::newRow("macro-enabled Word") << u"report.DOCM"_s << refused + u".docm"_s;
    QTest::newRow("tab-separated") << u"table.tsv"_s << refused + u".tsv"_s;
    QTest::newRow("show") << u"slides.ppsx"_s << refused + u".ppsx"_s;
    QTest::newRow("no suffix") << u"README"_s << refused;
    // A name that is only a dot and letters has no suffix, so .csv is refused although a file
    // ending in it would be accepted.
    QTest::newRow("only a leading dot") << u".csv"_s << refused;
    QTest::newRow("trailing dot") << u"data.csv."_s << refused;
    // Only the last component of the path is searched for a suffix; the dot in the folder name
    // must not make the file pass for CSV.
    QTest::newRow("dot in a folder name") << u"folder.csv/data"_s << refused;
}

// The sources are never created. That the exact refusal arrives shows that the suffix is judged
// before a missing file can be reported.
void TestFileMasker::refusesOtherSuffixesAndWritesNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString dst = dir.filePath(u"copy"_s);
    try {
        mask_file(dir.filePath(name), dst, documentMapping());
        QFAIL("no error");
    } catch (const Error &error) {
        QCOMPARE(error.message(), message);
    }
    QVERIFY(!QFile::exists(dst));
}

// In contrast to restoring, the expected bytes always begin with a byte-order mark, even for an
// empty source. Line ends become CR LF in both directions.
void TestFileMasker::textCopyIsUtf8WithOneByteOrderMarkAndCrLf_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("count");

    const QByteArray bom("\xEF\xBB\xBF");
    const QByteArray token = u"≪仮N-001≫"_s.toUtf8();
    // Only the full name is mapped, so the shorter 山田 in the second line stays, re-encoded as
    // UTF-8, and the count is 1.
    QTest::newRow("cp932 with LF") << QByteArray("\x8E\x52\x93\x63\x91\xBE\x98\x59,1\n2,\x8E\x52\x93\x63\n")
                                   << bom + token + ",1\r\n2," + u"山田"_s.toUtf8() + "\r\n" << 1;
    QTest::newRow("UTF-8 with byte-order mark keeps exactly one")
        << bom + u"山田太郎\r\n山田太郎"_s.toUtf8() << bom + token + "\r\n" + token << 2;
    // CR, CR LF and LF each become one CR LF; the pair must not turn into two line ends. The last
    // line has none and gets none, and the text is normalised although nothing was replaced.
    QTest::newRow("mixed line ends") << u"a\rb\r\nc\nd"_s.toUtf8() << bom + "a\r\nb\r\nc\r\nd" << 0;
    // The stray bytes become one U+FFFD each. The name before them must still be read as UTF-8,
    // since otherwise it would not be recognised and masked.
    QTest::newRow("neither UTF-8 nor cp932: replacement characters, one byte-order mark")
        << bom + u"山田太郎"_s.toUtf8() + "\xFF\x80\r"
        << bom + token + u"\uFFFD\uFFFD"_s.toUtf8() + "\r\n" << 1;
    // The text is not parsed as CSV: quotes and commas pass through untouched, and the name is
    // found inside the longer field 山田太郎様 too.
    QTest::newRow("CSV quotes and separators are plain text")
        << u"\"山田太郎\",\"山田太郎様\"\n"_s.toUtf8() << bom + "\"" + token + "\",\"" + token + u"様\"\r\n"_s.toUtf8()
        << 2;
    QTest::newRow("empty file") << QByteArray() << bom << 0;
}

void TestFileMasker::textCopyIsUtf8WithOneByteOrderMarkAndCrLf()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, expected);
    QFETCH(int, count);
    QTemporaryDir dir;
    // The upper-case suffix also shows that .CSV is accepted like .csv.
    const QString src = dir.filePath(u"名簿.CSV"_s);
    QVERIFY(writeBytes(src, source));
    const QString dst = dir.filePath(u"copy.csv"_s);
    QCOMPARE(mask_file(src, dst, mappingOf({{u"山田太郎"_s, u"≪仮N-001≫"_s}})), ReplacementCount(count));
    QCOMPARE(readBytes(dst), expected);
}

// As an empty content leaves the source uncreated, the first row tests a missing file. The other
// rows hold bytes that do not make a readable document of their suffix.
void TestFileMasker::failuresNameTheFileAndKeepTheDestination_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("named");

    QTest::newRow("missing text file") << u"missing.csv"_s << QByteArray() << u"missing.csv"_s;
    QTest::newRow("old Word file named docx") << u"old.docx"_s << QByteArray("\xD0\xCF\x11\xE0 not a zip")
                                              << u"old.docx"_s;
    QTest::newRow("truncated presentation") << u"cut.pptx"_s << QByteArray("PK\x03\x04 cut") << u"cut.pptx"_s;
    // The message must contain the file name. The general refusal, which ends in the bare suffix,
    // would not satisfy this row.
    QTest::newRow("old Excel file") << u"old.xls"_s << QByteArray("\xD0\xCF\x11\xE0") << u"old.xls"_s;
}

void TestFileMasker::failuresNameTheFileAndKeepTheDestination()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, content);
    QFETCH(QString, named);
    QTemporaryDir dir;
    const QString src = dir.filePath(source);
    if (!content.isEmpty())
        QVERIFY(writeBytes(src, content));
    // The copy gets the suffix of the source, so that the two names do not differ in format and
    // add a second reason to fail.
    const QString dst = dir.filePath(u"copy"_s + pathSuffix(source));
    // An existing copy is the stricter case: a failed call must neither truncate nor remove it,
    // which the byte comparison at the end confirms.
    QVERIFY(writeBytes(dst, "earlier copy"));
    try {
        mask_file(src, dst, documentMapping());
        QFAIL("no error");
    } catch (const Error &error) {
        QVERIFY2(error.message().contains(named), qPrintable(error.message()));
    }
    QCOMPARE(readBytes(dst), QByteArray("earlier copy"));
}

void TestFileMasker::wordCopyMasksEveryRunAndKeepsTheRest()
{
    QTemporaryDir dir;
    const QString src = fixture(u"word.docx"_s);
    const QString dst = dir.filePath(u"copy.docx"_s);
    const Mapping mapping = documentMapping();
    // Two in the first paragraph, the hyperlink and the text after it, two around the pictures, one after the
    // field; in the table the merged cell once, two in the tall cell, two in the last row.
    QCOMPARE(mask_file(src, dst, mapping), ReplacementCount(12));

    const QString text = read_file(dst);
    for (const auto &[value, token] : mapping) {
        QVERIFY2(!text.contains(value), qPrintable(value));
    }
    QVERIFY(text.contains(u"詳細は≪仮C-001≫のサイトを参照。担当は≪仮N-002≫。"_s));

    // Only the main part changed and the thumbnail went; pictures and every other part are the bytes of the source.
    QStringList changed = changedEntries(src, dst);
    // The comparison below depends on order, so both lists have to be sorted; an underscore sorts
    // before lower-case letters.
    changed.sort();
    QCOMPARE(changed, (QStringList{u"_rels/.rels"_s, u"docProps/thumbnail.jpeg"_s, u"word/document.xml"_s}));
    // Every run keeps its formatting, pictures, field characters and breaks.
    QCOMPARE(partOutline(dst, u"word/document.xml"_s), partOutline(src, u"word/document.xml"_s));
    // The outer index is the paragraph in the part, the inner one the run. An empty string stands
    // for a run that is still there without text, such as the two after the first token, which
    // held the rest of the name.
    const QList<QStringList> runs = paragraphRuns(dst, u"word/document.xml"_s);
    // The value over bold, italic and underlined runs lands in the bold run where it starts.
    QCOMPARE(runs[0], (QStringList{u"契約者："_s, u"≪仮N-001≫"_s, QString(), QString(), u"様　電話\t≪仮T-001≫"_s}));
    QCOMPARE(runs[2], (QStringList{u"担当：≪仮N-002≫（写真）"_s, QString(), u"以上、≪仮N-002≫"_s, QString()}));
    // The paragraph without a value is untouched.
    QCOMPARE(runs[4], paragraphRuns(src, u"word/document.xml"_s)[4]);
}

void TestFileMasker::wordMergedCellIsRewrittenOnce()
{
    QTemporaryDir dir;
    const QString dst = dir.filePath(u"copy.docx"_s);
    // The merged cell stands twice in its row; a second pass would find N inside the token placed by the first.
    const Mapping mapping = mappingOf({{u"山田太郎"_s, u"≪仮N-001≫"_s}, {u"N"_s, u"≪仮X-001≫"_s}});
    // One replacement in the first paragraph and one in the merged cell make 2, although the cell
    // is read twice in its row. Another pass over the cell would put the second token inside the
    // first and raise the count.
    QCOMPARE(mask_file(fixture(u"word.docx"_s), dst, mapping), ReplacementCount(2));
    QVERIFY(read_file(dst).contains(u"≪仮N-001≫\t≪仮N-001≫\t"_s));
}

// The main part is rewritten one child of the body at a time: what the preview shows and everything around it is
// masked, blocks without a value keep their bytes, and restoring gives back the document's text.
void TestFileMasker::wordMainPartIsRewrittenBlockByBlock_data()
{
    // kept is a stretch of bytes the masked part must contain unchanged. shown is the count
    // mask_file() returns; values elsewhere are masked without adding to it.
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<int>("shown");

    // The entities, the CR LF and the outer spaces would not all survive being parsed and written
    // again, so finding these bytes in the copy proves that the block was passed through as it
    // was.
    const QByteArray untouched = "<w:p><w:r><w:t xml:space=\"preserve\">&apos;a&apos; \r\n b </w:t></w:r></w:p>";
    QTest::newRow("blocks without a value keep their bytes")
        << wordStart + "<w:body>" + untouched + "\r\n<!-- x -->\r\n<w:p><w:r><w:t>山田太郎様</w:t></w:r></w:p>"
                       "</w:body></w:document>"
        << untouched + "\r\n<!-- x -->\r\n" << 1;
    // Only the phone number in the table cell counts. The name in the content control and the two
    // loose texts around w:sectPr are masked but not shown.
    QTest::newRow("a table's cells, a content control and text between blocks")
        << wordStart + "<w:body><w:tbl><w:tr><w:tc><w:p><w:r><w:t>03-1234-5678</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
                       "<w:sdt><w:sdtContent><w:p><w:r><w:t>佐藤花子</w:t></w:r></w:p></w:sdtContent></w:sdt>"
                       "田中一郎<w:sectPr/>田中一郎</w:body></w:document>"
        << QByteArray("</w:body></w:document>") << 1;
    // Chopping the last character reopens the start tag of the document, so an attribute can
    // follow. Names in attributes are masked although nothing in the body is shown, hence 0.
    QTest::newRow("attributes of the document and the body")
        << wordStart.chopped(1) + " w:title=\"山田太郎\"><w:body w:author=\"佐藤花子\"><w:p/></w:body></w:document>"
        << QByteArray("<w:p/></w:body></w:document>") << 0;
    // Only the first body is shown, so the count is 1, yet the name in the second must go as well.
    // The empty kept matches any copy and checks nothing here.
    QTest::newRow("a second body and what follows the first")
        << wordStart + "<w:body><w:p><w:r><w:t>山田太郎</w:t></w:r></w:p></w:body><w:body><w:p><w:r><w:t>佐藤花子"
                       "</w:t></w:r></w:p></w:body></w:document>"
        << QByteArray() << 1;
    // Values stand in comments inside the body, after it and even after the root element, and in a
    // processing instruction. None is shown, but each must be gone from the copy.
    QTest::newRow("comments and processing instructions")
        << wordStart + "<w:body><!-- 山田太郎 --><w:p><?note 佐藤花子?><w:r><w:t>x</w:t></w:r></w:p>"
                       "</w:body><!-- 田中一郎 --></w:document><!-- 03-1234-5678 -->"
        << QByteArray("<w:t>x</w:t>") << 0;
    // Built as a string first, so that the encoding named in the declaration can be changed to
    // agree with the bytes that follow.
    QString utf16 = QString::fromUtf8(wordStart + "<w:body><w:p><w:r><w:t>山田太郎</w:t></w:r></w:p></w:body></w:document>");
    utf16.replace(u"UTF-8"_s, u"UTF-16"_s);
    QByteArray utf16Bytes("\xFF\xFE");
    // Copies the code units as they lie in memory, two bytes each, so they match the little-endian
    // mark before them only on a little-endian machine.
    utf16Bytes += QByteArray(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2);
    // The kept text is given in single-byte characters. Finding it in the copy means that the
    // rewritten part is no longer UTF-16.
    QTest::newRow("a main part in UTF-16") << utf16Bytes << QByteArray("</w:body></w:document>") << 1;
}

void TestFileMasker::wordMainPartIsRewrittenBlockByBlock()
{
    QFETCH(QByteArray, xml);
    QFETCH(QByteArray, kept);
    QFETCH(int, shown);
    QTemporaryDir dir;
    const QString src = dir.filePath(u"in.docx"_s);
    const QString masked = dir.filePath(u"masked.docx"_s);
    const QString restored = dir.filePath(u"restored.docx"_s);
    QVERIFY(writeWordDocument(src, xml));
    const Mapping mapping = documentMapping();

    QCOMPARE(mask_file(src, masked, mapping), ReplacementCount(shown));
    const QByteArray copy = entryBytes(masked, u"word/document.xml"_s);
    // Searches the raw bytes rather than the text of read_file(), which would miss values in
    // attributes, comments and other places the preview leaves out.
    for (const auto &[value, token] : mapping)
        QVERIFY2(!copy.contains(value.toUtf8()), qPrintable(value));
    QVERIFY2(copy.contains(kept), copy.constData());
    // The copy is put together from rewritten and untouched stretches, so it is parsed once more
    // to show that the joins still form well-formed XML.
    pugi::xml_document parsed;
    QVERIFY(parsed.load_buffer(copy.constData(), size_t(copy.size())));

    // Restoring gives every place its value back, shown or not.
    decrypt_file(masked, restored, mapping);
    QCOMPARE(read_file(restored), read_file(src));
    // For the UTF-16 row the two bytes of the mark are skipped and the rest is halved, as
    // fromUtf16() takes a length in code units.
    const QString source = xml.startsWith("\xFF\xFE")
                               ? QString::fromUtf16(reinterpret_cast<const char16_t *>(xml.constData() + 2),
                                                    (xml.size() - 2) / 2)
                               : QString::fromUtf8(xml);
    const QString back = QString::fromUtf8(entryBytes(restored, u"word/document.xml"_s));
    // Occurrences are counted instead of comparing the whole text, because the encoding and the
    // spelling of rewritten blocks may differ from the source.
    for (const auto &[value, token] : mapping)
        QCOMPARE(back.count(value), source.count(value));
}

void TestFileMasker::wordMainPartFaultsAreNamed_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("message");

    QTest::newRow("no body") << wordStart + "<w:p/></w:document>" << u"本文が見つかりません"_s;
    // An element named w:body is not enough: under a root other than the Word document element it
    // is reported as a missing body.
    QTest::newRow("not a Word main part") << QByteArray("<x:document><w:body/></x:document>") << u"本文が見つかりません"_s;
    QTest::newRow("tags that do not match")
        << wordStart + "<w:body><w:p><w:r></w:p></w:r></w:body></w:document>" << u"XML が壊れています"_s;
    // Ends inside a run, with every element still open. Input that stops early gets the same
    // message as tags that do not match.
    QTest::newRow("cut short") << wordStart + "<w:body><w:p><w:r><w:t>山田" << u"XML が壊れています"_s;
    // The XML is well formed, 300 elements opened and closed in turn. It is refused for its depth
    // alone, so the message has to differ from that for broken XML.
    QTest::newRow("nested too deeply")
        << wordStart + "<w:body>" + QByteArray("<w:sdt>").repeated(300) + QByteArray("</w:sdt>").repeated(300)
               + "</w:body></w:document>"
        << u"入れ子が深すぎます"_s;
}

void TestFileMasker::wordMainPartFaultsAreNamed()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString src = dir.filePath(u"in.docx"_s);
    const QString masked = dir.filePath(u"masked.docx"_s);
    QVERIFY(writeWordDocument(src, xml));
    try {
        mask_file(src, masked, documentMapping());
        QFAIL("no error");
    } catch (const Error &error) {
        QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        // The message must give the cause and also the file the user chose, not only the part
        // inside the package.
        QVERIFY(error.message().contains(u"in.docx"_s));
    }
    QVERIFY(!QFile::exists(masked));
}

void TestFileMasker::workbookCopyMasksTextAndFormulas()
{
    QTemporaryDir dir;
    const QString src = fixture(u"book.xlsx"_s);
    const QString dst = dir.filePath(u"copy.xlsx"_s);
    // 名簿: A2, the digits stored as text in C2, the formula literal in A3, two in C3, A4; the hidden sheet: two.
    QCOMPARE(mask_file(src, dst, documentMapping()), ReplacementCount(8));

    // Opened so that cells give the formula itself instead of its result; otherwise the checks on
    // A3 and C4 could not see the formula text.
    Workbook copy(dst, FormulaMode::Formulas);
    const Worksheet &sheet = copy.worksheet(0);
    QCOMPARE(sheet.cell(2, 1).text, u"≪仮N-001≫"_s);
    // The number 12345 is no text and stays; the same digits stored as text are masked.
    QCOMPARE(sheet.cell(2, 2).kind, CellKind::Integer);
    QCOMPARE(sheet.cell(2, 2).text, u"12345"_s);
    QCOMPARE(sheet.cell(2, 3).text, u"≪仮$-001≫"_s);
    QCOMPARE(sheet.cell(3, 1).kind, CellKind::Formula);
    QCOMPARE(sheet.cell(3, 1).text, u"=CONCATENATE(\"≪仮N-001≫\",\"様\")"_s);
    QCOMPARE(sheet.cell(3, 3).text, u"≪仮N-002≫と≪仮N-001≫"_s);
    // A formula without any value has to come through unchanged.
    QCOMPARE(sheet.cell(4, 3).text, u"=B2*2"_s);
    QCOMPARE(copy.worksheet(1).cell(2, 2).text, u"≪仮N-003≫"_s);

    QStringList changed = changedEntries(src, dst);
    // Since the shared strings stay as they were, the tokens must have been written into the sheet
    // parts themselves.
    QVERIFY2(changed.contains(u"xl/worksheets/sheet1.xml"_s) && changed.contains(u"xl/worksheets/sheet2.xml"_s),
             qPrintable(changed.join(u' ')));
    // Shared strings, styles and the rest are the source's bytes; the workbook part may only ask for recalculation.
    changed.removeAll(u"xl/workbook.xml"_s);
    QCOMPARE(changed.size(), 2);
}

void TestFileMasker::workbookRefusesCellsBeyondTheLimit()
{
    QTemporaryDir dir;
    const QString src = dir.filePath(u"long.xlsx"_s);
    {
        // The block ends the life of the workbook before its file is masked, so no open handle on
        // src can get in the way.
        Workbook book(fixture(u"book.xlsx"_s));
        // Ten thousand characters still fit into a cell, whose limit in Excel is 32,767, so the
        // source itself is valid. Masked, A4 would need 10,000 × 8 = 80,000.
        book.worksheet(0).setText(4, 1, QString(10000, u'山'));
        book.save(src);
    }
    const QString dst = dir.filePath(u"copy.xlsx"_s);
    QVERIFY(writeBytes(dst, "earlier copy"));
    // Ten thousand characters that each become a token of eight: far past what a cell holds.
    try {
        mask_file(src, dst, mappingOf({{u"山"_s, u"≪仮X-001≫"_s}}));
        QFAIL("no error");
    } catch (const Error &error) {
        // The error has to lead the user to the cell, so it names both the sheet and the address.
        QVERIFY2(error.message().contains(u"名簿"_s) && error.message().contains(u"A4"_s),
                 qPrintable(error.message()));
    }
    QCOMPARE(readBytes(dst), QByteArray("earlier copy"));
}

void TestFileMasker::presentationCopyMasksShapesAndTables()
{
    QTemporaryDir dir;
    const QString src = fixture(u"slides.pptx"_s);
    const QString dst = dir.filePath(u"copy.pptx"_s);
    // Slide 1: the value over bold and red runs, two around the line break, one after the field; slide 2: two.
    // The two in the table are masked as well, but counted apart: the preview does not show tables.
    const MaskedCopy copy = maskCopy(src, dst, documentMapping());
    // shown follows the preview and is the number mask_file() would return. unshown is reported
    // beside it, so that masking in tables does not look like a difference between preview and
    // copy.
    QCOMPARE(copy.shown, ReplacementCount(6));
    QCOMPARE(copy.unshown, ReplacementCount(2));

    QCOMPARE(changedEntries(src, dst), (QStringList{u"ppt/slides/slide1.xml"_s, u"ppt/slides/slide2.xml"_s}));
    QCOMPARE(partOutline(dst, u"ppt/slides/slide1.xml"_s), partOutline(src, u"ppt/slides/slide1.xml"_s));
    const QList<QStringList> runs = paragraphRuns(dst, u"ppt/slides/slide1.xml"_s);
    QCOMPARE(runs[0], (QStringList{u"担当："_s, u"≪仮N-001≫"_s, QString(), u"様"_s}));
    QCOMPARE(runs[1], (QStringList{u"一行目 ≪仮N-002≫"_s, u"二行目 ≪仮C-001≫"_s, QString(), QString()}));
    // The table's cells, which the table analysis reads names from, are masked too.
    QCOMPARE(runs[6], QStringList{u"≪仮N-003≫"_s});
    // The value was spread over three runs. As in Word, the token goes into the first and the
    // others stay behind empty.
    QCOMPARE(runs[7], (QStringList{u"≪仮C-001≫"_s, QString(), QString()}));
    const QString slideXml = QString::fromUtf8(entryBytes(dst, u"ppt/slides/slide1.xml"_s));
    // The line break and the slide number field are not text runs, so they are looked for in the
    // XML itself.
    QVERIFY(slideXml.contains(u"<a:br>"_s));
    QVERIFY(slideXml.contains(u"type=\"slidenum\""_s));
}

// Slides are rewritten several at a time: what the copy lists, counts and holds still follows the slides' order.
void TestFileMasker::presentationSlidesKeepTheirOrder()
{
    QTemporaryDir dir;
    const QString src = dir.filePath(u"many.pptx"_s);
    // Each slide brings one name in the title, one in the group and an address of its own, which
    // later shows where the slide ended up.
    QList<QByteArray> slides;
    QStringList addresses;
    for (int i = 1; i <= 60; ++i) {
        // Numbered from the end, so that an order by value would show.
        addresses.append(u"member%1@example.jp"_s.arg(100 - i));
        slides.append(slidePart(u"担当 山田太郎 第%1回"_s.arg(i), u"連絡先 "_s + addresses.last() + u" 佐藤花子"_s));
    }
    QVERIFY(writePresentation(src, slides));
    // The addresses are left out of the mapping on purpose: they remain in the copy and must be
    // listed as unmasked.
    const Mapping mapping = mappingOf({{u"山田太郎"_s, u"≪仮N-001≫"_s}, {u"佐藤花子"_s, u"≪仮N-002≫"_s}});
    const QString dst = dir.filePath(u"copy.pptx"_s);
    const MaskedCopy copy = maskCopy(src, dst, mapping);
    QCOMPARE(copy.shown, ReplacementCount(60));
    QCOMPARE(copy.unshown, ReplacementCount(60));
    QStringList listed = copy.unmasked;
    // The list may hold other findings from the slide text. Only entries with an @ are kept, as
    // their order can be foretold: from member99 on slide 1 down to member40 on slide 60.
    listed.removeIf([](const QString &value) { return !value.contains(u'@'); });
    QCOMPARE(listed, addresses);
    for (int i = 1; i <= 60; ++i) {
        // The number in the title and the address must both belong to slide i. A result written to
        // the wrong part would keep the totals right and show only here.
        const QString slide = QString::fromUtf8(entryBytes(dst, u"ppt/slides/slide%1.xml"_s.arg(i)));
        QVERIFY2(slide.contains(u"担当 ≪仮N-001≫ 第%1回"_s.arg(i)) && slide.contains(addresses[i - 1])
                     && !slide.contains(u"山田太郎"_s) && !slide.contains(u"佐藤花子"_s),
                 qPrintable(u"slide %1"_s.arg(i)));
    }
    const QString restored = dir.filePath(u"restored.pptx"_s);
    // The copy holds 120 tokens, but the 60 in groups are outside this count, just as they were
    // when masking.
    QCOMPARE(decrypt_file(dst, restored, mapping), ReplacementCount(60));
    QCOMPARE(read_file(restored), read_file(src));
    // Masking without the lists must give the same count and the same readable text as maskCopy().
    QCOMPARE(mask_file(src, dir.filePath(u"masked.pptx"_s), mapping), ReplacementCount(60));
    QCOMPARE(read_file(dir.filePath(u"masked.pptx"_s)), read_file(dst));
}

void TestFileMasker::presentationFaultsNameTheFirstDamagedSlide()
{
    QTemporaryDir dir;
    const QString src = dir.filePath(u"damaged.pptx"_s);
    QList<QByteArray> slides;
    for (int i = 1; i <= 60; ++i)
        slides.append(slidePart(u"山田太郎"_s, u"佐藤花子"_s));
    // Damaged far apart, so that they fall in different runs of slides.
    for (const int damaged : {23, 51})
        slides[damaged - 1].chop(40);
    // The two damaged slides lost their last 40 bytes and with them several closing tags, so
    // neither is well formed. The package around them is still sound, and the fault appears only
    // when a slide is parsed.
    QVERIFY(writePresentation(src, slides));
    const QString dst = dir.filePath(u"copy.pptx"_s);
    QVERIFY(writeBytes(dst, "earlier copy"));
    // Both ways of masking have to report alike. The destination is checked after each, so the
    // second call starts from the same earlier copy.
    for (const bool listing : {true, false}) {
        try {
            if (listing)
                maskCopy(src, dst, documentMapping());
            else
                mask_file(src, dst, documentMapping());
            QFAIL("no error");
        } catch (const Error &error) {
            // Slide 51 may well be found damaged before slide 23 when slides are worked on side by
            // side. The error must not depend on that timing and names the lowest one.
            QVERIFY2(error.message().contains(u"ppt/slides/slide23.xml"_s) && error.message().contains(u"XML が壊れています"_s),
                     qPrintable(error.message()));
        }
        QCOMPARE(readBytes(dst), QByteArray("earlier copy"));
    }
}

QTEST_GUILESS_MAIN(TestFileMasker)
#include "test_file_masker.moc"
