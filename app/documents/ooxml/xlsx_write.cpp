/*
 * Builds replacement elements for changed cells and splices them into the worksheet's raw XML.
 * writeCellText, detachFollowers and dropTextResults each put a complete element into sheet.edits
 * under the cell's index, and editedSheet copies the original bytes around those elements. The
 * spans of the cells refer to the unedited sheet.xml, which is read but not changed here, so a
 * cell can be written repeatedly and still start from its stored form. dropTextResults belongs
 * after the last writeCellText, because detachFollowers passes over cells that already have an
 * edit. Work that leaves a formula without its result sets book.needsRecalculation, and
 * requestRecalculation puts the matching flag into the workbook part.
 */
#include "documents/ooxml/xlsx_write.h"

#include "documents/file_io.h"
#include "documents/ooxml/package.h"
#include "documents/ooxml/xml_scanner.h"
#include "engine/error.h"
#include "engine/text_rules.h"

#include <QLocale>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace verindo::xlsx {

namespace {

// Setting bit 0x20 folds upper-case letters to lower case: 'F' (0x46) becomes 'f' (0x66).
bool isHex(char c)
{
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

// Writes the low 16 bits of unit as four upper-case hex digits, highest first: 0x0D gives
// "_x000D_".
void appendUnitEscape(std::string &out, unsigned unit)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    out += "_x";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += digits[(unit >> shift) & 0xF];
    out += '_';
}

// The start tag of an element, kept apart so it can be written again with some attributes left out.
struct StartTag
{
    std::string name;
    // The names and values are views into the text given to readStartTag, so that text must
    // outlive the tag; only the element name is a copy.
    std::vector<XmlScanner::Attribute> attributes;
};

// One next() reads the first tag and nothing after it. The attribute list is copied out of the
// scanner, but its views point into element and stay valid once the scanner is gone.
StartTag readStartTag(std::string_view element)
{
    XmlScanner scanner(element, true);
    scanner.next();
    return {std::string(scanner.name()), scanner.attributes()};
}

// Keeps the colon so that a local name can be appended directly: "x:c" gives "x:", and "c" gives
// an empty string.
std::string prefixOf(const std::string &name)
{
    const std::size_t colon = name.find(':');
    return colon == std::string::npos ? std::string() : name.substr(0, colon + 1);
}

// Appends ` name="value"` for every attribute whose local name is not in `drop`.
void appendAttributes(std::string &out, const StartTag &tag, std::initializer_list<std::string_view> drop)
{
    for (const XmlScanner::Attribute &attribute : tag.attributes) {
        // Local names are compared, so an attribute with a namespace prefix is dropped as well
        // when its local part is listed.
        if (std::find(drop.begin(), drop.end(), localName(attribute.name)) != drop.end())
            continue;
        out += ' ';
        out += attribute.name;
        out += "=\"";
        // A value written in single quotes may hold a double quote.
        for (char c : attribute.value) {
            // The value is still raw, with its references undecoded. Escaping & again would turn
            // "&amp;" into "&amp;amp;", so only the quote needs care.
            if (c == '"')
                out += "&quot;";
            else
                out += c;
        }
        out += '"';
    }
}

// <f ...>text</f> with the cell's own formula attributes, the sharing ones left out.
void appendFormulaElement(std::string &out, const std::string &prefix, std::string_view originalFormula,
                          std::string_view text)
{
    out += '<';
    out += prefix;
    out += 'f';
    // Without t, ref and si the element is an ordinary formula that stands on its own text. Other
    // attributes are carried over.
    if (!originalFormula.empty())
        appendAttributes(out, readStartTag(originalFormula), {"t", "ref", "si"});
    out += '>';
    appendXmlEscaped(out, text);
    out += "</";
    out += prefix;
    out += "f>";
}

// Gives every follower of shared formula si its own formula, so that the cell holding the
// shared text can change without changing them.
void detachFollowers(WorkbookData &book, SheetData &sheet, const std::string &si, const std::string &prefix)
{
    indexSharedFormulas(book, sheet);
    for (const std::uint32_t i : sheet.sharedFollowers.value(QByteArray::fromStdString(si))) {
        const CellEntry &cell = sheet.cells[i];
        std::string text;
        // A cell with an edit already has its replacement element, which must not be overwritten.
        // This also covers the cell being written, whose edit writeCellText records before it
        // calls here.
        if (sheet.edits.count(i) || !sharedFormulaText(book, sheet, cell, si, text))
            continue;
        CellEdit edit;
        // Only the formula element is exchanged, so the cell's attributes and saved value stay: <c
        // r="B2"><f t="shared" si="0"/><v>5</v></c> becomes <c r="B2"><f>A2*2</f><v>5</v></c> when
        // the follower's own text is A2*2.
        edit.element = viewOf(sheet.xml, {cell.element.begin, cell.formula.begin});
        appendFormulaElement(edit.element, prefix, viewOf(sheet.xml, cell.formula), text);
        edit.element += viewOf(sheet.xml, {cell.formula.end, cell.element.end});
        sheet.edits[i] = std::move(edit);
    }
}

} // namespace

