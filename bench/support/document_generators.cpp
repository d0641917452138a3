/*
 * Builds benchmark documents by appending literal XML or HTML to strings and filling it with
 * names, companies and sentences drawn from a seeded generator. Each writer starts its own
 * generator from a fixed seed and passes it by reference to the helpers, so adding or removing a
 * draw shifts the content that follows. Word and presentation parts are completed in memory, then
 * handed by pointer to one zip step that needs the strings alive until the archive is closed. PDF
 * output goes through an HTML file that LibreOffice converts. The last function sums the XML size
 * of an existing package.
 */
#include "support/document_generators.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <zip.h>

#include <array>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace verindo::bench {

namespace {

// A small linear congruential generator: the same seed gives the same document everywhere.
class Random
{
public:
    explicit Random(quint64 seed) : state_(seed) {}
    quint32 next()
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // The state wraps modulo 2^64, which unsigned arithmetic defines. The upper 31 bits are
        // returned (0 to 2147483647) because the lowest bits of such a generator repeat after very
        // few steps.
        return quint32(state_ >> 33);
    }
    template<typename T, size_t N>
    const T &pick(const std::array<T, N> &items) { return items[next() % N]; }

private:
    quint64 state_;
};

// These words are pasted into XML and HTML without escaping, so an entry added here or to the
// lists below must not contain & or <. The 12 surnames and 10 given names combine into 120 full
// names.
const std::array<const char *, 12> surnames = {"山田", "佐藤", "鈴木", "高橋", "田中", "伊藤",
                                               "渡辺", "中村", "小林", "加藤", "吉田", "山本"};
const std::array<const char *, 10> givenNames = {"太郎", "花子", "一郎", "美咲", "健太",
                                                 "由美", "翔", "陽子", "大輔", "直子"};
const std::array<const char *, 8> companies = {"株式会社青葉商事", "東都物産株式会社", "有限会社みなと工業",
                                               "株式会社ひかり電機", "北斗建設株式会社", "合同会社さくら企画",
                                               "株式会社大和製作所", "中央運輸株式会社"};
const std::array<const char *, 10> phrases = {
        "の件につきましてご報告いたします。", "との打ち合わせは来週の火曜日に予定しています。",
        "より見積書を受領しましたので、内容をご確認ください。", "の担当者が変更になりました。",
        "への請求書を本日発送いたしました。", "に関する契約書の写しを添付します。",
        "の会議室を午後二時から予約しました。", "から納期についての問い合わせがありました。",
        "の出張旅費の精算をお願いします。", "に新製品の資料を送付済みです。"};

std::string person(Random &random)
{
    return std::string(random.pick(surnames)) + random.pick(givenNames);
}

// Consumes seven draws: two for the person, two for the telephone number and one each for company,
// phrase and amount.
std::string sentence(Random &random)
{
    std::string text = person(random) + "様（" + random.pick(companies) + "）" + random.pick(phrases);
    // 1000 + draw % 9000 lies between 1000 and 9999, so both groups have four digits: a draw of
    // 9005 gives 1005. The amount is 0 to 9999999 and is not padded.
    text += "連絡先は 03-" + std::to_string(1000 + random.next() % 9000) + "-" +
            std::to_string(1000 + random.next() % 9000) + "、金額は " + std::to_string(random.next() % 10000000) +
            " 円です。";
    return text;
}

