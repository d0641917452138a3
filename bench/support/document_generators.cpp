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
        return quint32(state_ >> 33);
    }
    template<typename T, size_t N>
    const T &pick(const std::array<T, N> &items) { return items[next() % N]; }

private:
    quint64 state_;
};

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

std::string sentence(Random &random)
{
    std::string text = person(random) + "様（" + random.pick(companies) + "）" + random.pick(phrases);
    text += "連絡先は 03-" + std::to_string(1000 + random.next() % 9000) + "-" +
            std::to_string(1000 + random.next() % 9000) + "、金額は " + std::to_string(random.next() % 10000000) +
            " 円です。";
    return text;
}

void appendRun(std::string &out, const std::string &text, bool bold = false)
{
    out += "<w:r>";
    if (bold)
        out += "<w:rPr><w:b/><w:rFonts w:hint=\"eastAsia\"/></w:rPr>";
    out += "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

void appendCell(std::string &out, const std::string &properties, const std::string &text)
{
    out += "<w:tc><w:tcPr><w:tcW w:w=\"1800\" w:type=\"dxa\"/>" + properties + "</w:tcPr><w:p>";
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
            appendCell(out, r % 5 == 1 ? "<w:vMerge w:val=\"restart\"/>" : continues ? "<w:vMerge/>" : "",
                       continues ? "" : person(random));
            appendCell(out, "", random.pick(companies));
            if (r % 7 == 3) {
                appendCell(out, "<w:gridSpan w:val=\"2\"/>", "営業部（兼務）");
            } else {
                appendCell(out, "", "営業部");
                appendCell(out, "", "03-" + std::to_string(1000 + random.next() % 9000));
            }
            appendCell(out, "", random.next() % 3 == 0 ? sentence(random) : std::string());
        }
        out += "</w:tr>";
    }
    out += "</w:tbl>";
}

bool addEntry(zip_t *archive, const char *name, const std::string &data)
{
    zip_source_t *source = zip_source_buffer(archive, data.data(), data.size(), 0);
    if (!source)
        return false;
    if (zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        return false;
    }
    return true;
}

} // namespace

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
        if (i % 10 == 0)
            document += "<w:hyperlink r:id=\"rId1\"><w:r><w:t>社内ポータル</w:t></w:r></w:hyperlink>";
        document += "</w:p>";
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
    const std::string rootRels =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "officeDocument\" Target=\"word/document.xml\"/></Relationships>";
    const std::string documentRels =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "hyperlink\" Target=\"https://portal.example.jp/\" TargetMode=\"External\"/></Relationships>";

    QFile::remove(path);
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    const bool ok = addEntry(archive, "[Content_Types].xml", types) && addEntry(archive, "_rels/.rels", rootRels)
                    && addEntry(archive, "word/document.xml", document)
                    && addEntry(archive, "word/_rels/document.xml.rels", documentRels);
    if (!ok) {
        zip_discard(archive);
        return false;
    }
    return zip_close(archive) == 0;
}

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
    if (!file.open(QIODevice::WriteOnly) || file.write(html.data(), qint64(html.size())) != qint64(html.size())) {
        *error = u"cannot write "_s + source;
        return false;
    }
    file.close();
    QProcess process;
    process.start(soffice, {u"--headless"_s, u"--convert-to"_s, u"pdf:writer_pdf_Export"_s, u"--outdir"_s,
                            target.absolutePath(), source});
    if (!process.waitForFinished(600000) || process.exitCode() != 0 || !QFileInfo::exists(path)) {
        *error = u"soffice failed: "_s + QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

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
        if (name.endsWith(u".xml") || name.endsWith(u".rels"))
            total += qint64(stat.size);
    }
    zip_discard(archive);
    return total;
}

} // namespace verindo::bench
