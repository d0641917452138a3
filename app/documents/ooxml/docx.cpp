/*
 * Reads and edits the text of a word processing document directly in the parsed XML tree of its
 * main part. Paragraph, cell and run objects are light handles, a node plus a pointer to the part,
 * so they work only while the WordDocument that owns the package lives. Reading gathers UTF-8 from
 * the runs into one string and decodes it at the end. Writing changes the nodes in place and marks
 * the part as changed, and saving is left to the package. Offsets into a run count UTF-16 units of
 * its text, so the code that measures pieces has to agree with the code that reads them.
 */
#include "documents/ooxml/docx.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

// A span or offset larger than this is no real table's: it only bounds what a hostile file
// could make us allocate.
constexpr int maxGridSpan = 1024;

// Decides what counts as text in a run. pieceLength() must give the same number of characters for
// each child, or replaceText() cuts at the wrong place: a new case here needs its twin there.
void appendRunText(std::string &out, pugi::xml_node run, bool clean)
{
    for (pugi::xml_node child : run.children()) {
        const char *name = child.name();
        if (std::strncmp(name, "w:", 2) != 0)
            continue;
        name += 2;
        if (std::strcmp(name, "t") == 0) {
            appendXmlNodeText(out, child.child_value(), clean);
        } else if (std::strcmp(name, "tab") == 0 || std::strcmp(name, "ptab") == 0) {
            out += '\t';
        } else if (std::strcmp(name, "br") == 0) {
            // A missing attribute reads as an empty string, and a break without a type is a line
            // break. Other types, such as "page", add no character.
            const char *type = child.attribute("w:type").value();
            if (*type == '\0' || std::strcmp(type, "textWrapping") == 0)
                out += '\n';
        } else if (std::strcmp(name, "cr") == 0) {
            out += '\n';
        } else if (std::strcmp(name, "noBreakHyphen") == 0) {
            out += '-';
        }
    }
}

// Goes one level into hyperlinks and no deeper. WordParagraph::runs() walks the same way, so the
// texts of its runs, joined, line up with the paragraph's text.
void appendParagraphText(std::string &out, pugi::xml_node paragraph, bool clean)
{
    for (pugi::xml_node child : paragraph.children()) {
        if (isElement(child, "w:r")) {
            appendRunText(out, child, clean);
        } else if (isElement(child, "w:hyperlink")) {
            for (pugi::xml_node run : child.children("w:r"))
                appendRunText(out, run, clean);
        }
    }
}

// A missing element arrives as a null node, whose attribute is null too, so callers can chain
// child() without checks and get the fallback. A number out of range is clamped: -3 gives 0 and
// 5000 gives 1024.
int intAttribute(pugi::xml_node node, int fallback)
{
    const pugi::xml_attribute value = node.attribute("w:val");
    return value ? std::clamp(value.as_int(fallback), 0, maxGridSpan) : fallback;
}

// A vMerge without a value continues the merge; "restart" begins a new one, so such a cell stands
// for itself.
bool continuesMerge(pugi::xml_node cell)
{
    const pugi::xml_node merge = cell.child("w:tcPr").child("w:vMerge");
    if (!merge)
        return false;
    const char *value = merge.attribute("w:val").value();
    return *value == '\0' || std::strcmp(value, "continue") == 0;
}

void appendTextElement(pugi::xml_node run, const QString &text)
{
    pugi::xml_node element = run.append_child("w:t");
    // Without this attribute, a word processor may drop blanks at the ends of the piece.
    element.append_attribute("xml:space") = "preserve";
    element.append_child(pugi::node_pcdata).set_value(xmlSafeText(text).toUtf8().constData());
}

// How many characters of WordRun::text() a child of a run gives (see appendRunText); `clean` tells,
// or is set to tell, whether a text piece is its own text (cleanTextSize()).
qsizetype pieceLength(pugi::xml_node child, bool &clean)
{
    const char *name = child.name();
    if (std::strncmp(name, "w:", 2) != 0)
        return 0;
    name += 2;
    if (std::strcmp(name, "t") == 0) {
        // In a part known to be clean the stored bytes are measured as they stand. Otherwise
        // cleanTextSize() checks this piece alone, and a negative result means its text has to be
        // measured by xmlNodeTextSize(), with clean set to false for the caller.
        if (clean)
            return utf16Size(child.child_value());
        const qsizetype size = cleanTextSize(child.child_value());
        clean = size >= 0;
        return clean ? size : xmlNodeTextSize(child.child_value());
    }
    if (std::strcmp(name, "br") == 0) {
        const char *type = child.attribute("w:type").value();
        return *type == '\0' || std::strcmp(type, "textWrapping") == 0 ? 1 : 0;
    }
    return std::strcmp(name, "tab") == 0 || std::strcmp(name, "ptab") == 0 || std::strcmp(name, "cr") == 0
                   || std::strcmp(name, "noBreakHyphen") == 0
               ? 1
               : 0;
}