// Needs an open w:p or w:hyperlink in out. The text is written as it stands, and xml:space keeps
// blanks at its ends that a reader may otherwise drop.
void appendRun(std::string &out, const std::string &text, bool bold = false)
{
    out += "<w:r>";
    if (bold)
        out += "<w:rPr><w:b/><w:rFonts w:hint=\"eastAsia\"/></w:rPr>";
    out += "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

// properties holds further w:tcPr children and lands after w:tcW, where the schema expects
// w:gridSpan and w:vMerge.
void appendCell(std::string &out, const std::string &properties, const std::string &text)
{
    out += "<w:tc><w:tcPr><w:tcW w:w=\"1800\" w:type=\"dxa\"/>" + properties + "</w:tcPr><w:p>";
    // Empty text still leaves a w:p, because a Word cell must end with a paragraph.
    if (!text.empty())
        appendRun(out, text);
    out += "</w:p></w:tc>";
}

void appendTable(std::string &out, Random &random, int rows)
{
    constexpr int columns = 5;
    out += "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>"
           "<w:tblGrid>";
    for (int c = 0; c < columns; ++c)
        out += "<w:gridCol w:w=\"1800\"/>";
    out += "</w:tblGrid>";
    for (int r = 0; r < rows; ++r) {
        out += "<w:tr>";
        if (r == 0) {
            for (const char *header : {"氏名", "会社", "部署", "電話", "備考"})
                appendCell(out, "", header);
        } else {
            // Every fifth row starts a vertical merge in the first column that the next row continues.
            const bool continues = r % 5 == 2;
            // Rows 1, 6 and 11 restart a merge; rows 2, 7 and 12 continue it. The continuing cell
            // stays empty and draws no person, since the restarting cell's text stands for the
            // whole merge.
            appendCell(out, r % 5 == 1 ? "<w:vMerge w:val=\"restart\"/>" : continues ? "<w:vMerge/>" : "",
                       continues ? "" : person(random));
            appendCell(out, "", random.pick(companies));
            // In rows 3, 10, 17 and so on one cell spans department and telephone. The row then
            // has four cells but still fills the grid: 1 + 1 + 2 + 1 = 5.
            if (r % 7 == 3) {
                appendCell(out, "<w:gridSpan w:val=\"2\"/>", "営業部（兼務）");
            } else {
                appendCell(out, "", "営業部");
                appendCell(out, "", "03-" + std::to_string(1000 + random.next() % 9000));
            }
            // About one row in three gets a sentence; the others keep an empty remark.
            appendCell(out, "", random.next() % 3 == 0 ? sentence(random) : std::string());
        }
        out += "</w:tr>";
    }
    out += "</w:tbl>";
}

// libzip neither copies nor frees data here (the last argument is 0), so the string must stay
// unchanged until the archive is closed or discarded.
bool addEntry(zip_t *archive, const char *name, const std::string &data)
{
    zip_source_t *source = zip_source_buffer(archive, data.data(), data.size(), 0);
    if (!source)
        return false;
    // A successful add hands the source to the archive; after a failed one it still belongs to
    // this function and is freed here.
    if (zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        return false;
    }
    return true;
}

// The package's relationships with its main part at target.
std::string rootRelationships(const std::string &target)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
           "officeDocument\" Target=\""
           + target + "\"/></Relationships>";
}

// Writes a zip of the named parts at path, replacing any file there.
bool writePackage(const QString &path, const std::vector<std::pair<std::string, const std::string *>> &parts)
{
    // With the old file gone first, a failure below leaves no earlier package at path to be taken
    // for the new one.
    QFile::remove(path);
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto &[name, data] : parts) {
        if (!addEntry(archive, name.c_str(), *data)) {
            zip_discard(archive);
            return false;
        }
    }
    // libzip reads the parts' bytes only now.
    return zip_close(archive) == 0;
}

} // namespace

// tableCells counts grid places, header row included, at 500 per table and is rounded down: 10400
// gives 20 tables, while 0 still asks for one. Tables are placed after paragraphs, so fewer
// paragraphs than tables means fewer tables, and no paragraphs means none.
bool writeWordDocument(const QString &path, int paragraphs, int tableCells)
{
    Random random(20240105);
    std::string document =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>";
    constexpr int rowsPerTable = 100;
    const int tables = std::max(1, tableCells / (rowsPerTable * 5));
    const int paragraphsPerTable = std::max(1, paragraphs / tables);
    for (int i = 0; i < paragraphs; ++i) {
        document += "<w:p><w:pPr><w:spacing w:after=\"120\"/></w:pPr>";
        appendRun(document, "第" + std::to_string(i + 1) + "項　", true);
        appendRun(document, sentence(random));
        if (i % 7 == 0)
            document += "<w:r><w:tab/><w:t>備考：至急</w:t><w:br/><w:t>以上</w:t></w:r>";
        // rId1 is looked up in the document part's own relationships, built below as documentRels;
        // without that entry the link would have no target.
        if (i % 10 == 0)
            document += "<w:hyperlink r:id=\"rId1\"><w:r><w:t>社内ポータル</w:t></w:r></w:hyperlink>";
        document += "</w:p>";
        // The second condition keeps the division's remainder from adding a table: 11 paragraphs
        // and 4 tables give a spacing of 2, and the table due after paragraph 10 would be the
        // fifth.
        if ((i + 1) % paragraphsPerTable == 0 && (i + 1) / paragraphsPerTable <= tables)
            appendTable(document, random, rowsPerTable);
    }
    document += "<w:p/><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";

    const std::string types =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
            "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
    const std::string rootRels = rootRelationships("word/document.xml");
    // Relationship ids are local to their source part, so this rId1 does not clash with the one in
    // the package's relationships. External mode tells a reader not to look for the target inside
    // the zip.
    const std::string documentRels =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "hyperlink\" Target=\"https://portal.example.jp/\" TargetMode=\"External\"/></Relationships>";

    return writePackage(path, {{"[Content_Types].xml", &types},
                               {"_rels/.rels", &rootRels},
                               {"word/document.xml", &document},
                               {"word/_rels/document.xml.rels", &documentRels}});
}

