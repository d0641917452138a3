#pragma once

// What a workbook cell holds, as the reader gives it and its inside computes it.

#include <QString>

namespace verindo {

// How the formula cells of a workbook read.
enum class FormulaMode {
    CachedResults, // the result saved with the formula; no value when the file saved none
    Formulas,      // the formula text, beginning with "="
};

// The kind of value a workbook cell holds.
enum class CellKind {
    Empty,        // no stored cell, formatting only, a merged range's other cells, no saved result
    Text,         // shared, inline or rich text, or the text result of a formula
    Integer,      // a number stored without point or exponent
    Float,        // a number stored with a point or an exponent
    DateTime,     // a number under a date or time format, or an ISO 8601 date cell
    Duration,     // a number under an elapsed-time format
    Boolean,      // true or false
    ErrorCode,    // an error value such as #N/A
    Formula,      // (FormulaMode::Formulas) an ordinary formula, shared ones included
    ArrayFormula, // (FormulaMode::Formulas) an array or data-table formula
};

// One cell's value: its kind and its cell value text ("" when Empty; "42", "3.0", "1e-05",
// "2024-01-05 00:00:00", "12:30:00", "1 day, 2:03:04", "True", "#N/A", "=SUM(A1:A3)").
struct CellValue
{
    CellKind kind = CellKind::Empty;
    QString text;

    // True for the values a masked or restored copy rewrites: text and ordinary formulas.
    bool isRewritable() const { return kind == CellKind::Text || kind == CellKind::Formula; }
};

} // namespace verindo
