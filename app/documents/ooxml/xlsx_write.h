#pragma once

// Writing cells of a worksheet without touching anything else in it: a written cell's <c>
// element is replaced in the raw XML, every other byte stays.

#include "documents/ooxml/xlsx_sheet.h"

namespace verindo::xlsx {

// The most a cell holds: code points of text, and of a formula after its "=".
constexpr qsizetype maxCellText = 32767;
constexpr qsizetype maxFormulaText = 8192;

// Throws Error naming the sheet, the cell (e.g. "B3") and the file: its new text or formula of `length` code
// points is past the cell's limit.
[[noreturn]] void failCellLimit(const WorkbookData &book, const QString &title, const QString &cell, bool formula,
                                qsizetype length);

// Records new text for the stored cell at index (see Worksheet::setText); throws Error naming
// the sheet, the cell and the file when the text is too long for a cell or a formula.
void writeCellText(WorkbookData &book, SheetData &sheet, std::uint32_t index, const QString &text);

// Removes the saved text results of the sheet's formulas (cells of type "str" that were not
// written) and asks for recalculation when there were any: once a cell has changed they may
// repeat its old text.
void dropTextResults(WorkbookData &book, SheetData &sheet);

// The worksheet's XML with every recorded cell written in.
QByteArray editedSheet(const SheetData &sheet);

// Marks the workbook part so that formulas are calculated anew when the file is opened.
void requestRecalculation(WorkbookData &book);

// Appends UTF-8 cell text escaped for a <t> element: &, < and > as references, and characters
// XML cannot carry (CR, other control characters, U+FFFE, U+FFFF) and a literal "_xHHHH_" in
// the workbook format's _xHHHH_ form, so that they read back unchanged.
void appendEscapedCellText(std::string &out, std::string_view text);

} // namespace verindo::xlsx
