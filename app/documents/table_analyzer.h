#pragma once

#include <QString>
#include <QStringList>

// Person-name candidates from the tables of workbooks, Word documents and presentations: a
// column (or row) whose first cell names a person-name field and whose other cells mostly look
// like names proposes its cells that may be names. The rules live in engine/name_column_rules.h;
// this reads the tables.

namespace verindo {

// Name candidates from the tables of the document at path, chosen by the text after the last
// "." of the lower-cased path (xlsx and xls, docx, pptx): distinct stripped cell texts of every
// headed column or row whose hit rate reaches threshold, except placeholders and texts without
// a letter, in code-point order. Never throws: any other extension and every failure (missing,
// damaged or .xls file) give the empty list.
QStringList analyze_file(const QString &path, double threshold = 0.6);

// The same for a workbook: each worksheet is a table; cells holding 0, 0.0, false or a zero
// duration read as empty. Throws Error when the workbook cannot be read.
QStringList analyze_excel(const QString &path, double threshold = 0.6);

// The same for the body tables of a Word document (nested tables are not examined). Throws
// Error when the document cannot be read or a row lacks a cell that a pass reads.
QStringList analyze_docx(const QString &path, double threshold = 0.6);

// The same for the tables of a presentation's top-level shapes (tables in groups are not
// examined). Throws Error when it cannot be read or a row lacks a cell that a pass reads.
QStringList analyze_pptx(const QString &path, double threshold = 0.6);

} // namespace verindo
