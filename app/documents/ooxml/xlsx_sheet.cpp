/*
 * Turns the stored cells of a worksheet into the text a reader sees, working on byte ranges in the
 * sheet's raw XML. loadWorkbookParts() has to run first: it fills the shared strings, the style
 * kinds and the date system that appendCellValue() looks up. cellValue() puts pending edits in
 * front of that stored value. In formula mode, a cell that borrows a shared formula gets its text
 * through an index built on first use from the sheet's cells, so these must be loaded by then.
 */
#include "documents/ooxml/xlsx_sheet.h"

#include "documents/ooxml/package.h"
#include "documents/ooxml/xlsx_formula.h"
#include "documents/ooxml/xml_scanner.h"

#include <algorithm>
#include <charconv>

using namespace Qt::StringLiterals;

namespace verindo::xlsx {

namespace {

// Value of a hexadecimal digit in either case, or -1. Setting bit 0x20 turns A to F into a to f;
// decimal digits are handled before that.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Reads "_xHHHH_" at s[i]; -1 when there is none.
int escapedUnit(const std::string &s, std::size_t i)
{
    // An escape is 7 bytes long, and the length test comes first so that s[i + 6] stays inside the
    // string. For _x000D_ the result is 13.
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_')
        return -1;
    int unit = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const int digit = hexValue(s[k]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// Appends the characters of a string item (<si> or <is> content): plain text, or the text of
// its runs; phonetic runs (<rPh>) and properties are no part of it.
void appendStringItem(std::string &out, std::string_view raw, std::size_t base)
{
    const std::size_t start = out.size();
    // The common shape <t>text</t> or <t xml:space="preserve">text</t> needs no scanner.
    if (raw.substr(0, 3) == "<t>" || raw.substr(0, 3) == "<t ") {
        const std::size_t open = raw.find('>');
        const std::size_t close = raw.find('<', open);
        // The first < after the start tag must open the final end tag, so an item with runs,
        // phonetic text, a comment or CDATA goes to the scanner instead. The / test rules out a
        // self-closing element.
        if (open != std::string_view::npos && raw[open - 1] != '/' && close == raw.size() - 4
            && raw.substr(close) == "</t>") {
            decodeXmlContent(out, raw.substr(open + 1, close - open - 1), base + open + 1);
            unescapeUnits(out, start);
            return;
        }
    }
    forEachStringText(raw, [&](XmlScanner &scanner) {
        const std::size_t innerBegin = scanner.tokenEnd();
        const std::size_t innerEnd = scanner.skipElement();
        decodeXmlContent(out, raw.substr(innerBegin, innerEnd - innerBegin), base + innerBegin);
    });
    // Done once over the joined runs, so an escape whose characters are split between two runs is
    // still found. Text that out held before start is left alone.
    unescapeUnits(out, start);
}

bool isTrue(std::string_view name)
{
    return name == "1" || name == "true";
}

void loadSharedStrings(WorkbookData &book, const QString &part)
{
    bool reencoded = false;
    SharedStrings &strings = book.sharedStrings;
    strings.part = part;
    strings.xml = utf8Part(book.package->readPart(part), reencoded);
    const std::string_view xml(strings.xml.constData(), std::size_t(strings.xml.size()));
    try {
        XmlScanner scanner(xml);
        scanner.next();
        while (scanner.next() == XmlScanner::Token::StartElement) {
            if (scanner.localName() == "si") {
                // Must be read before skipElement() moves the scanner on. Cells name an item by
                // its position, so an empty si is pushed as well.
                const auto begin = std::uint32_t(scanner.tokenEnd());
                strings.items.push_back({begin, std::uint32_t(scanner.skipElement())});
            } else {
                scanner.skipElement();
            }
        }
    } catch (const XmlSyntaxError &error) {
        book.failXml(part, error);
    }
}

void loadStyles(WorkbookData &book, const QString &part)
{
    const XmlPart &styles = book.package->xml(part);
    const pugi::xml_node root = styles.doc.document_element();
    const auto child = [](pugi::xml_node node, std::string_view name) {
        for (pugi::xml_node c : node.children()) {
            if (localName(c.name()) == name)
                return c;
        }
        return pugi::xml_node();
    };
    // Custom formats are gathered first because an xf names its format by id alone; an id found
    // here wins over the built-in one. The xf order is kept, since a cell's style number is the
    // index into styleKinds.
    QHash<int, NumberFormatKind> custom;
    for (pugi::xml_node format : child(root, "numFmts").children())
        custom.insert(format.attribute("numFmtId").as_int(-1), numberFormatKind(format.attribute("formatCode").value()));
    for (pugi::xml_node xf : child(root, "cellXfs").children()) {
        const int id = xf.attribute("numFmtId").as_int(0);
        book.styleKinds.push_back(custom.value(id, builtinNumberFormatKind(id)));
    }
}

// The text without XML white space at its ends.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

CellKind appendNumber(std::string &out, std::string_view stored, NumberFormatKind format, DateSystem system)
{
    std::string_view text = trimmed(stored);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return CellKind::Empty;
    const bool isFloat = text.find_first_of(".eE") != std::string_view::npos;
    double number = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), number);
    const bool numeric = parsed.ec != std::errc::invalid_argument && parsed.ptr == text.data() + text.size();
    // from_chars also reads words such as inf and nan. They contain no point, e or E, so they
    // count as non-float here and the digit test turns them down.
    if (!numeric || (!isFloat && text.find_first_not_of("-0123456789") != std::string_view::npos)) {
        out += stored; // not a number after all: shown as stored
        return CellKind::Text;
    }
    switch (format) {
    case NumberFormatKind::DateTime:
        appendSerialDate(out, number, system);
        return CellKind::DateTime;
    case NumberFormatKind::Duration:
        appendDuration(out, number);
        return CellKind::Duration;
    case NumberFormatKind::Plain:
        break;
    }
    if (!isFloat) {
        // Passes on the digits and not the double, which holds whole numbers exactly only up to
        // 2^53.
        appendInteger(out, text);
        return CellKind::Integer;
    }
    appendFloat(out, number);
    return CellKind::Float;
}

} // namespace

// Reads from out and builds the result apart, so a decoded character is not taken for the start of
// another escape: _x005F_x000D_ becomes an underscore followed by x000D_, which stays the literal
// text _x000D_.
void unescapeUnits(std::string &out, std::size_t from)
{
    const std::size_t first = out.find("_x", from);
    if (first == std::string::npos)
        return;
    std::string result(out, from, first - from);
    std::size_t i = first;
    while (i < out.size()) {
        const int unit = escapedUnit(out, i);
        if (unit < 0) {
            result += out[i++];
            continue;
        }
        i += 7;
        char32_t c = char32_t(unit);
        // Escapes hold UTF-16 units, so a character past U+FFFF takes two: _xD83D__xDE00_ gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const int low = escapedUnit(out, i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
                i += 7;
            } else {
                // A high half without its low half has no UTF-8 form. i stays before whatever
                // follows, which is then read on its own.
                c = 0xFFFD;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(result, c);
    }
    out.resize(from);
    out += result;
}

// Tells an item's text by depth: t counts directly under the item or directly inside a run r. Runs
// are entered, while other elements, such as run properties, are skipped whole, so a t inside a
// phonetic run is not reported as text.
void forEachStringText(std::string_view raw, const std::function<void(XmlScanner &)> &text,
                       const std::function<void(XmlScanner &)> &phonetic)
{
    XmlScanner scanner(raw, true);
    bool inRun = false;
    for (;;) {
        const XmlScanner::Token token = scanner.next();
        if (token == XmlScanner::Token::End)
            break;
        if (token == XmlScanner::Token::EndElement) {
            if (scanner.depth() == 0)
                inRun = false;
            continue;
        }
        const std::string_view name = scanner.localName();
        if (scanner.depth() == 1 && name == "r") {
            inRun = true;
        } else if (name == "t" && (scanner.depth() == 1 || (inRun && scanner.depth() == 2))) {
            text(scanner);
        } else if (scanner.depth() == 1 && name == "rPh" && phonetic) {
            phonetic(scanner);
        } else {
            scanner.skipElement();
            if (scanner.depth() == 0)
                inRun = false;
        }
    }
}

// Empty, signed, fractional or overflowing text names no index. from_chars must use up the whole
// text, so 3 is accepted but 3.0 and +3 are not.
std::size_t sharedStringIndex(std::string_view raw, std::size_t base)
{
    std::string decoded;
    decodeXmlContent(decoded, raw, base);
    const std::string_view text = trimmed(decoded);
    std::size_t index = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), index);
    if (text.empty() || parsed.ec != std::errc() || parsed.ptr != text.data() + text.size())
        return std::size_t(-1);
    return index;
}

