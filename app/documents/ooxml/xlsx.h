#pragma once

#include "documents/ooxml/xlsx_cell.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace verindo {

struct PackageLimits;

namespace xlsx {
struct WorkbookData;
struct SheetData;
} // namespace xlsx

// The text the name-column analysis reads for a cell: empty for a value that counts as false
// (no value, empty text, 0, 0.0, -0.0, False, a zero duration), value.text otherwise.
QString candidateCellText(const CellValue &value);

// True when path names an old binary workbook (.xls, any letter case), which is not read.
bool isOldExcelPath(const QString &path);

// One worksheet of an open Workbook; it lives as long as the workbook. Its cells are read on
// first use, so any call may throw Error (naming the file) for a damaged worksheet part.
class Worksheet
{
public:
    ~Worksheet();
    Worksheet(const Worksheet &) = delete;
    Worksheet &operator=(const Worksheet &) = delete;

    // The title exactly as the workbook stores it.
    const QString &title() const;
    // The name of the package part that holds the sheet.
    const QString &partName() const;
    // The highest 1-based row among stored cells (formatting-only cells and merged ranges
    // included); 1 for a sheet without stored cells.
    int maxRow() const;
    // The highest 1-based column among stored cells, merged ranges included; 1 when none.
    int maxColumn() const;
    // False for a sheet without stored cells (then maxRow() and maxColumn() are 1).
    bool hasCells() const;

    // The value at a 1-based position: Empty without a stored cell there, for a merged range's
    // cells other than its first, and for positions outside the sheet.
    CellValue cell(int row, int column) const;
    // Calls visit for every stored cell with a value that is not Empty, row by row and left
    // to right. visit may call setText().
    void forEachValue(const std::function<void(int row, int column, const CellValue &value)> &visit) const;
    // The same for the stored cells whose position wanted accepts; the others are not read, so a
    // pass over a few rows or columns of a large sheet stays cheap.
    void forEachValue(const std::function<bool(int row, int column)> &wanted,
                      const std::function<void(int row, int column, const CellValue &value)> &visit) const;

    // Writes text into the stored cell at a 1-based position; nothing else in the sheet
    // changes. A formula cell (in FormulaMode::Formulas) keeps being a formula when text
    // begins with "=" and is longer than "="; every other cell becomes a text cell, even when
    // text begins with "=". The shared strings are never changed: the cell gets its own inline
    // text. Throws Error naming the sheet, the cell and the file when text is longer than
    // 32,767 code points (8,192 after "=" for a formula), or when no cell is stored there.
    void setText(int row, int column, const QString &text);

private:
    friend class Workbook;
    friend QString workbookText(const QString &path);
    Worksheet(xlsx::WorkbookData &book, std::unique_ptr<xlsx::SheetData> sheet);
    xlsx::SheetData &loaded() const;

    xlsx::WorkbookData &book_;
    std::unique_ptr<xlsx::SheetData> sheet_;
};

// A workbook (.xlsx, .xlsm, .xltx) read from a file, with its worksheets in workbook order
// (hidden ones included; chart sheets and other sheet kinds are left out).
class Workbook
{
public:
    // Opens the workbook at path. Throws Error naming the file for an .xls path (before
    // reading it), a missing or unreadable file, a file that is no workbook package, and a
    // damaged or oversized package.
    explicit Workbook(const QString &path, FormulaMode mode = FormulaMode::CachedResults);
    // The same with bounds on how far the package may inflate (tests lower them).
    Workbook(const QString &path, FormulaMode mode, const PackageLimits &limits);
    ~Workbook();
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    // The path the workbook was opened from.
    const QString &path() const;
    // The number of worksheets (0 for a workbook without worksheets).
    qsizetype worksheetCount() const;
    // The worksheet at a 0-based position in workbook order.
    Worksheet &worksheet(qsizetype index);
    const Worksheet &worksheet(qsizetype index) const;

    // The workbook's package and what its worksheets share, for rewriting its parts directly.
    xlsx::WorkbookData &data() { return *book_; }

    // Writes the workbook to path atomically: untouched parts byte for byte, a changed
    // worksheet with only its written cells changed. Once a cell was written, the saved text
    // results of formulas are dropped (they may repeat the cell's old text, a leak in a masked
    // copy); then, and when a formula was written, the workbook asks to be recalculated on
    // opening. Throws Error naming the file when it cannot be written.
    void save(const QString &path);

private:
    std::unique_ptr<xlsx::WorkbookData> book_;
    std::vector<std::unique_ptr<Worksheet>> sheets_;
};

} // namespace verindo
