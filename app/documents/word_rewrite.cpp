// Word copies: the main part is rewritten as it streams by, one child of the body (a paragraph, a table, a
// content control ...) at a time, so that a copy never holds the whole part as a tree and copies the blocks
// without a match as they were. Every other part goes through the package-wide rewrite.
#include "documents/document_rewrite.h"

#include "documents/ooxml/docx.h"
#include "documents/ooxml/xml_scanner.h"
#include "documents/unshown_rewrite.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

ReplacementCount rewriteParagraph(const WordParagraph &paragraph, const EditFinder &find)
{
    return rewriteRuns(paragraph.runs(), find, [](WordRun &run, const RunEdit &change) {
        run.replaceText(change.start, change.length, change.text);
    });
}

// Office programs write their parts in UTF-8; a part in another encoding that the XML parser reads (UTF-16,
// Latin-1) is turned into UTF-8 before it is streamed.
bool isUtf8Xml(const QByteArray &xml)
{
    if (xml.startsWith("\xEF\xBB\xBF"))
        return true;
    if (!xml.startsWith('<') || xml.size() < 2 || xml[1] == '\0')
        return false;
    if (!xml.startsWith("<?xml"))
        return true;
    const QByteArray declaration = xml.left(xml.indexOf("?>")).toLower();
    const qsizetype at = declaration.indexOf("encoding");
    return at < 0 || declaration.indexOf("utf-8", at) >= 0;
}

class MainPartRewrite
{
public:
    MainPartRewrite(Package &package, const QString &name, const RewriteFinders &finders)
        : package_(package), finders_(finders)
    {
        piece_.name = name;
        raw_ = package.readPart(name);
        if (!isUtf8Xml(raw_)) {
            pugi::xml_document &doc = package.xml(name).doc;
            // Its declaration would name the old encoding; without one, a part is read as UTF-8.
            while (doc.first_child().type() == pugi::node_declaration)
                doc.remove_child(doc.first_child());
            raw_.clear();
            appendXml(raw_, doc);
        }
    }

    // Rewrites the part into the package; returns the replacements.
    RewriteCount run()
    {
        out_.reserve(raw_.size() + raw_.size() / 8);
        const std::string_view xml(raw_.constData(), size_t(raw_.size()));
        // One level more than the package allows, as its check counts from below the root.
        XmlScanner scanner(xml, false, package_.limits().maxXmlDepth + 1);
        try {
            scan(scanner);
        } catch (const XmlSyntaxError &error) {
            if (scanner.depth() > package_.limits().maxXmlDepth)
                package_.failTooDeep(piece_.name);
            package_.fail(u"部品 %1 の XML が壊れています（位置 %2）"_s.arg(piece_.name).arg(qint64(error.offset)));
        }
        if (changed_) {
            copy(size_t(raw_.size()));
            package_.replacePart(piece_.name, out_);
        }
        return count_;
    }

private:
    void scan(XmlScanner &scanner)
    {
        if (scanner.next() != XmlScanner::Token::StartElement || scanner.name() != "w:document"
            || scanner.selfClosing())
            package_.fail(u"本文が見つかりません"_s);
        startTag(scanner);
        bool body = false;
        for (;;) {
            if (scanner.next() == XmlScanner::Token::EndElement) {
                // The end of the body or of the document.
                gap(scanner.tokenBegin());
                copy(scanner.tokenEnd());
                if (scanner.depth() == 0)
                    break;
                continue;
            }
            // The first body holds what the preview shows.
            if (!body && scanner.depth() == 2 && scanner.name() == "w:body") {
                body = true;
                if (!scanner.selfClosing()) {
                    startTag(scanner);
                    continue;
                }
            }
            const size_t begin = scanner.tokenBegin();
            const bool bodyChild = scanner.depth() == 3;
            if (scanner.selfClosing())
                scanner.next();
            else
                scanner.skipElement();
            gap(begin);
            block(begin, scanner.tokenEnd(), bodyChild);
        }
        if (!body)
            package_.fail(u"本文が見つかりません"_s);
        scanner.next(); // only comments and processing instructions may follow
    }

