#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace verindo::xlsx {

// The formula text of a shared formula as it reads in a cell rowDelta rows below and
// columnDelta columns right of the cell that holds it: relative references (A1, A:A, 1:1) move,
// absolute parts ($A$1) stay, and a reference moved off the sheet becomes #REF!. Text in
// quotes, sheet names, structured references and function names are left alone. Empty stays empty.
std::string translateFormula(std::string_view formula, int rowDelta, int columnDelta);

// The 1-based column of letters such as "A" or "XFD" (any letter case); 0 when they are no column.
int columnFromLetters(std::string_view letters);

// Appends the letters of a 1-based column: 1 -> "A", 28 -> "AB".
void appendColumnLetters(std::string &out, int column);

// Parses a cell reference such as "B3" (no "$"); false when it is none or off the sheet.
bool parseCellReference(std::string_view text, int &row, int &column);

// The largest row and column a worksheet can have.
constexpr int maxSheetRow = 1048576;
constexpr int maxSheetColumn = 16384;

// What rewriting a formula may change; each callback rewrites its UTF-8 text in place and returns true when it
// changed it. An unset callback leaves its kind of text alone.
struct FormulaRewrite
{
    // The text of a string literal, quotes removed and doubled quotes undone.
    std::function<bool(std::string &text)> literal;
    // A sheet name before "!": a sheet of this workbook, or (external) one of a linked workbook.
    std::function<bool(std::string &name, bool external)> sheet;
    // A table column named in a structured reference (Table1[氏名]).
    std::function<bool(std::string &name)> column;
};

// The formula (its text without "=") with string literals, sheet names and column names rewritten: references,
// defined names, functions and numbers are never touched, and a renamed sheet is written in quotes only when its new name needs them. Returns
// false, leaving out alone, when nothing changed.
bool rewriteFormula(std::string_view formula, const FormulaRewrite &how, std::string &out);

} // namespace verindo::xlsx
