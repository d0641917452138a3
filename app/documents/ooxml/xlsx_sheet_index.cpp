/*
 * Builds an index of a worksheet's cells in one forward scan of its XML, recording each cell's
 * position, type and byte offsets into `sheet.xml` instead of copying its text, so the offsets
 * hold only while that buffer stays as it is. loadSheet reads the part and runs a SheetIndexer,
 * which gathers cells and merged ranges in whatever order their elements come. The closing step
 * then needs a fixed order: cells are sorted and freed of duplicates, row entries are built from
 * them, and merged ranges are marked by binary search over both.
 */
#include "documents/ooxml/package.h"
#include "documents/ooxml/xlsx_formula.h"
#include "documents/ooxml/xlsx_sheet.h"
#include "documents/ooxml/xml_scanner.h"

#include <algorithm>
#include <charconv>
#include <limits>

using namespace Qt::StringLiterals;

namespace verindo::xlsx {

namespace {

// Bounds are inclusive, and parseRange puts them in order, so top <= bottom and left <= right.
struct MergedRange
{
    int top, left, bottom, right;
};

StoredType storedType(std::string_view t)
{
    if (t == "s")
        return StoredType::SharedString;
    if (t == "str")
        return StoredType::FormulaString;
    if (t == "inlineStr")
        return StoredType::InlineString;
    if (t == "b")
        return StoredType::Boolean;
    if (t == "e")
        return StoredType::Error;
    if (t == "d")
        return StoredType::IsoDate;
    // An empty or unknown type counts as a number.
    return StoredType::Number;
}

bool parseRowNumber(std::string_view text, int &row)
{
    // from_chars stops at the first character that is no digit, so "12x" parses as 12 and only the
    // end check rejects it. By then row has been overwritten; readRows gives up in that case and
    // never uses it.
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), row);
    return parsed.ec == std::errc() && parsed.ptr == text.data() + text.size() && row >= 1 && row <= maxSheetRow;
}