// The cell must have a formula span. The span starts at the f tag itself, so the first next()
// makes its attributes readable, before skipElement() moves on. Empty text with type shared marks
// a follower.
FormulaElement readFormula(WorkbookData &book, const SheetData &sheet, const CellEntry &cell)
{
    FormulaElement formula;
    const std::string_view raw = viewOf(sheet.xml, cell.formula);
    try {
        XmlScanner scanner(raw, true);
        scanner.next();
        decodeXmlAttribute(formula.type, scanner.attribute("t"));
        decodeXmlAttribute(formula.sharedIndex, scanner.attribute("si"));
        formula.hasRef = !scanner.attribute("ref").empty();
        const std::size_t innerBegin = scanner.tokenEnd();
        const std::size_t innerEnd = scanner.skipElement();
        decodeXmlContent(formula.text, raw.substr(innerBegin, innerEnd - innerBegin), cell.formula.begin + innerBegin);
    } catch (const XmlSyntaxError &error) {
        book.failXml(sheet.part, error, cell.formula.begin);
    }
    return formula;
}

// A shared formula's cell with text is a master, one without is a follower. The sheet's cells must
// be loaded before the first call, because the flag is set even for an empty list. If two cells
// hold text for the same si, the later one replaces the earlier.
void indexSharedFormulas(WorkbookData &book, SheetData &sheet)
{
    if (sheet.sharedIndexBuilt)
        return;
    sheet.sharedIndexBuilt = true;
    for (std::uint32_t i = 0; i < sheet.cells.size(); ++i) {
        if (sheet.cells[i].formula.end == 0)
            continue;
        const FormulaElement f = readFormula(book, sheet, sheet.cells[i]);
        if (f.type != "shared")
            continue;
        const QByteArray si = QByteArray::fromStdString(f.sharedIndex);
        if (f.text.empty())
            sheet.sharedFollowers[si].push_back(i);
        else
            sheet.sharedMasters.insert(si, i);
    }
}

