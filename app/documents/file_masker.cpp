#include "documents/file_masker.h"

#include "documents/file_io.h"
#include "documents/readers.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/text_rules.h"
#include "engine/value_replacer.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

// The mapping's matcher, built once per file: values longest first (in code points), ties in mapping order.
EditFinder maskingFinder(const Mapping &mapping)
{
    std::vector<std::pair<qsizetype, Mapping::Pair>> byLength;
    byLength.reserve(size_t(mapping.size()));
    for (const Mapping::Pair &pair : mapping)
        byLength.emplace_back(codePointLength(pair.first), pair);
    std::stable_sort(byLength.begin(), byLength.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<std::pair<QString, QString>> ordered;
    ordered.reserve(byLength.size());
    for (auto &entry : byLength)
        ordered.push_back(std::move(entry.second));

    const ValueReplacer replacer(ordered);
    return [replacer](const QString &text) {
        TextEdits edits;
        for (ValueReplacer::Match &match : replacer.matches(text))
            edits.push_back({match.start, match.length, std::move(match.replacement)});
        return edits;
    };
}

using DocumentRewrite = RewriteCount (*)(const QString &, const QString &, const RewriteFinders &);

// A masked copy through one of the document rewrites. When unshownTexts is given, every text of the places the
// preview never shows is added to it as the copy holds it, so that nothing needs to read the copy again.
RewriteCount maskPackage(DocumentRewrite rewrite, const QString &src, const QString &dst, const Mapping &mapping,
                         QStringList *unshownTexts = nullptr)
{
    const EditFinder find = maskingFinder(mapping);
    if (!unshownTexts)
        return rewrite(src, dst, {find, find, true});
    const EditFinder unshown = [&find, unshownTexts](const QString &text) {
        TextEdits edits = find(text);
        unshownTexts->append(applyEdits(text, edits));
        return edits;
    };
    return rewrite(src, dst, {find, unshown, true});
}

// The masked copy and both of its counts; the text path has nothing that the preview does not show.
RewriteCount maskDocument(const QString &src, const QString &dst, const Mapping &mapping,
                          QStringList *unshownTexts = nullptr)
{
    refuseSameFile(src, dst);
    const QString suffix = pathSuffix(src);
    if (suffix == u".csv")
        return {file_masker::txt(src, dst, mapping), 0};
    if (suffix == u".docx")
        return maskPackage(rewriteWordDocument, src, dst, mapping, unshownTexts);
    if (suffix == u".xlsx" || suffix == u".xls")
        return maskPackage(rewriteWorkbook, src, dst, mapping, unshownTexts);
    if (suffix == u".pptx")
        return maskPackage(rewritePresentation, src, dst, mapping, unshownTexts);
    throw Error(u"この形式では元の形式保存に対応していません: "_s + suffix);
}

// The values that the value patterns and the person and company rules find in texts, distinct, in order of first
// appearance. Tokens are blanked out first, so that neither the patterns nor the rules read their letters.
QStringList valuesIn(const QStringList &texts)
{
    QString text = texts.join(u'\n');
    for (auto it = PSEUDO_PAT().globalMatch(scannableText(text)); it.hasNext();) {
        const QRegularExpressionMatch token = it.next();
        text.replace(token.capturedStart(), token.capturedLength(), QString(token.capturedLength(), u'\n'));
    }
    MaskingEngine engine;
    engine.mask_text(text, {true, true, true, true}, {});
    QStringList found = detect_names(text) + detect_companies(text);
    for (const Mapping::Pair &pair : engine.get_mapping())
        found.append(pair.first);
    found.removeDuplicates();
    std::vector<std::pair<qsizetype, QString>> byPosition;
    for (const QString &value : found)
        byPosition.emplace_back(text.indexOf(value), value);
    std::stable_sort(byPosition.begin(), byPosition.end());
    found.clear();
    for (const auto &entry : byPosition)
        found.append(entry.second);
    return found;
}

} // namespace

ReplacementCount mask_file(const QString &src, const QString &dst, const Mapping &mapping)
{
    return maskDocument(src, dst, mapping).shown;
}

MaskedCopy mask_copy(const QString &src, const QString &dst, const Mapping &mapping)
{
    QStringList unshownTexts;
    const RewriteCount count = maskDocument(src, dst, mapping, &unshownTexts);
    return {count.shown, count.unshown, valuesIn(unshownTexts)};
}

QStringList unshown_values(const QString &path)
{
    QStringList texts;
    const EditFinder nothing = [](const QString &) { return TextEdits(); };
    const EditFinder collect = [&texts](const QString &text) {
        texts.append(text);
        return TextEdits();
    };
    const QString suffix = pathSuffix(path);
    if (suffix == u".docx")
        rewriteWordDocument(path, QString(), {nothing, collect});
    else if (suffix == u".xlsx")
        rewriteWorkbook(path, QString(), {nothing, collect});
    else if (suffix == u".pptx")
        rewritePresentation(path, QString(), {nothing, collect});
    else
        return {};
    return valuesIn(texts);
}

namespace file_masker {

std::pair<QString, qsizetype> rep(const QString &text, const Mapping &mapping)
{
    const TextEdits edits = maskingFinder(mapping)(text);
    return {applyEdits(text, edits), qsizetype(edits.size())};
}

ReplacementCount txt(const QString &src, const QString &dst, const Mapping &mapping)
{
    return rewriteTextFile(src, dst, maskingFinder(mapping), true);
}

ReplacementCount docx(const QString &src, const QString &dst, const Mapping &mapping)
{
    return maskPackage(rewriteWordDocument, src, dst, mapping).shown;
}

ReplacementCount excel(const QString &src, const QString &dst, const Mapping &mapping)
{
    return maskPackage(rewriteWorkbook, src, dst, mapping).shown;
}

ReplacementCount pptx(const QString &src, const QString &dst, const Mapping &mapping)
{
    return maskPackage(rewritePresentation, src, dst, mapping).shown;
}

} // namespace file_masker

} // namespace verindo
