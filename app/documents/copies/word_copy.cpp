// Word copies: the main part is rewritten as it streams by, one child of the body (a paragraph, a table, a
// content control ...) at a time, so that a copy never holds the whole part as a tree and copies the blocks
// without a match as they were. Every other part goes through the package-wide rewrite.
#include "documents/copies/copies.h"

#include "documents/ooxml/docx.h"
#include "documents/ooxml/xml_scanner.h"
#include "documents/ooxml/unshown.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_set>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

ReplacementCount rewriteParagraph(const WordParagraph &paragraph, const EditFinder &find)
{
    return rewriteRuns(paragraph.runs(), find,
                       [](WordRun &run, std::span<const RunEdit> changes) { run.replaceTexts(changes); });
}

// One step of the main part's rewrite: the part up to `end` (from where the step before ended) kept as it is,
// or a piece of it parsed to be rewritten.
struct Step
{
    size_t end = 0;
    XmlPart *piece = nullptr; // none: kept as it is
    bool bodyChild = false;   // a child of the body, which the preview shows
    bool startTag = false;    // a start tag that stays open, parsed as an empty element
};

// Cuts the main part into steps: each child of the document and of the body whole, the start and end tags
// around them, and the text and comments between them.
class BlockCutter
{
public:
    BlockCutter(Package &package, const QString &name, const QByteArray &raw)
        : package_(package), raw_(raw), clean_(isCleanXml(std::string_view(raw.constData(), size_t(raw.size()))))
    {
        piece_.name = name;
    }

    // Hands every step in order to deliver; a piece is valid until deliver returns. Throws Error when the
    // part is damaged.
    void run(const std::function<void(const Step &)> &deliver)
    {
        deliver_ = &deliver;
        const std::string_view xml(raw_.constData(), size_t(raw_.size()));
        // One level more than the package allows, as its check counts from below the root.
        XmlScanner scanner(xml, false, package_.limits().maxXmlDepth + 1);
        try {
            cut(scanner);
        } catch (const XmlSyntaxError &error) {
            if (scanner.depth() > package_.limits().maxXmlDepth)
                package_.failTooDeep(piece_.name);
            package_.failXml(piece_.name, error.offset, error.status);
        }
    }

private:
    void cut(XmlScanner &scanner)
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
                keep(scanner.tokenEnd());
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
            parse(QByteArray::fromRawData(raw_.constData() + begin, qsizetype(scanner.tokenEnd() - begin)),
                  scanner.tokenEnd(), bodyChild, false);
        }
        if (!body)
            package_.fail(u"本文が見つかりません"_s);
        scanner.next(); // only comments and processing instructions may follow
        gap(size_t(raw_.size()));
    }

    // The text and comments before end; mostly white space, which stays as it is.
    void gap(size_t end)
    {
        const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        if (std::all_of(raw_.constData() + done_, raw_.constData() + end, space))
            keep(end);
        else
            parse(QByteArray::fromRawData(raw_.constData() + done_, qsizetype(end - done_)), end, false, false);
    }

    // A start tag that stays open around the blocks: its attributes are searched as those of any element.
    void startTag(const XmlScanner &scanner)
    {
        gap(scanner.tokenBegin());
        const size_t end = scanner.tokenEnd();
        parse(QByteArray(raw_.constData() + done_, qsizetype(end - done_ - 1)) + "/>", end, false, true);
    }

    void keep(size_t end)
    {
        if (end == done_)
            return;
        hand({end, nullptr, false, false});
    }

    void parse(const QByteArray &xml, size_t end, bool bodyChild, bool startTag)
    {
        // One tree serves every piece in turn, its buffer reused.
        piece_.doc.reset();
        piece_.buffer.resize(xml.size());
        std::copy(xml.begin(), xml.end(), piece_.buffer.begin());
        piece_.changed = false;
        package_.parseFragment(piece_, qsizetype(done_), clean_);
        hand({end, &piece_, bodyChild, startTag});
    }

    void hand(const Step &step)
    {
        done_ = step.end;
        (*deliver_)(step);
    }

    Package &package_;
    const QByteArray &raw_;
    // Office programs write clean parts: checked once, not piece by piece.
    const bool clean_;
    XmlPart piece_;
    const std::function<void(const Step &)> *deliver_ = nullptr;
    size_t done_ = 0;
};