bool sharedFormulaText(WorkbookData &book, SheetData &sheet, const CellEntry &cell, const std::string &si,
                       std::string &text)
{
    indexSharedFormulas(book, sheet);
    const auto master = sheet.sharedMasters.constFind(QByteArray::fromStdString(si));
    if (master == sheet.sharedMasters.constEnd())
        return false;
    const CellEntry &origin = sheet.cells[*master];
    // The shift is the follower's position minus the master's: a follower in B5 of a formula held
    // in B2 moves it by 3 rows and 0 columns.
    text = translateFormula(readFormula(book, sheet, origin).text, cell.row - origin.row, cell.column - origin.column);
    return true;
}

QByteArray utf8Part(QByteArray bytes, bool &reencoded)
{
    // Moving a QByteArray keeps its buffer, so a different address afterwards means that
    // xmlAsUtf8() returned new bytes. The address must be noted before the move.
    const char *const original = bytes.constData();
    QByteArray utf8 = xmlAsUtf8(std::move(bytes));
    reencoded = utf8.constData() != original;
    return utf8;
}

// Two binary searches, for the row and then among its cells. They rely on rows sorted by number
// and cells sorted by column within a row. The result is also the key used in edits.
qint64 SheetData::find(int row, int column) const
{
    const auto r = std::lower_bound(rows.begin(), rows.end(), row,
                                    [](const RowEntry &entry, int wanted) { return entry.row < wanted; });
    if (r == rows.end() || r->row != row)
        return -1;
    const auto first = cells.begin() + r->first;
    const auto last = first + r->count;
    const auto c = std::lower_bound(first, last, column,
                                    [](const CellEntry &entry, int wanted) { return entry.column < wanted; });
    return c != last && c->column == column ? c - cells.begin() : -1;
}

// Defined here because the unique_ptr needs the full Package type to delete it, and the header
// only declares that class.
WorkbookData::~WorkbookData() = default;

void WorkbookData::fail(const QString &reason) const
{
    package->fail(reason);
}

void WorkbookData::failXml(const QString &part, const XmlSyntaxError &error, std::size_t base) const
{
    package->failXml(part, base + error.offset, error.status);
}

NumberFormatKind WorkbookData::styleKind(std::uint32_t style) const
{
    // With no styles part the table is empty, so numbers are then read as plain.
    return style < styleKinds.size() ? styleKinds[style] : NumberFormatKind::Plain;
}

// Both parts are optional. Without shared strings the item list stays empty, and a cell that names
// an item fails later in appendCellValue().
void loadWorkbookParts(WorkbookData &book)
{
    const pugi::xml_node root = book.package->xml(book.workbookPart).doc.document_element();
    for (pugi::xml_node node : root.children()) {
        if (localName(node.name()) == "workbookPr") {
            book.dateSystem = isTrue(node.attribute("date1904").value()) ? DateSystem::Mac1904 : DateSystem::Windows1900;
            break;
        }
    }
    const QStringList strings = book.package->relatedParts(book.workbookPart, u"sharedStrings"_s);
    if (!strings.isEmpty() && book.package->contains(strings.first()))
        loadSharedStrings(book, strings.first());
    const QStringList styles = book.package->relatedParts(book.workbookPart, u"styles"_s);
    if (!styles.isEmpty() && book.package->contains(styles.first()))
        loadStyles(book, styles.first());
}

