#include "documents/readers.h"

#include "documents/file_io.h"
#include "documents/ooxml/docx.h"
#include "documents/ooxml/pptx.h"
#include "documents/ooxml/workbook_text.h"
#include "documents/text_codec.h"
#include "engine/error.h"
#include "engine/text_rules.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <climits>
#include <memory>

using namespace Qt::StringLiterals;

namespace verindo {

QString pathSuffix(const QString &path)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot).toLower();
}

QString read_file(const QString &path)
{
    const QString suffix = pathSuffix(path);
    if (suffix == u".txt" || suffix == u".csv")
        return readers::txt(path);
    if (suffix == u".docx")
        return readers::docx(path);
    if (suffix == u".xlsx" || suffix == u".xls")
        return readers::excel(path);
    if (suffix == u".pptx")
        return readers::pptx(path);
    if (suffix == u".pdf")
        return readers::pdf(path);
    return readers::txt(path);
}

namespace readers {

QString txt(const QString &path)
{
    return readTextFile(path, extractionEncodings());
}

namespace {

// Lines joined by LF as they come, in one growing text: a list of lines joined at the end
// would hold a large document's text twice.
class Lines
{
public:
    explicit Lines(const QString &path) : path_(path) {}
    // Starts a new line and returns the text to append it to. Throws Error when the text so far is
    // past 1 GB: spans and merges repeat text, so a small hostile file could exhaust memory.
    QString &next()
    {
        if (text_.size() > (qsizetype(1) << 29))
            throw Error(u"文書のテキストが大きすぎます（1 GB を超えます）: %1"_s.arg(displayPath(path_)));
        if (!empty_)
            text_ += u'\n';
        empty_ = false;
        return text_;
    }
    QString take() { return std::move(text_); }

private:
    QString path_;
    QString text_;
    bool empty_ = true;
};

} // namespace

QString docx(const QString &path)
{
    WordDocument document(path);
    Lines lines(path);
    for (const WordParagraph &paragraph : document.paragraphs())
        lines.next() += paragraph.text();
    for (const WordTable &table : document.tables()) {
        for (const WordRow &row : table.rows()) {
            QString &line = lines.next();
            for (size_t i = 0; i < row.cells.size(); ++i) {
                if (i > 0)
                    line += u'\t';
                line += row.cells[i].text();
            }
        }
    }
    return lines.take();
}

QString excel(const QString &path)
{
    return workbookText(path);
}

QString pptx(const QString &path)
{
    Presentation presentation(path);
    Lines lines(path);
    int number = 0;
    for (const Slide &slide : presentation.slides()) {
        lines.next() += u"=== スライド %1 ==="_s.arg(++number);
        for (const SlideShape &shape : slide.shapes()) {
            const std::optional<TextFrame> frame = shape.textFrame();
            if (!frame)
                continue;
            for (const TextParagraph &paragraph : frame->paragraphs()) {
                const QString text = paragraph.text();
                if (!stripText(text).isEmpty())
                    lines.next() += text;
            }
        }
    }
    return lines.take();
}

QString pdf(const QString &path)
{
    const QByteArray bytes = readFileBytes(path);
    const auto fail = [&](const QString &reason) {
        throw Error(u"PDF として読めません（%1）: %2"_s.arg(reason, displayPath(path)));
    };
    if (bytes.size() > INT_MAX)
        fail(u"ファイルが大きすぎます"_s);
    // Poppler reports damage on standard error; the Error below tells the user instead.
    poppler::set_debug_error_function([](const std::string &, void *) {}, nullptr);
    // Both passwords empty: a file encrypted only against editing opens, one that needs a
    // password to be read does not.
    std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(bytes.constData(),
                                                                                       int(bytes.size())));
    const bool encrypted = bytes.contains("/Encrypt");
    if (!document || document->is_locked()) {
        if (encrypted)
            fail(u"パスワードで保護されています"_s);
        fail(u"ファイルが壊れているか、PDF ではありません"_s);
    }
    // Text extraction costs poppler about as much per page as a page holds, and a page tree of
    // millions of pages fits in a few megabytes; no real document comes near this.
    constexpr int maxPages = 100000;
    const int pages = document->pages();
    if (pages > maxPages)
        fail(u"ページ数が上限（%1 ページ）を超えています"_s.arg(maxPages));
    QString text;
    for (int i = 0; i < pages; ++i) {
        const std::unique_ptr<poppler::page> page(document->create_page(i));
        QString pageText;
        if (page) {
            const poppler::byte_array utf8 =
                    page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
            // Poppler ends lines with CR LF on Windows: the text reads the same on every system.
            pageText = normalizeLineEnds(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
        }
        // Poppler ends a page's text with the form feed itself; a page it gives nothing for
        // still gets one.
        if (!pageText.endsWith(u'\f'))
            pageText += u'\f';
        text += pageText;
    }
    return text;
}

} // namespace readers

} // namespace verindo
