#pragma once

#include <QString>

namespace verindo {

// The extracted text of the workbook at path: for every worksheet in workbook order the line
// "=== シート: <title> ===", then one line per row from row 1 to the last stored row, with
// the cell value texts of columns A to the sheet's last stored column joined by tabs; rows
// whose texts are all empty are left out. Formula cells give their saved results. Lines are
// joined by LF. Throws Error (naming the file) for an .xls path, a file that is missing or is
// no workbook, a damaged workbook, and a text beyond 1 GiB.
QString workbookText(const QString &path);

} // namespace verindo