// Text that stays in one text piece: something, and no tab or line break.
bool isPlainText(const QString &text)
{
    return !text.isEmpty()
           && std::none_of(text.begin(), text.end(), [](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r'; });
}

// Writes text as w:t, w:tab and w:br elements before `before` (at the end of the run when it is null).
void insertPieces(pugi::xml_node run, pugi::xml_node before, const QString &text)
{
    const auto add = [&](const char *name) {
        return before ? run.insert_child_before(name, before) : run.append_child(name);
    };
    QString pending;
    const auto flush = [&] {
        if (pending.isEmpty())
            return;
        pugi::xml_node element = add("w:t");
        element.append_attribute("xml:space") = "preserve";
        element.append_child(pugi::node_pcdata).set_value(xmlSafeText(pending).toUtf8().constData());
        pending.clear();
    };
    for (const QChar c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r') {
            flush();
            add(c == u'\t' ? "w:tab" : "w:br");
        } else {
            pending += c;
        }
    }
    flush();
}

} // namespace

QString WordRun::text() const
{
    std::string out;
    appendRunText(out, node_, part_->cleanText);
    return part_->cleanText ? decodeCleanUtf8(out) : textFromUtf8(out);
}

void WordRun::setText(const QString &text)
{
    for (pugi::xml_node child = node_.first_child(); child;) {
        // The sibling is fetched first, because removing the child destroys its links.
        const pugi::xml_node next = child.next_sibling();
        if (!isElement(child, "w:rPr"))
            node_.remove_child(child);
        child = next;
    }
    QString pending;
    for (const QChar c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r') {
            if (!pending.isEmpty())
                appendTextElement(node_, pending);
            pending.clear();
            node_.append_child(c == u'\t' ? "w:tab" : "w:br");
        } else {
            pending += c;
        }
    }
    if (!pending.isEmpty())
        appendTextElement(node_, pending);
    part_->changed = true;
}

// Walks the children with a running offset; [from, position) is the range of the current one. For
// "ab", tab, "cd" and a call with start 1, length 3 and "X", the end is 4: the first piece keeps
// "a" and "X" follows it, the tab at [2, 3) is removed, and the last piece keeps "d", giving
// "aXd". `placed` makes sure the new text goes in once, however many pieces the match crosses.
void WordRun::replaceText(qsizetype start, qsizetype length, const QString &text)
{
    const qsizetype end = start + length;
    qsizetype position = 0;
    bool placed = false;
    for (pugi::xml_node child = node_.first_child(); child;) {
        // Taken before any change, so pieces inserted after this child are not visited and do not
        // shift the offsets.
        const pugi::xml_node next = child.next_sibling();
        bool clean = part_->cleanText;
        const qsizetype size = pieceLength(child, clean);
        const qsizetype from = position;
        position += size;
        // Children without text stay untouched, as do pieces that end at or before start. An
        // insertion at a boundary therefore goes to the piece that follows it.
        if (size == 0 || position <= start) {
            child = next;
            continue;
        }
        // The end alone does not stop the walk: for an insertion (length 0) start equals end, and
        // the piece beginning there still has to receive the text.
        if (placed && from >= end)
            break;
        if (isElement(child, "w:t")) {
            // A match inside one piece, replaced by plain text (the usual case), stays in that piece.
            if (!placed && start >= from && end <= position && isPlainText(text)) {
                replaceElementText(child, start - from, end - from, text, clean);
                placed = true;
                break;
            }
            const QString value = xmlNodeText(child.child_value());
            // Both cuts are limited to this piece: kept is what lies before the match and rest
            // what lies after it. A piece wholly inside the match has neither and is removed
            // below.
            const QString kept = value.left(std::max(start, from) - from);
            const QString rest = value.mid(std::min(end, position) - from);
            if (placed) {
                setElementText(child, kept + rest);
            } else {
                // The new text goes between what stays of this piece before and after the match.
                setElementText(child, kept);
                // The match ends inside this piece, so the piece is split: replacing "bc" in
                // "abcd" by a tab leaves "a", the tab and a new piece "d".
                if (!rest.isEmpty()) {
                    pugi::xml_node after = node_.insert_child_after("w:t", child);
                    setElementText(after, rest);
                    insertPieces(node_, after, text);
                } else {
                    insertPieces(node_, next, text);
                }
                placed = true;
            }
            if (*child.child_value() == '\0')
                node_.remove_child(child);
        } else {
            if (!placed) {
                insertPieces(node_, child, text);
                placed = true;
            }
            // For an insertion before a tab or break this is false, as the element ends one past
            // the end of the range, so it stays.
            if (from >= start && position <= end)
                node_.remove_child(child);
        }
        child = next;
    }
    // Nothing with text reaches past start: the run has no text or start is at its end, so the new
    // text is appended.
    if (!placed)
        insertPieces(node_, pugi::xml_node(), text);
    part_->changed = true;
}

