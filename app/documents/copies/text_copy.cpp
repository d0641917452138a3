// Text copies: a whole file is one text unit.
#include "documents/copies/copies.h"

#include "documents/file_io.h"
#include "documents/text_codec.h"

namespace verindo {

ReplacementCount rewriteTextFile(const QString &src, const QString &dst, const EditFinder &find, bool byteOrderMark)
{
    const QByteArray bytes = readFileBytes(src);
    std::optional<QString> decoded = decodeFirst(bytes, copyEncodings());
    if (!decoded) {
        decoded = normalizeLineEnds(decodeUtf8Lenient(bytes));
        // The copy's own byte-order mark is the only one it gets.
        if (decoded->startsWith(QChar(0xFEFF)))
            decoded->remove(0, 1);
    }
    const TextEdits edits = find(*decoded);
    QString text = applyEdits(*decoded, edits);
    text = withCrLf(text);
    QByteArray out = byteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    out += text.toUtf8();
    writeFileAtomically(dst, out);
    return ReplacementCount(edits.size());
}

} // namespace verindo