namespace {

// A run as PowerPoint writes it, with its language and formatting.
void appendDrawingRun(std::string &out, const std::string &text, const char *size = "1800")
{
    out += std::string("<a:r><a:rPr lang=\"ja-JP\" altLang=\"en-US\" sz=\"") + size
           + "\" dirty=\"0\"><a:latin typeface=\"+mn-lt\"/><a:ea typeface=\"+mn-ea\"/></a:rPr><a:t>" + text
           + "</a:t></a:r>";
}

// id has to be unique within the slide, where 1 belongs to the shape tree's group. It also sets
// the vertical offset, id x 400000: 800000 for id 2 and 1200000 for id 3.
void appendTextShape(std::string &out, int id, const std::string &name, const std::vector<std::string> &paragraphs,
                     bool placeholder)
{
    // Both branches finish the p:cNvSpPr tag opened just before and add p:nvPr, which marks a
    // title placeholder or stays empty for a free text box. The text around them relies on both
    // leaving the same elements open.
    out += "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"" + name + "\"/><p:cNvSpPr"
           + (placeholder ? "><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr><p:ph type=\"title\"/></p:nvPr>"
                          : " txBox=\"1\"/><p:nvPr/>")
           + "</p:nvSpPr><p:spPr><a:xfrm><a:off x=\"457200\" y=\"" + std::to_string(id * 400000)
           + "\"/><a:ext cx=\"8229600\" cy=\"1143000\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>"
             "</p:spPr><p:txBody><a:bodyPr wrap=\"square\" rtlCol=\"0\"><a:spAutoFit/></a:bodyPr><a:lstStyle/>";
    for (const std::string &text : paragraphs) {
        out += "<a:p><a:pPr marL=\"0\" indent=\"0\"><a:buNone/></a:pPr>";
        appendDrawingRun(out, text);
        out += "<a:endParaRPr lang=\"en-US\" altLang=\"ja-JP\" sz=\"1800\" dirty=\"0\"/></a:p>";
    }
    out += "</p:txBody></p:sp>";
}

void appendSlideTable(std::string &out, Random &random, int id)
{
    constexpr int columns = 5;
    out += "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"" + std::to_string(id)
           + "\" name=\"表 " + std::to_string(id) + "\"/><p:cNvGraphicFramePr><a:graphicFrameLocks noGrp=\"1\"/>"
             "</p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"457200\" y=\"3200400\"/>"
             "<a:ext cx=\"8229600\" cy=\"2962656\"/></p:xfrm><a:graphic><a:graphicData "
             "uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl><a:tblPr firstRow=\"1\" "
             "bandRow=\"1\"><a:tableStyleId>{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}</a:tableStyleId></a:tblPr>"
             "<a:tblGrid>";
    // Five columns of 1645920 add up to the frame's width in a:ext, 8229600.
    for (int c = 0; c < columns; ++c)
        out += "<a:gridCol w=\"1645920\"/>";
    out += "</a:tblGrid>";
    // Twelve rows of 246888 make the frame's height, 2962656, so a different row count needs a
    // different cy above.
    for (int r = 0; r < 12; ++r) {
        out += "<a:tr h=\"246888\">";
        for (int c = 0; c < columns; ++c) {
            std::string text;
            if (r == 0)
                text = std::array<const char *, columns>{"氏名", "会社", "部署", "電話", "金額"}[size_t(c)];
            else if (c == 0)
                text = person(random);
            else if (c == 1)
                text = random.pick(companies);
            else if (c == 2)
                text = "営業部";
            else if (c == 3)
                text = "03-" + std::to_string(1000 + random.next() % 9000) + "-" +
                       std::to_string(1000 + random.next() % 9000);
            else
                text = std::to_string(random.next() % 1000000) + " 円";
            out += "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p>";
            appendDrawingRun(out, text, "1200");
            out += "</a:p></a:txBody><a:tcPr/></a:tc>";
        }
        out += "</a:tr>";
    }
    out += "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

std::string slideXml(Random &random, int number)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                      "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                      "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree>"
                      "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>"
                      "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/>"
                      "<a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>";
    appendTextShape(out, 2, "タイトル 1", {"第" + std::to_string(number) + "回　営業報告"}, true);
    std::vector<std::string> body;
    for (int i = 0; i < 16; ++i)
        body.push_back(sentence(random));
    appendTextShape(out, 3, "テキスト ボックス 2", body, false);
    appendSlideTable(out, random, 4);
    out += "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
    return out;
}

} // namespace