// Rewrites the steps in order with the finders.
class MainPartRewrite
{
public:
    MainPartRewrite(Package &package, const QString &name, const QByteArray &raw, const RewriteFinders &finders)
        : package_(package), name_(name), raw_(raw), finders_(finders)
    {
    }

    void take(const Step &step)
    {
        if (step.piece && rewrite(*step.piece, step.bodyChild)) {
            element_.clear();
            appendXml(element_, step.piece->doc);
            if (step.startTag) {
                element_.chop(element_.endsWith(" />") ? 3 : 2);
                element_.append('>');
            }
            write(step.end);
        } else {
            copy(step.end);
        }
    }

    // Puts the new part into the package when anything changed; returns the replacements.
    RewriteCount finish()
    {
        if (out_) {
            copy(size_t(raw_.size()));
            std::optional<DeflatedData> deflated = out_->finish();
            if (!deflated)
                package_.failOutOfMemory(name_);
            package_.replacePart(name_, std::move(*deflated));
        }
        return count_;
    }

private:
    // Keeps raw_ up to end as it is.
    void copy(size_t end)
    {
        if (out_)
            out_->append(std::string_view(raw_.constData() + done_, end - done_));
        done_ = end;
    }

    // Writes element_ in place of raw_ up to end; the first change starts the new part with what came before.
    void write(size_t end)
    {
        if (!out_) {
            out_.emplace(Package::compressionLevel());
            out_->append(std::string_view(raw_.constData(), done_));
        }
        out_->append(std::string_view(element_.constData(), size_t(element_.size())));
        done_ = end;
    }

    // True when the piece changed.
    bool rewrite(XmlPart &piece, bool bodyChild)
    {
        walk_.shown.clear();
        if (bodyChild)
            rewriteShown(piece, piece.doc.first_child());
        count_.unshown += rewriteUnshownPart(piece, finders_.unshown, walk_);
        return piece.changed;
    }

    // Body paragraphs (hyperlink runs included) and the paragraphs of the body tables' cells, each distinct
    // cell once, as the preview reads them.
    void rewriteShown(XmlPart &piece, pugi::xml_node node)
    {
        const auto shown = [&](pugi::xml_node paragraph) {
            walk_.shown.insert(paragraph.internal_object());
            count_.shown += rewriteParagraph(WordParagraph(paragraph, &piece), finders_.shown);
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
        for (const WordRow &row : WordTable(node, &piece).rows()) {
            for (const WordCell &cell : row.cells) {
                if (!done.insert(cell.node().internal_object()).second)
                    continue;
                for (const WordParagraph &paragraph : cell.paragraphs())
                    shown(paragraph.node());
            }
        }
    }

    Package &package_;
    const QString &name_;
    const QByteArray &raw_;
    const RewriteFinders &finders_;
    std::optional<DeflatingWriter> out_; // from the first change on
    QByteArray element_;
    size_t done_ = 0; // raw_ up to here is written (or unchanged)
    UnshownWalk walk_;
    qint64 tableCells_ = 0;
    RewriteCount count_;
};

// Rewrites the main part into the package; returns the replacements.
RewriteCount rewriteMainPart(Package &package, const QString &name, const RewriteFinders &finders)
{
    // Office programs write their parts in UTF-8; one in another encoding the XML parser reads is turned into
    // UTF-8 before it is streamed.
    const QByteArray raw = xmlAsUtf8(package.readPart(name));
    MainPartRewrite rewrite(package, name, raw, finders);
    BlockCutter(package, name, raw).run([&](const Step &step) { rewrite.take(step); });
    return rewrite.finish();
}

} // namespace

RewriteCount rewriteWordDocument(const QString &src, const QString &dst, const RewriteFinders &finders)
{
    Package package(src, u"Word 文書"_s);
    const QString main = wordMainPart(package);
    RewriteCount total = rewriteMainPart(package, main, finders);
    UnshownWalk walk = unshownWalk(finders);
    walk.skipParts.insert(main.toLower());
    total.unshown += rewriteUnshownParts(package, finders.unshown, walk);
    if (!dst.isEmpty())
        package.save(dst);
    return total;
}

} // namespace verindo
