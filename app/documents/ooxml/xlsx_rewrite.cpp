/*
 * Replaces texts inside the XML parts of a workbook by copying the source bytes and encoding anew
 * only the texts that change. rewritePart runs one PartRewriter over a part, which looks up rules
 * for elements and attributes and, inside a worksheet's sheetData, goes cell by cell. The finders,
 * the counts and the table of shared string items belong to BookRewrite, and the part passes add
 * to them. A cell that points to a shared string has that item searched on first use with the
 * finder for shown text. rewriteSharedStrings searches the items still untouched with the other
 * finder and builds the new part, so it must run after every worksheet has been through
 * rewritePart.
 */
#include "documents/ooxml/xlsx_rewrite.h"

#include "documents/ooxml/package.h"
#include "documents/ooxml/xlsx_formula.h"
#include "documents/ooxml/xlsx_text.h"
#include "documents/ooxml/xlsx_write.h"
#include "documents/ooxml/xml_scanner.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace verindo::xlsx {

namespace {

// Counts the bytes that start a character, skipping UTF-8 continuation bytes (10xxxxxx): "氏名" is
// six bytes and counts 2.
qsizetype codePoints(std::string_view utf8)
{
    return qsizetype(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (uchar(c) & 0xC0) != 0x80; }));
}

// A formula without quotes, "!" or brackets holds no literal, sheet or column name: most skip the rewrite.
bool mayChange(std::string_view formula)
{
    // A sheet name in single quotes is still followed by "!", so the apostrophe needs no test of
    // its own. SUM(A1:B2) stops here.
    return formula.find_first_of("\"![") != std::string_view::npos;
}

} // namespace

// One pass over one part: copies its bytes and writes anew only the texts that change.
class PartRewriter
{
public:
    // xml_, part_ and title_ only refer to the caller's data, which must outlive this object. xml_
    // has to stay declared before scanner_, which is built from it.
    PartRewriter(BookRewrite &book, PartKind kind, const QString &part, const QString &title, const QByteArray &xml)
        : book_(book), kind_(kind), part_(part), title_(title),
          xml_(xml.constData(), std::size_t(xml.size())), scanner_(xml_), rules_(rulesOf(kind))
    {
    }

    // An empty result means that no text changed, not that something failed.
    std::optional<DeflatedData> run()
    {
        try {
            for (XmlScanner::Token token = scanner_.next(); token != XmlScanner::Token::End; token = scanner_.next()) {
                if (token != XmlScanner::Token::StartElement)
                    continue;
                // An empty sheetData written as one tag has no cells to walk, so it goes through
                // the rules like other elements.
                if (kind_ == PartKind::Worksheet && scanner_.localName() == "sheetData" && !scanner_.selfClosing())
                    sheetData();
                else
                    element();
            }
        } catch (const XmlSyntaxError &error) {
            book_.book_.failXml(part_, error);
        }
        // out_ comes into being with the first replacement, so an unchanged part is never
        // compressed.
        if (!out_)
            return std::nullopt;
        // The bytes after the last replacement have not been copied yet; without this the part
        // would end at that text.
        out_->append(xml_.substr(at_));
        std::optional<DeflatedData> deflated = out_->finish();
        if (!deflated)
            book_.book_.package->failOutOfMemory(part_);
        return deflated;
    }

private:
    // Copies the source from at_ up to begin, writes the new text and moves at_ to end. With at_
    // at 0, replace(10, 14, "xyz") writes bytes 0 to 9, then xyz, and goes on from 14. Calls must
    // come in ascending order without overlap, because begin - at_ is unsigned and would wrap. The
    // new text must already be escaped.
    void replace(std::size_t begin, std::size_t end, std::string_view with)
    {
        if (!out_)
            out_.emplace(Package::compressionLevel());
        out_->append(xml_.substr(at_, begin - at_));
        out_->append(with);
        at_ = end;
    }

    // Works only for a view that points into xml_ itself, such as a raw attribute value, never for
    // a decoded copy.
    std::size_t offsetOf(std::string_view inside) const { return std::size_t(inside.data() - xml_.data()); }

    RewriteCount &count() { return book_.count_; }
    const EditFinder &unshown() const { return book_.find_.unshown; }