bool writePresentation(const QString &path, int slides)
{
    Random random(20240301);
    std::string types = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Default Extension=\"rels\" "
                        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                        "<Override PartName=\"/ppt/presentation.xml\" ContentType=\"application/"
                        "vnd.openxmlformats-officedocument.presentationml.presentation.main+xml\"/>";
    std::string presentation = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                               "<p:presentation xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                               "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:sldIdLst>";
    std::string presentationRels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                                   "<Relationships "
                                   "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // Three indexes have to agree about each slide: types gives its content type, presentation its
    // place in the show and presentationRels its part. The same n runs through them and the part
    // names added below, so slide 7 is rId7 and slides/slide7.xml.
    for (int i = 1; i <= slides; ++i) {
        const std::string n = std::to_string(i);
        types += "<Override PartName=\"/ppt/slides/slide" + n
                 + ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>";
        // Slide ids start at 256, the lowest value the format allows, so slide 1 gets 255 + 1.
        presentation += "<p:sldId id=\"" + std::to_string(255 + i) + "\" r:id=\"rId" + n + "\"/>";
        presentationRels += "<Relationship Id=\"rId" + n
                            + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide\" "
                              "Target=\"slides/slide"
                            + n + ".xml\"/>";
    }
    types += "</Types>";
    presentation += "</p:sldIdLst><p:sldSz cx=\"9144000\" cy=\"6858000\"/><p:notesSz cx=\"6858000\" "
                    "cy=\"9144000\"/></p:presentation>";
    presentationRels += "</Relationships>";
    const std::string rootRels = rootRelationships("ppt/presentation.xml");
    std::vector<std::string> slideParts;
    // parts keeps the address of each element of slideParts. The reserved room stops push_back
    // from moving the strings, which would leave the earlier pointers dangling.
    slideParts.reserve(size_t(slides));
    std::vector<std::pair<std::string, const std::string *>> parts{{"[Content_Types].xml", &types},
                                                                   {"_rels/.rels", &rootRels},
                                                                   {"ppt/presentation.xml", &presentation},
                                                                   {"ppt/_rels/presentation.xml.rels", &presentationRels}};
    for (int i = 1; i <= slides; ++i) {
        slideParts.push_back(slideXml(random, i));
        parts.emplace_back("ppt/slides/slide" + std::to_string(i) + ".xml", &slideParts.back());
    }
    return writePackage(path, parts);
}

// error must not be null and is set only on failure. The converter names its output after the HTML
// file, so path has to end in .pdf: report.pdf is made from report.html in the same folder, and
// that HTML file stays there.
bool writeJapanesePdf(const QString &path, int pages, QString *error)
{
    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    if (soffice.isEmpty()) {
        *error = u"soffice (LibreOffice) is not installed"_s;
        return false;
    }
    Random random(19990401);
    std::string html = "<html><head><meta charset=\"utf-8\"></head><body style=\"font-family: 'Noto Sans CJK JP'\">";
    for (int page = 0; page < pages; ++page) {
        // LibreOffice honours the page break on a heading, not on a division.
        html += page == 0 ? "<h2>" : "<h2 style=\"page-break-before: always\">";
        html += "第" + std::to_string(page + 1) + "章　業務報告</h2>";
        for (int line = 0; line < 12; ++line)
            html += "<p>" + sentence(random) + "</p>";
    }
    html += "</body></html>";

    const QFileInfo target(path);
    const QString source = target.dir().filePath(target.completeBaseName() + u".html"_s);
    QFile file(source);
    // A short write counts as a failure too, since LibreOffice would otherwise convert a truncated
    // text.
    if (!file.open(QIODevice::WriteOnly) || file.write(html.data(), qint64(html.size())) != qint64(html.size())) {
        *error = u"cannot write "_s + source;
        return false;
    }
    // Closing flushes Qt's buffer, which has to happen before another process reads the file.
    file.close();
    QProcess process;
    process.start(soffice, {u"--headless"_s, u"--convert-to"_s, u"pdf:writer_pdf_Export"_s, u"--outdir"_s,
                            target.absolutePath(), source});
    // The wait is limited to 600000 ms, ten minutes; on a timeout the QProcess destructor kills
    // the converter. An exit code of zero is not enough: the PDF must also exist at path.
    if (!process.waitForFinished(600000) || process.exitCode() != 0 || !QFileInfo::exists(path)) {
        *error = u"soffice failed: "_s + QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

// Adds up the uncompressed sizes recorded in the zip directory, so nothing is inflated. Returns -1
// if the package cannot be opened and 0 if no entry matches.
qint64 inflatedXmlSize(const QString &path)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return -1;
    qint64 total = 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0)
            continue;
        const QString name = QString::fromUtf8(stat.name);
        // Relationship parts are XML as well and count; images and other binary parts do not.
        if (name.endsWith(u".xml") || name.endsWith(u".rels"))
            total += qint64(stat.size);
    }
    zip_discard(archive);
    return total;
}

} // namespace verindo::bench
