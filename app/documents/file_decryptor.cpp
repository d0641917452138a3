#include "documents/file_decryptor.h"

#include "documents/file_io.h"
#include "engine/engine.h"

namespace verindo {

namespace {

EditFinder restoringFinder(const file_decryptor::Reverse &reverse)
{
    return [&reverse](const QString &text) { return file_decryptor::findTokens(text, reverse); };
}

} // namespace

ReplacementCount decrypt_file(const QString &src, const QString &dst, const Mapping &mapping)
{
    refuseSameFile(src, dst);
    const file_decryptor::Reverse reverse = file_decryptor::reverse(mapping);
    const EditFinder find = restoringFinder(reverse);
    if (const DocumentRewrite rewrite = documentRewriteFor(src))
        return rewrite(src, dst, readOnlyFinders(find)).shown;
    // .txt, .csv and everything else, .pdf and no suffix included, is restored as text.
    return rewriteTextFile(src, dst, find, false);
}

namespace file_decryptor {

Reverse reverse(const Mapping &mapping)
{
    Reverse result;
    result.reserve(mapping.size());
    for (const auto &[value, token] : mapping)
        result.insert(token, value);
    return result;
}

const QRegularExpression &PAT()
{
    return PSEUDO_PAT();
}

TextEdits findTokens(const QString &text, const Reverse &reverse)
{
    TextEdits edits;
    if (reverse.isEmpty())
        return edits;
    // The token pattern spelled out: "≪仮", at least one character that is not "≫", then "≫". A scan by hand is
    // several times faster than the pattern, and unlike it still finds tokens in a text with a lone surrogate.
    const QChar close = PSEUDO_SUFFIX.front();
    for (qsizetype start = text.indexOf(PSEUDO_PREFIX); start >= 0;) {
        const qsizetype end = text.indexOf(close, start + PSEUDO_PREFIX.size());
        if (end < 0)
            break;
        if (end == start + PSEUDO_PREFIX.size()) {
            // "≪仮≫" is no token; a token may still begin after its "≪".
            start = text.indexOf(PSEUDO_PREFIX, start + 1);
            continue;
        }
        const QStringView token = QStringView(text).mid(start, end + 1 - start);
        const auto found = reverse.constFind(token.toString());
        if (found != reverse.cend() && *found != token)
            edits.push_back({start, token.size(), *found});
        start = text.indexOf(PSEUDO_PREFIX, end + 1);
    }
    return edits;
}

std::pair<QString, qsizetype> rep(const QString &text, const Reverse &reverse)
{
    const TextEdits edits = findTokens(text, reverse);
    return {applyEdits(text, edits), qsizetype(edits.size())};
}

} // namespace file_decryptor

} // namespace verindo