    // Rewrites a text of a place; true when it changed.
    bool rewrite(Place place, std::string &text)
    {
        std::string out;
        qsizetype ignored = 0;
        switch (place) {
        case Place::Text: {
            const qsizetype n = rewriteText(text, unshown());
            count().unshown += n;
            return n > 0;
        }
        case Place::HeaderFooter: {
            const qsizetype n = rewriteHeaderFooter(text, unshown());
            count().unshown += n;
            return n > 0;
        }
        case Place::Formula:
            if (!book_.rewriteFormulaText(text, &unshown(), count().unshown, out))
                return false;
            text = std::move(out);
            return true;
        // Searched as renameColumn does, so that the name stays equal to the one in structured
        // references, but counted as unshown.
        case Place::Column: {
            const qsizetype n = rewriteText(text, book_.find_.shown);
            count().unshown += n;
            return n > 0;
        }
        case Place::Sheet:
            return book_.renameSheet(text, false);
        // Without a finder the string literals stay as they are and nothing is counted; only sheet
        // and column names can change.
        case Place::SheetReference:
            if (!book_.rewriteFormulaText(text, nullptr, ignored, out))
                return false;
            text = std::move(out);
            return true;
        case Place::ExternalSheet:
            return book_.renameSheet(text, true);
        // rewriteFormula takes the text without "=", so a leading one is cut off and put back
        // afterwards. Sheet names here are all treated as external, whatever the callback is told,
        // and column names stay because no column callback is set.
        case Place::ExternalFormula: {
            const bool equals = !text.empty() && text.front() == '=';
            FormulaRewrite how;
            how.literal = [&](std::string &literal) {
                const qsizetype n = rewriteText(literal, unshown());
                count().unshown += n;
                return n > 0;
            };
            how.sheet = [&](std::string &name, bool) { return book_.renameSheet(name, true); };
            if (!rewriteFormula(std::string_view(text).substr(equals ? 1 : 0), how, out))
                return false;
            text = (equals ? "=" : "") + out;
            return true;
        }
        // Only a cached value whose cell has t="str" is searched as text. element() stores that
        // type when it meets the cell, before the value inside it is reached.
        case Place::ExternalValue:
            if (cellType_ != "str")
                return false;
            return rewrite(Place::Text, text);
        }
        return false;
    }

    // Attributes are handled before the content: they come earlier in the part, as replace needs,
    // and skipElement moves the scanner past the start tag. Once a text rule applies, the content
    // is taken as a whole, so elements nested in it are not matched against the rules.
    void element()
    {
        const std::string_view name = scanner_.localName();
        if (kind_ == PartKind::ExternalLink && name == "cell")
            cellType_ = std::string(scanner_.attribute("t"));
        const Rule *textRule = nullptr;
        bool attributeRules = false;
        // An element can have several rules: one with an empty attribute name stands for its text,
        // the others for its attributes.
        for (const Rule &rule : rules_) {
            if (rule.element != name)
                continue;
            if (rule.attribute.empty())
                textRule = &rule;
            else
                attributeRules = true;
        }
        if (attributeRules)
            rewriteAttributes(name);
        if (!textRule || scanner_.selfClosing())
            return;
        const std::size_t begin = scanner_.tokenEnd();
        const std::size_t end = scanner_.skipElement();
        std::string text;
        decodeXmlContent(text, xml_.substr(begin, end - begin), begin);
        if (!rewrite(textRule->place, text))
            return;
        // The search ran on decoded text, so characters such as "&" and "<" must be escaped again
        // before they go back into the XML.
        std::string escaped;
        appendXmlEscaped(escaped, text);
        replace(begin, end, escaped);
    }

    void rewriteAttributes(std::string_view name)
    {
        for (const XmlScanner::Attribute &attribute : scanner_.attributes()) {
            // A namespace declaration such as xmlns:name would otherwise be compared by its local
            // part and could match a rule for an attribute of that name.
            if (attribute.name.substr(0, 5) == "xmlns")
                continue;
            const std::string_view local = localName(attribute.name);
            const auto rule = std::find_if(rules_.begin(), rules_.end(), [&](const Rule &r) {
                return r.element == name && r.attribute == local;
            });
            if (rule == rules_.end())
                continue;
            std::string text;
            decodeXmlAttribute(text, attribute.value);
            if (!rewrite(rule->place, text))
                continue;
            std::string escaped;
            appendXmlEscaped(escaped, text, XmlEscape::Attribute);
            replace(offsetOf(attribute.value), offsetOf(attribute.value) + attribute.value.size(), escaped);
        }
    }