// Offsets refer to the text before any change. Working from the back keeps them valid: replacing
// at 5 first does not move what stands at 1.
void WordRun::replaceTexts(std::span<const RunEdit> changes)
{
    // The usual run holds its text in one clean piece and gets plain texts: all of them are spliced into the
    // piece's bytes in one pass instead of walking the run once per change.
    pugi::xml_node piece;
    for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
        bool clean = true;
        const bool text = isElement(child, "w:t");
        if (!text && pieceLength(child, clean) == 0)
            continue; // formatting, a drawing, a field character
        // A tab, a break or a second text piece rules out the single pass; the null node sends the
        // changes to the loop at the end.
        if (!text || piece) {
            piece = pugi::xml_node();
            break;
        }
        piece = child;
    }
    if (piece && std::all_of(changes.begin(), changes.end(), [](const RunEdit &change) { return isPlainText(change.text); })) {
        std::vector<TextSplice> edits;
        edits.reserve(changes.size());
        // The changes come last first, so reading them in reverse hands over the splices in
        // ascending order.
        for (auto change = changes.rbegin(); change != changes.rend(); ++change)
            edits.push_back({change->start, change->start + change->length, change->text});
        // On false the loop below applies every change with the original offsets, so it relies on
        // the piece still being as it was.
        if (spliceElementText(piece, edits, part_->cleanText)) {
            part_->changed = true;
            return;
        }
    }
    for (const RunEdit &change : changes)
        replaceText(change.start, change.length, change.text);
}

QString WordParagraph::text() const
{
    std::string out;
    appendParagraphText(out, node_, part_->cleanText);
    return textFromUtf8(out);
}

std::vector<WordRun> WordParagraph::runs() const
{
    std::vector<WordRun> result;
    for (pugi::xml_node child : node_.children()) {
        if (isElement(child, "w:r")) {
            result.emplace_back(child, part_);
        } else if (isElement(child, "w:hyperlink")) {
            for (pugi::xml_node run : child.children("w:r"))
                result.emplace_back(run, part_);
        }
    }
    return result;
}

// The caller gets fewer runs than text() reads when the paragraph has hyperlinks, so their joined
// texts may be shorter.
std::vector<WordRun> WordParagraph::directRuns() const
{
    std::vector<WordRun> result;
    for (pugi::xml_node run : node_.children("w:r"))
        result.emplace_back(run, part_);
    return result;
}

QString WordCell::text() const
{
    std::string out;
    bool first = true;
    for (pugi::xml_node paragraph : node_.children("w:p")) {
        // The separator goes before each paragraph but the first, so empty paragraphs still count:
        // two of them give one line feed.
        if (!first)
            out += '\n';
        first = false;
        appendParagraphText(out, paragraph, part_->cleanText);
    }
    return textFromUtf8(out);
}

std::vector<WordParagraph> WordCell::paragraphs() const
{
    std::vector<WordParagraph> result;
    for (pugi::xml_node paragraph : node_.children("w:p"))
        result.emplace_back(paragraph, part_);
    return result;
}

