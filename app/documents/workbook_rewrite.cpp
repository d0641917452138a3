#include "documents/document_rewrite.h"

#include "documents/ooxml/xlsx.h"

using namespace Qt::StringLiterals;

namespace verindo {

RewriteCount rewriteWorkbook(const QString &src, const QString &dst, const RewriteFinders &finders)
{
    // With formulas, so that a value written as a literal in a formula is found and the cell stays a formula.
    Workbook book(src, FormulaMode::Formulas);
    RewriteCount total;
    for (qsizetype index = 0; index < book.worksheetCount(); ++index) {
        Worksheet &sheet = book.worksheet(index);
        sheet.forEachValue([&](int row, int column, const CellValue &value) {
            if (!value.isRewritable())
                return;
            const TextEdits edits = finders.shown(value.text);
            if (edits.empty())
                return;
            sheet.setText(row, column, applyEdits(value.text, edits));
            total.shown += ReplacementCount(edits.size());
        });
    }
    if (!dst.isEmpty())
        book.save(dst);
    return total;
}

} // namespace verindo
