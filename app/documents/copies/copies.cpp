/*
 * Chooses a document's rewrite function from the path's suffix alone, without opening the file.
 */
#include "documents/copies/copies.h"

#include "documents/file_io.h"

namespace verindo {

DocumentRewrite documentRewriteFor(const QString &path)
{
    // The comparisons below are case-sensitive and include the dot, so "docx" or ".DOCX" would
    // match none.
    const QString suffix = pathSuffix(path);
    if (suffix == u".docx")
        return rewriteWordDocument;
    if (suffix == u".xlsx" || suffix == u".xls")
        return rewriteWorkbook;
    if (suffix == u".pptx")
        return rewritePresentation;
    return nullptr;
}

} // namespace verindo