    // The text and comments between two blocks; mostly white space, which stays as it is.
    void gap(size_t end)
    {
        const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        if (std::all_of(raw_.constData() + done_, raw_.constData() + end, space))
            copy(end);
        else
            block(done_, end, false);
    }

    // A start tag that stays open around the blocks: its attributes are searched as those of any element.
    void startTag(const XmlScanner &scanner)
    {
        gap(scanner.tokenBegin());
        const size_t end = scanner.tokenEnd();
        const QByteArray tag = QByteArray(raw_.constData() + done_, qsizetype(end - done_ - 1)) + "/>";
        if (rewrite(tag, done_, false)) {
            QByteArray element;
            appendXml(element, piece_.doc);
            element.chop(element.endsWith(" />") ? 3 : 2);
            out_.append(element).append('>');
            done_ = end;
        } else {
            copy(end);
        }
    }

    void block(size_t begin, size_t end, bool bodyChild)
    {
        if (rewrite(QByteArray::fromRawData(raw_.constData() + begin, qsizetype(end - begin)), begin, bodyChild)) {
            appendXml(out_, piece_.doc);
            done_ = end;
        } else {
            copy(end);
        }
    }

    void copy(size_t end)
    {
        out_.append(raw_.constData() + done_, qsizetype(end - done_));
        done_ = end;
    }

    // Parses xml (at offset in the part) into piece_ and rewrites it; true when it changed.
    bool rewrite(const QByteArray &xml, size_t offset, bool bodyChild)
    {
        piece_.doc.reset();
        piece_.buffer.resize(xml.size());
        std::copy(xml.begin(), xml.end(), piece_.buffer.begin());
        piece_.changed = false;
        package_.parseFragment(piece_, qsizetype(offset));
        walk_.shown.clear();
        if (bodyChild)
            rewriteShown(piece_.doc.first_child());
        count_.unshown += rewriteUnshownPart(piece_, finders_.unshown, walk_);
        changed_ = changed_ || piece_.changed;
        return piece_.changed;
    }

    // Body paragraphs (hyperlink runs included) and the paragraphs of the body tables' cells, each distinct
    // cell once, as the preview reads them.
    void rewriteShown(pugi::xml_node node)
    {
        const auto shown = [this](pugi::xml_node paragraph) {
            walk_.shown.insert(paragraph.internal_object());
            count_.shown += rewriteParagraph(WordParagraph(paragraph, &piece_), finders_.shown);
        };
        if (isElement(node, "w:p")) {
            shown(node);
            return;
        }
        if (!isElement(node, "w:tbl"))
            return;
        tableCells_ += tableGridCells(node);
        if (tableCells_ > maxWordTableCells)
            package_.fail(u"表のセルが多すぎます（上限 %1 個）"_s.arg(maxWordTableCells));
        // A merged cell stands once per grid column it covers; rewriting it again would search its tokens.
        std::unordered_set<const void *> done;
        for (const WordRow &row : WordTable(node, &piece_).rows()) {
            for (const WordCell &cell : row.cells) {
                if (!done.insert(cell.node().internal_object()).second)
                    continue;
                for (const WordParagraph &paragraph : cell.paragraphs())
                    shown(paragraph.node());
            }
        }
    }

    Package &package_;
    const RewriteFinders &finders_;
    QByteArray raw_;
    QByteArray out_;
    size_t done_ = 0; // raw_ up to here is in out_
    bool changed_ = false;
    XmlPart piece_;
    UnshownWalk walk_;
    qint64 tableCells_ = 0;
    RewriteCount count_;
};

} // namespace

RewriteCount rewriteWordDocument(const QString &src, const QString &dst, const RewriteFinders &finders)
{
    Package package(src, u"Word 文書"_s);
    const QString main = wordMainPart(package);
    RewriteCount total = MainPartRewrite(package, main, finders).run();
    UnshownWalk walk;
    walk.dropThumbnail = finders.dropThumbnail;
    walk.skipParts.insert(main.toLower());
    total.unshown += rewriteUnshownParts(package, finders.unshown, walk);
    if (!dst.isEmpty())
        package.save(dst);
    return total;
}

} // namespace verindo