// Works byte by byte. For a literal "_x0041_" only the first underscore is replaced, giving
// "_x005F_x0041_", and the rest is copied in later rounds. The closing underscore is therefore
// examined too and escaped if it begins another such pattern, as in "_x0041_x0042_".
void appendEscapedCellText(std::string &out, std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c < 0x20 && c != '\t' && c != '\n') {
            // Tab and LF go through as they are. A raw CR would be turned into LF by an XML
            // reader, so it is escaped with the other control characters.
            appendUnitEscape(out, c);
        } else if (c == 0xEF && i + 2 < text.size() && uchar(text[i + 1]) == 0xBF
                   && (uchar(text[i + 2]) == 0xBE || uchar(text[i + 2]) == 0xBF)) {
            // U+FFFE and U+FFFF are the UTF-8 sequences EF BF BE and EF BF BF, so the third byte
            // tells them apart.
            appendUnitEscape(out, uchar(text[i + 2]) == 0xBE ? 0xFFFE : 0xFFFF);
            // Together with the loop's own step this passes all three bytes.
            i += 2;
        } else if (c == '_' && i + 6 < text.size() && text[i + 1] == 'x' && isHex(text[i + 2]) && isHex(text[i + 3])
                   && isHex(text[i + 4]) && isHex(text[i + 5]) && text[i + 6] == '_') {
            // A literal _xHHHH_ would read back as an escape: escape its underscore.
            appendUnitEscape(out, '_');
        } else {
            out += char(c);
        }
    }
}

void failCellLimit(const WorkbookData &book, const QString &title, const QString &cell, bool formula, qsizetype length)
{
    const qsizetype limit = formula ? maxFormulaText : maxCellText;
    // The multi-argument arg() fills the places in one pass, so a sheet title that contains "%2"
    // is not itself substituted.
    throw Error(u"シート「%1」のセル %2 の新しい%3が %4 文字で、上限の %5 文字を超えるため書き込めません: %6"_s.arg(
            title, cell, formula ? u"数式"_s : u"文字列"_s, QString::number(length), QLocale::c().toString(limit),
            displayPath(book.package->path())));
}

void writeCellText(WorkbookData &book, SheetData &sheet, std::uint32_t index, const QString &text)
{
    const CellEntry &cell = sheet.cells[index];
    const CellValue current = cellValue(book, sheet, index);
    // Text becomes a formula only in a cell that holds one already. "=A1" written to a text cell
    // stays text, and so does a lone "=" in a formula cell.
    const bool asFormula = current.kind == CellKind::Formula && text.size() > 1 && text.startsWith(u'=');
    // The leading "=" does not count towards the formula limit: "=A1+1" has length 4.
    const qsizetype length = codePointLength(text) - (asFormula ? 1 : 0);
    // A text of exactly the limit passes. The check comes before any edit is recorded, so a
    // refused text leaves the sheet as it was.
    if (length > (asFormula ? maxFormulaText : maxCellText))
        failCellLimit(book, sheet.title, cellName(cell.row, cell.column), asFormula, length);

    // The tag comes from the stored XML even if the cell was written before, so repeated writes do
    // not build on each other.
    const StartTag tag = readStartTag(viewOf(sheet.xml, cell.element));
    const std::string prefix = prefixOf(tag.name);
    const std::string utf8 = text.toStdString();
    CellEdit edit;
    edit.hasValue = true;
    edit.value = {asFormula ? CellKind::Formula : CellKind::Text, text};
    std::string &element = edit.element;
    element = '<' + tag.name;
    if (asFormula) {
        // The new formula is written without a result, so the type and value metadata of the old
        // result must go with it.
        appendAttributes(element, tag, {"t", "vm"});
        element += '>';
        // The text inside a formula element carries no "=", hence substr(1).
        appendFormulaElement(element, prefix, viewOf(sheet.xml, cell.formula), std::string_view(utf8).substr(1));
    } else {
        // Metadata of formulas and rich values belongs to what the cell held before.
        appendAttributes(element, tag, {"t", "cm", "vm"});
        // The text is stored in the cell itself, which leaves the shared string table alone.
        // Without xml:space="preserve" a reader may drop blanks at either end.
        element += " t=\"inlineStr\"><" + prefix + "is><" + prefix + "t xml:space=\"preserve\">";
        appendEscapedCellText(element, utf8);
        element += "</" + prefix + "t></" + prefix + "is>";
    }
    element += "</" + tag.name + '>';

    FormulaElement before;
    if (cell.formula.end != 0)
        before = readFormula(book, sheet, cell);
    // Must precede detachFollowers, which recognises this cell as handled by its entry in edits.
    sheet.edits[index] = std::move(edit);
    if (asFormula)
        book.needsRecalculation = true;
    // A shared formula with text of its own is the one its followers take their formula from; a
    // follower has an empty element and nobody depends on it. Without detaching, the followers
    // would refer to a formula that is gone.
    if (before.type == "shared" && !before.text.empty())
        detachFollowers(book, sheet, before.sharedIndex, prefix);
}