// Example: the first row has A with span 2 and B, so it covers A, A, B. In the next row a
// continuing cell with span 2 starts at column 0, finds A there and stands as A twice. Since the
// origin and not the continuing cell is recorded, a third row finds A as well.
std::vector<WordRow> WordTable::rows() const
{
    std::vector<WordRow> result;
    // The cell that covers each grid column of the row above, so that a vertical-merge
    // continuation finds where its merge began.
    std::vector<pugi::xml_node> above;
    for (pugi::xml_node tr : node_.children("w:tr")) {
        WordRow row;
        // Skipped leading columns are null nodes: they keep the column numbers right for the row
        // below but add no cell to this row.
        std::vector<pugi::xml_node> covering(size_t(intAttribute(tr.child("w:trPr").child("w:gridBefore"), 0)));
        for (pugi::xml_node tc : tr.children("w:tc")) {
            const int span = std::max(1, intAttribute(tc.child("w:tcPr").child("w:gridSpan"), 1));
            const size_t column = covering.size();
            pugi::xml_node origin = tc;
            // A continuation with nothing above it, because the row above is shorter or skips that
            // column, stands for itself.
            if (continuesMerge(tc) && column < above.size() && above[column])
                origin = above[column];
            for (int k = 0; k < span; ++k) {
                row.cells.emplace_back(origin, part_);
                covering.push_back(origin);
            }
        }
        above = std::move(covering);
        result.push_back(std::move(row));
    }
    return result;
}

qsizetype WordTable::rowCount() const
{
    qsizetype count = 0;
    for ([[maybe_unused]] pugi::xml_node tr : node_.children("w:tr"))
        ++count;
    return count;
}

qsizetype WordTable::gridColumnCount() const
{
    qsizetype count = 0;
    for ([[maybe_unused]] pugi::xml_node column : node_.child("w:tblGrid").children("w:gridCol"))
        ++count;
    return count;
}

QString wordMainPart(Package &package)
{
    const QString main = package.mainPart();
    const QString type = package.contentType(main);
    // The type is checked because other office packages are opened the same way.
    // "wordprocessingml" covers plain documents and templates, "ms-word" the macro-enabled ones. A
    // part without a declared type fails too.
    if (!type.endsWith(u"main+xml") || !(type.contains(u"wordprocessingml") || type.contains(u"ms-word")))
        package.fail(u"中身が Word 文書ではなく別の種類の文書です"_s);
    return main;
}

// Uses the same span rule as WordTable::rows(), so the count equals the cells that rows() would
// create, without creating them: spans 3 and 1 in a row count as 4. The two must change together.
qint64 tableGridCells(pugi::xml_node table)
{
    qint64 cells = 0;
    for (pugi::xml_node tr : table.children("w:tr")) {
        for (pugi::xml_node tc : tr.children("w:tc"))
            cells += std::max(1, intAttribute(tc.child("w:tcPr").child("w:gridSpan"), 1));
    }
    return cells;
}

WordDocument::WordDocument(const QString &path) : package_(std::make_unique<Package>(path, u"Word 文書"_s))
{
    // The package owns the part; this pointer and the handles given out borrow it.
    document_ = &package_->xml(wordMainPart(*package_));
    body_ = document_->doc.child("w:document").child("w:body");
    if (!body_)
        package_->fail(u"本文が見つかりません"_s);
    // Summed over all body tables and checked on opening, before a caller can expand them with
    // rows(). A failure throws, so no document over the limit is ever constructed.
    qint64 cells = 0;
    for (pugi::xml_node table : body_.children("w:tbl"))
        cells += tableGridCells(table);
    if (cells > maxWordTableCells)
        package_->fail(u"表のセルが多すぎます（上限 %1 個）"_s.arg(maxWordTableCells));
}

WordDocument::~WordDocument() = default;

std::vector<WordParagraph> WordDocument::paragraphs() const
{
    std::vector<WordParagraph> result;
    for (pugi::xml_node paragraph : body_.children("w:p"))
        result.emplace_back(paragraph, document_);
    return result;
}

std::vector<WordTable> WordDocument::tables() const
{
    std::vector<WordTable> result;
    for (pugi::xml_node table : body_.children("w:tbl"))
        result.emplace_back(table, document_);
    return result;
}

void WordDocument::save(const QString &path)
{
    package_->save(path);
}

} // namespace verindo