    // Walks the rows and cells, keeping the row number current for those that do not state theirs.
    void sheetData()
    {
        int row = 0;
        forEachSheetCell(
                scanner_,
                [&](std::string_view r) {
                    // A row without a readable number follows the one before it: after r="5" comes
                    // 6, and the first row is 1. from_chars leaves row unchanged on an error, so
                    // the increment starts from the previous row.
                    if (r.empty() || std::from_chars(r.data(), r.data() + r.size(), row).ec != std::errc())
                        ++row;
                    return row;
                },
                [&](int cellRow, int &column) { cell(cellRow, column); });
    }

    // A pending replacement of the bytes from begin up to, not including, end; text is already
    // escaped.
    struct Edit
    {
        std::size_t begin;
        std::size_t end;
        std::string text;
    };

    // One cell: its formula's literals, its text value (shared, inline or a formula's saved text) searched with
    // the finder of what the preview shows, a formula's saved result with the other.
    void cell(int row, int &column)
    {
        // Both attributes are read before the loop below moves the scanner off the cell's start
        // tag.
        const std::string_view type = scanner_.attribute("t");
        const std::string_view reference = scanner_.attribute("r");
        // column carries over from cell to cell: after C2, a cell without a reference is taken as
        // column 4. Here the position serves only to name the cell in error messages.
        int cellRow = row, cellColumn = 0;
        if (!reference.empty() && parseCellReference(reference, cellRow, cellColumn))
            column = cellColumn;
        else
            ++column;
        std::size_t formulaBegin = 0, formulaEnd = 0, valueBegin = 0, valueEnd = 0;
        bool hasFormula = false, hasValue = false, hasInline = false;
        std::string_view formulaType, sharedIndex;
        // Each branch skips its element whole, so the loop sees only direct children of the cell
        // and ends at the first token that is not a start tag.
        while (scanner_.next() == XmlScanner::Token::StartElement) {
            const std::string_view name = scanner_.localName();
            if (name == "f") {
                hasFormula = true;
                formulaType = scanner_.attribute("t");
                sharedIndex = scanner_.attribute("si");
                formulaBegin = scanner_.tokenEnd();
                formulaEnd = scanner_.skipElement();
            } else if ((name == "v" && !hasInline) || name == "is") {
                // Inline text wins over a "v" in either order: a later "is" overwrites the
                // recorded range, and a "v" after it is skipped.
                hasValue = true;
                hasInline = name == "is";
                valueBegin = scanner_.tokenEnd();
                valueEnd = scanner_.skipElement();
            } else {
                scanner_.skipElement();
            }
        }
        if (!hasFormula && !hasValue)
            return;
        const auto where = [&] { return cellName(cellRow, column); };
        RewriteCount &total = count();
        std::vector<Edit> edits;
        bool isFormula = false;
        if (hasFormula) {
            // Only ordinary formulas are cell values the rewrite of what is shown reads.
            const bool ordinary = formulaType != "array" && formulaType != "dataTable";
            ReplacementCount &counted = ordinary ? total.shown : total.unshown;
            if (formulaEnd > formulaBegin) {
                isFormula = true;
                std::string text;
                decodeXmlContent(text, xml_.substr(formulaBegin, formulaEnd - formulaBegin), formulaBegin);
                qsizetype found = 0;
                std::string out;
                if (book_.rewriteFormulaText(text, ordinary ? &book_.find_.shown : &unshown(), found, out)) {
                    // Only a changed formula is measured, so one that was already too long does
                    // not stop the rewrite while nothing in it changes.
                    if (codePoints(out) > maxFormulaText)
                        failCellLimit(book_.book_, title_, where(), true, codePoints(out));
                    Edit edit{formulaBegin, formulaEnd, {}};
                    appendXmlEscaped(edit.text, out);
                    edits.push_back(std::move(edit));
                    // Set even when only a sheet or column name changed and found is still 0.
                    book_.valuesChanged_ = true;
                }
                counted += found;
                // Kept for the cells that borrow this formula. They have no text to edit but add
                // the same number: 2 replacements in a formula that 3 more cells borrow count 8. A
                // borrower that comes before the formula's text adds nothing.
                if (formulaType == "shared")
                    sharedCounts_[std::string(sharedIndex)] = found;
            } else if (formulaType == "shared") {
                // A cell that borrows a shared formula reads as its own formula, literals included.
                isFormula = true;
                const auto shared = sharedCounts_.find(std::string(sharedIndex));
                if (shared != sharedCounts_.end())
                    counted += shared->second;
            } else {
                // An array or data table formula without text still makes the value a saved
                // result. An ordinary empty one does not, and its value is searched as a plain
                // cell value.
                isFormula = formulaType == "array" || formulaType == "dataTable";
            }
        }
        if (hasValue)
            rewriteValue(type, hasInline, valueBegin, valueEnd, isFormula, where, edits);
        // The formula is recorded before the value whatever their order in the XML, while replace
        // needs ascending positions.
        std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.begin < b.begin; });
        for (const Edit &edit : edits)
            replace(edit.begin, edit.end, edit.text);
    }

    // Handles shared, inline and plain string values; a value of another type, such as a number,
    // matches no branch and keeps its bytes.
    template<typename Where>
    void rewriteValue(std::string_view type, bool inlineText, std::size_t begin, std::size_t end, bool isFormula,
                      const Where &where, std::vector<Edit> &edits)
    {
        // A formula's value is its saved result, which the preview of formulas does not read.
        const EditFinder &find = isFormula ? unshown() : book_.find_.shown;
        ReplacementCount &counted = isFormula ? count().unshown : count().shown;
        const std::string_view raw = xml_.substr(begin, end - begin);
        if (type == "s" && !inlineText) {
            // The cell keeps its index, since the text changes in the shared item. Each cell that
            // shows the item adds its edits: 2 edits in an item shown by 3 cells count 6.
            counted += book_.useItem(sharedStringIndex(raw, begin), title_, where()).edits;
        } else if (type == "inlineStr" && inlineText) {
            StringItemRewrite item = rewriteStringItem(raw, begin, find);
            if (item.edits == 0)
                return;
            if (item.length > maxCellText)
                failCellLimit(book_.book_, title_, where(), false, item.length);
            counted += item.edits;
            book_.valuesChanged_ = true;
            edits.push_back({begin, end, std::move(item.xml)});
        } else if (type == "str" && !inlineText) {
            std::string text;
            decodeXmlContent(text, raw, begin);
            // Search and length limit both work on the unescaped text, not on the longer form that
            // appendEscapedCellText writes.
            unescapeUnits(text);
            const qsizetype found = rewriteText(text, find);
            if (found == 0)
                return;
            if (codePoints(text) > maxCellText)
                failCellLimit(book_.book_, title_, where(), false, codePoints(text));
            counted += found;
            book_.valuesChanged_ = true;
            Edit edit{begin, end, {}};
            appendEscapedCellText(edit.text, text);
            edits.push_back(std::move(edit));
        }
    }

    BookRewrite &book_;
    PartKind kind_;
    const QString &part_;
    const QString &title_;
    std::string_view xml_;
    XmlScanner scanner_;
    std::span<const Rule> rules_;
    std::optional<DeflatingWriter> out_; // from the first change on
    // End of the source bytes already copied or replaced; it only moves forward.
    std::size_t at_ = 0;
    // The t attribute of the latest cell in an external link part.
    std::string cellType_;
    std::unordered_map<std::string, qsizetype> sharedCounts_; // si -> literal replacements of its formula
};