bool parseRange(std::string_view ref, MergedRange &range)
{
    // Without a colon both corners are the same cell. The corners may come in either order:
    // "C5:A2" gives the same range as "A2:C5".
    const std::size_t colon = ref.find(':');
    const std::string_view first = ref.substr(0, colon);
    const std::string_view last = colon == std::string_view::npos ? first : ref.substr(colon + 1);
    int r1, c1, r2, c2;
    if (!parseCellReference(first, r1, c1) || !parseCellReference(last, r2, c2))
        return false;
    range = {std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
    return true;
}

// Works for a single run(): the scanner moves forward only and views the buffer of `sheet.xml`,
// which must be filled before construction and left alone until run() returns.
class SheetIndexer
{
public:
    SheetIndexer(WorkbookData &book, SheetData &sheet)
        : book_(book), sheet_(sheet), scanner_(std::string_view(sheet.xml.constData(), std::size_t(sheet.xml.size())))
    {
    }

    void run()
    {
        if (scanner_.next() != XmlScanner::Token::StartElement || scanner_.localName() != "worksheet")
            book_.fail(u"部品 %1 はワークシートではありません"_s.arg(sheet_.part));
        // Each branch has to consume its element up to the end tag, so that the next token is
        // either a sibling's start tag or the end of the worksheet.
        while (scanner_.next() == XmlScanner::Token::StartElement) {
            if (scanner_.localName() == "sheetData")
                readRows();
            else if (scanner_.localName() == "mergeCells")
                readMerges();
            else
                scanner_.skipElement();
        }
        // Merged ranges are applied only now, when the cells are complete and in order.
        finish();
    }

private:
    [[noreturn]] void badPosition(std::string_view text)
    {
        book_.fail(u"シート「%1」のセル位置「%2」が正しくありません"_s.arg(
                sheet_.title, QString::fromUtf8(text.data(), qsizetype(text.size()))));
    }

    void readRows()
    {
        int row = 0;
        forEachSheetCell(
                scanner_,
                [&](std::string_view r) {
                    // A row without a number follows the one before it: after row 7 comes 8, and
                    // the first is 1. The min keeps the counter from passing maxSheetRow, where
                    // further unnumbered rows stay.
                    if (r.empty())
                        row = std::min(row, maxSheetRow - 1) + 1;
                    else if (!parseRowNumber(r, row))
                        badPosition(r);
                    return row;
                },
                [&](int cellRow, int &column) { column = readCell(cellRow, column); });
    }

    // Reads one <c>, whose start tag is current; returns its column.
    int readCell(int row, int previousColumn)
    {
        CellEntry cell;
        // The narrowing to 32 bits loses nothing, since loadSheet refuses parts whose offsets
        // would not fit.
        cell.element.begin = std::uint32_t(scanner_.tokenBegin());
        const std::string_view r = scanner_.attribute("r");
        if (r.empty()) {
            cell.row = row;
            // A cell without a reference sits right after the previous one in its row.
            cell.column = previousColumn + 1;
            if (cell.column > maxSheetColumn || row < 1)
                badPosition(r);
        } else {
            int cellRow, cellColumn;
            if (!parseCellReference(r, cellRow, cellColumn))
                badPosition(r);
            // An explicit reference wins over the number of the enclosing row: r="B3" inside row 5
            // is stored in row 3, and finish() sorts it into place.
            cell.row = cellRow;
            cell.column = cellColumn;
        }
        const std::string_view style = scanner_.attribute("s");
        // A style that does not start with a number leaves the entry's initial value.
        if (!style.empty())
            std::from_chars(style.data(), style.data() + style.size(), cell.style);
        // The type must be known before the children are read, as it decides which of them holds
        // the value.
        cell.type = storedType(scanner_.attribute("t"));
        while (scanner_.next() == XmlScanner::Token::StartElement) {
            const std::string_view name = scanner_.localName();
            if (name == "v" || name == "is") {
                // An inline string's <is> wins over a stray <v>, and the other way round for other types.
                const bool wanted = (name == "is") == (cell.type == StoredType::InlineString);
                const auto begin = std::uint32_t(scanner_.tokenEnd());
                const auto end = std::uint32_t(scanner_.skipElement());
                // The first value found is taken even if it is of the wrong kind, and one of the
                // right kind replaces it. With t="inlineStr", a <v> followed by an <is> ends up as
                // the <is>.
                if (wanted || !cell.hasValue) {
                    cell.value = {begin, end};
                    cell.hasValue = true;
                }
            } else if (name == "f") {
                // Unlike the value, which spans only the content, the formula's span takes in its
                // tags and so its attributes.
                const auto begin = std::uint32_t(scanner_.tokenBegin());
                scanner_.skipElement();
                cell.formula = {begin, std::uint32_t(scanner_.tokenEnd())};
            } else {
                scanner_.skipElement();
            }
        }
        cell.element.end = std::uint32_t(scanner_.tokenEnd());
        // Comparing with the last cell is enough: if each cell comes strictly after its neighbour,
        // the whole list is in order. An equal position clears the flag too, so that finish() also
        // removes duplicates.
        const std::vector<CellEntry> &cells = sheet_.cells;
        if (!cells.empty()
            && (cells.back().row > cell.row || (cells.back().row == cell.row && cells.back().column >= cell.column)))
            sorted_ = false;
        sheet_.cells.push_back(cell);
        return cell.column;
    }

    void readMerges()
    {
        while (scanner_.next() == XmlScanner::Token::StartElement) {
            MergedRange range;
            // Ranges that don't parse or hold a single cell are passed over without an error, as a
            // single cell has nothing to cover.
            if (scanner_.localName() == "mergeCell" && parseRange(scanner_.attribute("ref"), range)
                && (range.bottom > range.top || range.right > range.left))
                merges_.push_back(range);
            scanner_.skipElement();
        }
    }

    void finish()
    {
        std::vector<CellEntry> &cells = sheet_.cells;
        if (!sorted_) {
            const auto before = [](const CellEntry &a, const CellEntry &b) {
                return a.row < b.row || (a.row == b.row && a.column < b.column);
            };
            // The sort must be stable: cells at the same position keep their document order, and
            // the loop below relies on that to keep the last.
            std::stable_sort(cells.begin(), cells.end(), before);
            // A position stored twice keeps its last cell, as a reader that fills a grid would.
            std::vector<CellEntry> unique;
            unique.reserve(cells.size());
            for (const CellEntry &cell : cells) {
                if (!unique.empty() && unique.back().row == cell.row && unique.back().column == cell.column)
                    unique.back() = cell;
                else
                    unique.push_back(cell);
            }
            cells.swap(unique);
        }
        cells.shrink_to_fit();
        // Cells of one row are now adjacent, so each row becomes one slice of the list: A1, B1, A3
        // give row 1 with first 0 and count 2, and row 3 with first 2 and count 1. Rows without
        // cells get no entry.
        for (std::uint32_t i = 0; i < cells.size(); ++i) {
            if (sheet_.rows.empty() || sheet_.rows.back().row != cells[i].row)
                sheet_.rows.push_back({cells[i].row, i, 0});
            ++sheet_.rows.back().count;
            sheet_.maxRow = std::max(sheet_.maxRow, cells[i].row);
            sheet_.maxColumn = std::max(sheet_.maxColumn, cells[i].column);
        }
        sheet_.hasCells = !cells.empty() || !merges_.empty();
        for (const MergedRange &range : merges_) {
            // A merged range may reach past the last stored cell and then widens the sheet.
            sheet_.maxRow = std::max(sheet_.maxRow, range.bottom);
            sheet_.maxColumn = std::max(sheet_.maxColumn, range.right);
            cover(range);
        }
    }

    // Marks the stored cells of a merged range, except its first, as holding no value.
    void cover(const MergedRange &range)
    {
        const std::vector<RowEntry> &rows = sheet_.rows;
        // Finds the first stored row at or below the top, then the first stored cell at or right
        // of the left edge in each row, so the cost follows the stored cells and not the size of
        // the range.
        auto row = std::lower_bound(rows.begin(), rows.end(), range.top,
                                    [](const RowEntry &entry, int wanted) { return entry.row < wanted; });
        for (; row != rows.end() && row->row <= range.bottom; ++row) {
            const auto first = sheet_.cells.begin() + row->first;
            const auto last = first + row->count;
            auto cell = std::lower_bound(first, last, range.left,
                                         [](const CellEntry &entry, int wanted) { return entry.column < wanted; });
            for (; cell != last && cell->column <= range.right; ++cell) {
                // For B2:C3 this spares B2 and marks C2, B3 and C3, as far as they are stored.
                if (cell->row != range.top || cell->column != range.left)
                    cell->covered = true;
            }
        }
    }

    WorkbookData &book_;
    SheetData &sheet_;
    XmlScanner scanner_;
    std::vector<MergedRange> merges_;
    // Stays true while cells arrive in strictly ascending row and column order.
    bool sorted_ = true;
};

} // namespace

void loadSheet(WorkbookData &book, SheetData &sheet)
{
    if (sheet.loaded)
        return;
    sheet.cells.clear();
    sheet.rows.clear();
    sheet.xml = utf8Part(book.package->readPart(sheet.part), sheet.reencoded);
    // CellEntry keeps 32-bit offsets, so a larger part could not be addressed.
    if (quint64(sheet.xml.size()) >= std::numeric_limits<std::uint32_t>::max())
        book.fail(u"部品 %1 が大きすぎます"_s.arg(sheet.part));
    try {
        SheetIndexer(book, sheet).run();
    } catch (const XmlSyntaxError &error) {
        book.failXml(sheet.part, error);
    }
    // Set last, so that a sheet whose indexing throws stays unloaded and is read afresh on the
    // next call.
    sheet.loaded = true;
}

} // namespace verindo::xlsx
