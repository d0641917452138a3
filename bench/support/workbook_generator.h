#pragma once

#include <QString>

namespace verindo::bench {

// Writes a workbook of one worksheet holding `cells` non-empty cells (rounded up to whole rows
// of ten): a header row, then rows of integers, Japanese names, company names, dates, amounts,
// prices, phone numbers, e-mail addresses, remarks and date-times, the texts in shared strings
// as spreadsheet programs store them. Deterministic: the same argument gives the same file.
// Returns false when the file cannot be written.
bool writeWorkbook(const QString &path, int cells);

} // namespace verindo::bench