BookRewrite::BookRewrite(WorkbookData &book, const RewriteFinders &find)
    : book_(book), find_(find), items_(book.sharedStrings.items.size())
{
    // Room for every item rewritten, a little longer: pages are taken only as they are written, and the buffer
    // never grows by copying itself, which would hold it twice.
    const qsizetype strings = book.sharedStrings.xml.size();
    itemXml_.reserve(size_t(strings + strings / 4));
}

// Adds the literal replacements to count without resetting it. Sheet and column renames are not
// counted, so the result can be true with count unchanged. A null find leaves literals alone.
bool BookRewrite::rewriteFormulaText(std::string_view formula, const EditFinder *find, qsizetype &count,
                                     std::string &out) const
{
    if (!mayChange(formula))
        return false;
    FormulaRewrite how;
    if (find) {
        how.literal = [&](std::string &text) {
            const qsizetype n = rewriteText(text, *find);
            count += n;
            return n > 0;
        };
    }
    how.sheet = [this](std::string &name, bool external) { return renameSheet(name, external); };
    how.column = [this](std::string &name) { return renameColumn(name); };
    return rewriteFormula(formula, how, out);
}

std::optional<DeflatedData> BookRewrite::rewritePart(PartKind kind, const QString &part, const QString &title,
                                                     const QByteArray &xml)
{
    // A new PartRewriter for each part keeps the shared formula indexes of one worksheet from
    // being taken for those of the next.
    return PartRewriter(*this, kind, part, title, xml).run();
}