CellKind appendCellValue(std::string &out, WorkbookData &book, SheetData &sheet, std::uint32_t index)
{
    const CellEntry &cell = sheet.cells[index];
    if (cell.covered)
        return CellKind::Empty;
    if (book.mode == FormulaMode::Formulas && cell.formula.end != 0) {
        const FormulaElement f = readFormula(book, sheet, cell);
        std::string text = f.text;
        if (f.type == "shared" && text.empty())
            sharedFormulaText(book, sheet, cell, f.sharedIndex, text);
        // An array or data table formula is reported even without text, as a bare equals sign.
        // Other formulas without text, such as a follower whose master is not found, fall through
        // to the saved result.
        if (!text.empty() || f.type == "array" || f.type == "dataTable") {
            out += '=';
            out += text;
            return f.type == "array" || f.type == "dataTable" ? CellKind::ArrayFormula : CellKind::Formula;
        }
    }
    if (!cell.hasValue)
        return CellKind::Empty;
    const std::string_view raw = viewOf(sheet.xml, cell.value);
    const auto decoded = [&] {
        std::string text;
        decodeXmlContent(text, raw, cell.value.begin);
        return text;
    };
    try {
        switch (cell.type) {
        case StoredType::SharedString: {
            const std::size_t item = sharedStringIndex(raw, cell.value.begin);
            // The -1 of a malformed index becomes the largest std::size_t, so this one test covers
            // it as well as an index past the end.
            if (item >= book.sharedStrings.items.size())
                book.fail(u"シート「%1」のセル %2 が存在しない共有文字列を指しています"_s.arg(
                        sheet.title, cellName(cell.row, cell.column)));
            const Span span = book.sharedStrings.items[item];
            // A fault here lies in the shared strings, so it is caught before the outer handler
            // can report it against the worksheet.
            try {
                appendStringItem(out, viewOf(book.sharedStrings.xml, span), span.begin);
            } catch (const XmlSyntaxError &error) {
                book.failXml(book.sharedStrings.part, error);
            }
            return CellKind::Text;
        }
        case StoredType::InlineString:
            appendStringItem(out, raw, cell.value.begin);
            return CellKind::Text;
        case StoredType::FormulaString: {
            const std::size_t start = out.size();
            decodeXmlContent(out, raw, cell.value.begin);
            unescapeUnits(out, start);
            return CellKind::Text;
        }
        case StoredType::Boolean: {
            const std::string text = decoded();
            std::string number;
            if (text == "true" || text == "false") {
                out += text == "true" ? "True" : "False";
            } else if (appendInteger(number, text)) {
                // An integer other than 0 counts as True; text that is neither a word nor an
                // integer is kept as Text.
                out += number == "0" ? "False" : "True";
            } else {
                out += text;
                return CellKind::Text;
            }
            return CellKind::Boolean;
        }
        case StoredType::Error:
            out += decoded();
            return CellKind::ErrorCode;
        case StoredType::IsoDate: {
            const std::string text = decoded();
            if (appendIsoDate(out, text))
                return CellKind::DateTime;
            out += text;
            return CellKind::Text;
        }
        case StoredType::Number:
            // Without & or < there is nothing to decode, so the raw bytes are used without a copy.
            if (raw.find_first_of("&<") == std::string_view::npos)
                return appendNumber(out, raw, book.styleKind(cell.style), book.dateSystem);
            return appendNumber(out, decoded(), book.styleKind(cell.style), book.dateSystem);
        }
    } catch (const XmlSyntaxError &error) {
        book.failXml(sheet.part, error);
    }
    return CellKind::Empty;
}

CellValue cellValue(WorkbookData &book, SheetData &sheet, std::uint32_t index)
{
    // An edit without a value changes the cell's XML alone, so the stored value still applies. An
    // edit's value also comes before the covered test in appendCellValue().
    const auto edit = sheet.edits.find(index);
    if (edit != sheet.edits.end() && edit->second.hasValue)
        return edit->second.value;
    std::string text;
    CellValue value;
    value.kind = appendCellValue(text, book, sheet, index);
    value.text = QString::fromStdString(text);
    return value;
}

QString cellName(int row, int column)
{
    std::string name;
    appendColumnLetters(name, column);
    return QString::fromStdString(name) + QString::number(row);
}

} // namespace verindo::xlsx
