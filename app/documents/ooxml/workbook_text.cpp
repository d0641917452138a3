/*
 * Flattens a workbook into one UTF-8 string and converts it to a QString at the end. Each
 * worksheet gives a title line and then its rows; stored cells can leave gaps between columns, so
 * the code tracks the current column and fills the gaps with tabs. A sheet's XML and cells are
 * released once its text is taken, so loaded sheets do not pile up.
 */
#include "documents/ooxml/workbook_text.h"

#include "documents/file_io.h"
#include "documents/ooxml/xlsx.h"
#include "documents/ooxml/xlsx_sheet.h"
#include "engine/error.h"

using namespace Qt::StringLiterals;

namespace verindo {

QString workbookText(const QString &path)
{
    constexpr std::size_t maxText = std::size_t(1) << 30;
    Workbook book(path, FormulaMode::CachedResults);
    std::string out;
    for (qsizetype s = 0; s < book.worksheetCount(); ++s) {
        const Worksheet &worksheet = book.worksheet(s);
        if (s > 0)
            out += '\n';
        out += "=== シート: ";
        out += worksheet.title().toStdString();
        out += " ===";
        xlsx::SheetData &sheet = worksheet.loaded();
        const int lastColumn = sheet.maxColumn;
        for (const xlsx::RowEntry &row : sheet.rows) {
            const std::size_t lineStart = out.size();
            out += '\n';
            int column = 1;
            for (std::uint32_t i = row.first; i < row.first + row.count; ++i) {
                const std::size_t fieldStart = out.size();
                // Tabs count from the last column that gave text: after a value in A, one in D
                // gets 4 - 1 = 3 tabs.
                out.append(std::size_t(sheet.cells[i].column - column), '\t');
                const std::size_t textStart = out.size();
                xlsx::appendCellValue(out, worksheet.book_, sheet, i);
                if (out.size() == textStart)
                    out.resize(fieldStart); // an empty text adds no field of its own
                else
                    column = sheet.cells[i].column;
            }
            if (out.size() == lineStart + 1 && column == 1) {
                out.resize(lineStart); // every text of the row is empty
                continue;
            }
            // Pads to the sheet's width: with the last text in column 3 of 5, two more tabs make
            // five fields.
            out.append(std::size_t(lastColumn - column), '\t');
            if (out.size() > maxText)
                throw Error(u"ブックのテキストが大きすぎます（1 GB を超えます）: %1"_s.arg(displayPath(path)));
        }
        // The sheet is done: its XML and cells need not wait for the others.
        QByteArray().swap(sheet.xml);
        // Swapping with an empty vector releases the memory; clear() would keep the capacity.
        std::vector<xlsx::CellEntry>().swap(sheet.cells);
        std::vector<xlsx::RowEntry>().swap(sheet.rows);
    }
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

} // namespace verindo
