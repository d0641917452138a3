#pragma once

// The workbook reader's inside: the shared strings, the number formats of the cell styles and
// the index of one worksheet's cells over its raw XML. Only the workbook classes use it.

#include "documents/ooxml/xlsx_cell.h"
#include "documents/ooxml/xlsx_values.h"
#include "documents/ooxml/xml_scanner.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace verindo {
class Package;
}

namespace verindo::xlsx {

// Byte range [begin, end) in a part's XML.
struct Span
{
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
};

// The bytes of a span.
inline std::string_view viewOf(const QByteArray &bytes, Span span)
{
    return std::string_view(bytes.constData() + span.begin, span.end - span.begin);
}

// The shared-string table: the raw XML and the inner range of every <si>.
struct SharedStrings
{
    QString part;
    QByteArray xml;
    std::vector<Span> items;
};

// How the cell type attribute says a value is stored.
enum class StoredType : std::uint8_t { Number, SharedString, FormulaString, InlineString, Boolean, Error, IsoDate };

// One stored cell (<c>) of a worksheet.
struct CellEntry
{
    std::int32_t row = 0;
    std::int32_t column = 0;
    Span element;           // the whole <c> element
    Span value;             // inner content of <v>, or of <is> for an inline string
    Span formula;           // the whole <f> element; empty when the cell has none
    std::uint32_t style = 0;
    StoredType type = StoredType::Number;
    bool hasValue = false;  // a <v> or <is> is present
    bool covered = false;   // inside a merged range but not its first cell
};

// The stored cells of one row: entries [first, first + count) of SheetData::cells.
struct RowEntry
{
    std::int32_t row = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// A cell written by setText(): its new XML and, for the written cell itself, its new value.
struct CellEdit
{
    std::string element;
    bool hasValue = false;
    CellValue value;
};

// One worksheet: where it lives and, once loaded, its cells in row-then-column order.
struct SheetData
{
    QString title;
    QString part;
    bool loaded = false;
    bool reencoded = false; // the part was UTF-16 or Latin-1 and is held as UTF-8
    QByteArray xml;
    std::vector<CellEntry> cells;
    std::vector<RowEntry> rows;
    int maxRow = 1;
    int maxColumn = 1;
    bool hasCells = false;
    std::map<std::uint32_t, CellEdit> edits; // by index into cells
    bool sharedIndexBuilt = false;
    QHash<QByteArray, std::uint32_t> sharedMasters;                 // si -> the cell that holds the formula
    QHash<QByteArray, std::vector<std::uint32_t>> sharedFollowers; // si -> the cells that borrow it

    // The index of the stored cell at (row, column), or -1.
    qint64 find(int row, int column) const;
};

// Everything of an open workbook that its worksheets share.
struct WorkbookData
{
    std::unique_ptr<Package> package;
    QString workbookPart;
    FormulaMode mode = FormulaMode::CachedResults;
    DateSystem dateSystem = DateSystem::Windows1900;
    SharedStrings sharedStrings;
    std::vector<NumberFormatKind> styleKinds; // by cell style index
    bool needsRecalculation = false;

    ~WorkbookData();
    // Throws Error: "<the workbook> cannot be read (reason): <path>".
    [[noreturn]] void fail(const QString &reason) const;
    // Throws Error for an XML fault in a part.
    [[noreturn]] void failXml(const QString &part, const XmlSyntaxError &error, std::size_t base = 0) const;
    NumberFormatKind styleKind(std::uint32_t style) const;
};

// The parsed <f> element of a cell: its attributes and its text.
struct FormulaElement
{
    std::string type;        // "", "shared", "array" or "dataTable"
    std::string sharedIndex; // si of a shared formula
    bool hasRef = false;
    std::string text;
};

// Reads the <f> element of a stored cell that has one.
FormulaElement readFormula(WorkbookData &book, const SheetData &sheet, const CellEntry &cell);

// Indexes the sheet's shared formulas (once): which cell holds each and which cells borrow it.
void indexSharedFormulas(WorkbookData &book, SheetData &sheet);

// The formula text of a shared formula's follower (a cell whose <f> names only si), moved from
// the cell that holds the text; false when no cell of the sheet holds it.
bool sharedFormulaText(WorkbookData &book, SheetData &sheet, const CellEntry &cell, const std::string &si,
                       std::string &text);

// Reads the shared strings, the styles and the date system of the workbook part.
void loadWorkbookParts(WorkbookData &book);

// Indexes the cells and merged ranges of a worksheet part (once).
void loadSheet(WorkbookData &book, SheetData &sheet);

// Appends the cell value text of a stored cell as UTF-8 and returns its kind.
CellKind appendCellValue(std::string &out, WorkbookData &book, SheetData &sheet, std::uint32_t index);

// The value of a stored cell, edits included.
CellValue cellValue(WorkbookData &book, SheetData &sheet, std::uint32_t index);

// A part's bytes as UTF-8 (see xmlAsUtf8()); a UTF-16 or Latin-1 part (rare, but allowed) is converted, its
// declaration made to say so, and reencoded set.
QByteArray utf8Part(QByteArray bytes, bool &reencoded);

// Calls text for every text element (<t>) that holds a string item's text (plain, or in its runs) and phonetic
// (when set) for every phonetic run (<rPh>), each with its start tag current; each must skip its element. raw is
// the item's inner XML. Throws XmlSyntaxError.
void forEachStringText(std::string_view raw, const std::function<void(XmlScanner &)> &text,
                       const std::function<void(XmlScanner &)> &phonetic = {});

// The shared string index a cell's raw <v> content names, blanks around it allowed; std::size_t(-1) when it
// names none. base is raw's offset for error positions. Throws XmlSyntaxError.
std::size_t sharedStringIndex(std::string_view raw, std::size_t base);

// Walks the rows of <sheetData>, whose start tag is current, to its end tag: rowNumber(r) gives each <row>'s
// number from its r attribute (empty when absent), and cell(row, column) is called for every <c> with its start
// tag current; it must read through its end tag and set column (the previous cell's, 0 first in a row).
template<typename RowNumber, typename Cell>
void forEachSheetCell(XmlScanner &scanner, const RowNumber &rowNumber, const Cell &cell)
{
    while (scanner.next() == XmlScanner::Token::StartElement) {
        if (scanner.localName() != "row") {
            scanner.skipElement();
            continue;
        }
        const int row = rowNumber(scanner.attribute("r"));
        int column = 0;
        while (scanner.next() == XmlScanner::Token::StartElement) {
            if (scanner.localName() == "c")
                cell(row, column);
            else
                scanner.skipElement();
        }
    }
}

// Undoes the workbook format's _xHHHH_ escapes (control characters and the like) in out[from..].
void unescapeUnits(std::string &out, std::size_t from = 0);

// "B3" for row 3, column 2.
QString cellName(int row, int column);

} // namespace verindo::xlsx