// Searches one item and stores nothing; the callers record the edits and the new XML. The item's
// offset in the part is passed along with its text.
StringItemRewrite BookRewrite::searchItem(std::size_t index, const EditFinder &find) const
{
    const SharedStrings &strings = book_.sharedStrings;
    const Span span = strings.items[index];
    try {
        return rewriteStringItem(viewOf(strings.xml, span), span.begin, find);
    } catch (const XmlSyntaxError &error) {
        book_.failXml(strings.part, error);
    }
}

const BookRewrite::Item &BookRewrite::useItem(std::size_t index, const QString &title, const QString &cell)
{
    // The index is read from the cell's value, so it may lie past the end of the table.
    if (index >= items_.size())
        book_.fail(u"シート「%1」のセル %2 が存在しない共有文字列を指しています"_s.arg(title, cell));
    Item &item = items_[index];
    // Negative edits mark an item not searched yet, while 0 means searched without a match. Later
    // cells therefore reuse the first result.
    if (item.edits < 0) {
        const StringItemRewrite found = searchItem(index, find_.shown);
        item.edits = std::int32_t(found.edits);
        item.length = std::int32_t(found.length);
        if (found.edits > 0) {
            keepItemXml(item, found.xml);
            valuesChanged_ = true;
        }
    }
    // An item without edits is not held to the limit, even if it was too long to begin with.
    if (item.edits > 0 && item.length > maxCellText)
        failCellLimit(book_, title, cell, false, item.length);
    return item;
}

// Returns an empty array when there is no shared strings part or no item changed. Items rewritten
// by useItem and those found here are merged into one new part.
QByteArray BookRewrite::rewriteSharedStrings()
{
    SharedStrings &strings = book_.sharedStrings;
    if (strings.part.isEmpty())
        return {};
    bool changed = false;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].edits < 0) {
            // No cell shows it, yet it holds a text of the document all the same.
            const StringItemRewrite found = searchItem(i, find_.unshown);
            // Storing the result, even 0, marks the item as searched. Its edits are counted once,
            // as no cell counted them.
            items_[i].edits = std::int32_t(found.edits);
            count_.unshown += found.edits;
            if (found.edits > 0)
                keepItemXml(items_[i], found.xml);
        }
        changed = changed || items_[i].edits > 0;
    }
    if (!changed)
        return {};
    QByteArray out;
    out.reserve(strings.xml.size() + strings.xml.size() / 4);
    // Joins the unchanged stretches of the old part with the new items. If only an item at bytes
    // 100 to 139 changed, bytes 0 to 99 are copied, then its new XML, then everything from 140.
    // The spans must ascend in item order.
    std::uint32_t at = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].edits <= 0)
            continue;
        const Span span = strings.items[i];
        out.append(strings.xml.constData() + at, span.begin - at);
        out.append(itemXml_.data() + items_[i].xmlAt, qsizetype(items_[i].xmlSize));
        at = span.end;
    }
    out.append(strings.xml.constData() + at, strings.xml.size() - at);
    // Swapping with an empty string gives the memory back, which clear() need not do. The offsets
    // kept in items_ lead nowhere after this.
    std::string().swap(itemXml_);
    return out;
}

void BookRewrite::keepItemXml(Item &item, const std::string &xml)
{
    // One buffer for all of them: a string apiece would cost more than the text of a short item.
    item.xmlAt = std::uint32_t(itemXml_.size());
    // Position and size are kept rather than a pointer, so they stay valid if the buffer moves as
    // it grows.
    item.xmlSize = std::uint32_t(xml.size());
    itemXml_ += xml;
}

// A sheet of this workbook changes only as a whole name found in renames_, whereas an external
// name is searched for matches inside it. Neither adds to the counts.
bool BookRewrite::renameSheet(std::string &name, bool external) const
{
    // A linked workbook's sheet is named as its cached copy in this package is.
    if (external)
        return rewriteText(name, find_.unshown) > 0;
    if (renames_.isEmpty())
        return false;
    // The lookup ignores letter case, so the keys of renames_ must be in lower case: "SALES" and
    // "Sales" both look for "sales".
    const auto renamed = renames_.constFind(QString::fromStdString(name).toLower());
    if (renamed == renames_.constEnd())
        return false;
    name = *renamed;
    return true;
}

bool BookRewrite::renameColumn(std::string &name) const
{
    // The same finder as the header cell that the column's name repeats.
    return rewriteText(name, find_.shown) > 0;
}

} // namespace verindo::xlsx