void dropTextResults(WorkbookData &book, SheetData &sheet)
{
    for (std::uint32_t i = 0; i < sheet.cells.size(); ++i) {
        const CellEntry &cell = sheet.cells[i];
        if (cell.type != StoredType::FormulaString || !cell.hasValue || sheet.edits.count(i))
            continue;
        // The <v> element around the value: its start tag is the last '<' before the value, and
        // it ends with the first '>' after it unless the start tag closed it (<v/>).
        const std::string_view xml(sheet.xml.constData(), std::size_t(sheet.xml.size()));
        // Example: in <c t="str"><f>A1</f><v>ab</v></c> the value spans bytes 23 to 25, open is 20
        // and close is 29, so the pieces around them join to <c t="str"><f>A1</f></c>.
        const std::size_t open = xml.rfind('<', cell.value.begin - 1);
        // For <v/> the empty value lies just after the tag, so the two bytes before it are "/>"
        // and there is no end tag to look for.
        const bool selfClosing = cell.value.begin >= 2 && xml.substr(cell.value.begin - 2, 2) == "/>";
        const std::size_t close = selfClosing ? cell.value.end : xml.find('>', cell.value.end) + 1;
        CellEdit edit;
        edit.element = viewOf(sheet.xml, {cell.element.begin, std::uint32_t(open)});
        edit.element += viewOf(sheet.xml, {std::uint32_t(close), cell.element.end});
        // Read with saved results, the cell now has none; read with formulas, it still has its formula.
        edit.hasValue = book.mode == FormulaMode::CachedResults;
        sheet.edits[i] = std::move(edit);
        book.needsRecalculation = true;
    }
}

// Copies the unchanged bytes between edited cells and puts each edit in place of its cell's span.
// Without edits the result equals sheet.xml.
QByteArray editedSheet(const SheetData &sheet)
{
    std::vector<std::pair<Span, const std::string *>> pieces;
    pieces.reserve(sheet.edits.size());
    // Sums the new elements without subtracting the bytes they replace, so the reserved size is
    // always enough.
    qsizetype extra = 0;
    for (const auto &[index, edit] : sheet.edits) {
        pieces.emplace_back(sheet.cells[index].element, &edit.element);
        extra += qsizetype(edit.element.size());
    }
    // The copy loop only moves forward, so the spans must ascend by byte position; edits are keyed
    // by cell index instead.
    std::sort(pieces.begin(), pieces.end(), [](const auto &a, const auto &b) { return a.first.begin < b.first.begin; });
    QByteArray out;
    out.reserve(sheet.xml.size() + extra);
    std::uint32_t position = 0;
    for (const auto &[span, element] : pieces) {
        out.append(sheet.xml.constData() + position, span.begin - position);
        out.append(element->data(), qsizetype(element->size()));
        position = span.end;
    }
    out.append(sheet.xml.constData() + position, sheet.xml.size() - position);
    return out;
}

void requestRecalculation(WorkbookData &book)
{
    XmlPart &part = book.package->xml(book.workbookPart);
    pugi::xml_node root = part.doc.document_element();
    // A new element must use the root's namespace prefix: under x:workbook it has to be x:calcPr.
    const std::string prefix = prefixOf(root.name());
    // calcPr stands after these in a workbook part.
    static constexpr std::array<std::string_view, 9> before
            = {"fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews",
               "sheets",      "functionGroups", "externalReferences", "definedNames"};
    pugi::xml_node calcPr;
    pugi::xml_node after;
    // Leaves after at the last child that must precede calcPr. With sheets, definedNames and
    // extLst present, that is definedNames, and the new element lands before extLst.
    for (pugi::xml_node child : root.children()) {
        const std::string_view name = localName(child.name());
        if (name == "calcPr")
            calcPr = child;
        if (std::find(before.begin(), before.end(), name) != before.end())
            after = child;
    }
    if (!calcPr) {
        const std::string name = prefix + "calcPr";
        // With none of the preceding elements present, calcPr becomes the first child.
        calcPr = after ? root.insert_child_after(name.c_str(), after) : root.prepend_child(name.c_str());
    }
    // An existing attribute is reused, so a repeated call does not add a second one.
    pugi::xml_attribute full = calcPr.attribute("fullCalcOnLoad");
    if (!full)
        full = calcPr.append_attribute("fullCalcOnLoad");
    full.set_value("1");
    part.changed = true;
}

} // namespace verindo::xlsx
