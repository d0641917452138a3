#pragma once

#include <QString>

namespace verindo::bench {

// Writes a workbook of one worksheet holding `cells` non-empty cells (rounded up to whole rows
// of ten): a header row, then rows of integers, Japanese names, company names, dates, amounts,
// prices, phone numbers, e-mail addresses, remarks and date-times, the texts in shared strings
// as spreadsheet programs store them. Dense, the remarks are notes to a contact person with a phone number, so
// that most rows hold five values to mask. Deterministic: the same arguments give the same file. Returns false
// when the file cannot be written.
bool writeWorkbook(const QString &path, int cells, bool dense = false);

} // namespace verindo::bench
