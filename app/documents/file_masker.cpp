#include "documents/file_masker.h"

#include "documents/readers.h"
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

} // namespace

ReplacementCount mask_file(const QString &src, const QString &dst, const Mapping &mapping)
{
    const QString suffix = pathSuffix(src);
    if (suffix == u".csv")
        return file_masker::txt(src, dst, mapping);
    if (suffix == u".docx")
        return file_masker::docx(src, dst, mapping);
    if (suffix == u".xlsx" || suffix == u".xls")
        return file_masker::excel(src, dst, mapping);
    if (suffix == u".pptx")
        return file_masker::pptx(src, dst, mapping);
    throw Error(u"この形式では元の形式保存に対応していません: "_s + suffix);
}

MaskedCopy mask_copy(const QString &src, const QString &dst, const Mapping &mapping)
{
    MaskedCopy copy;
    copy.shown = mask_file(src, dst, mapping);
    copy.unmasked = unshown_values(dst);
    return copy;
}

QStringList unshown_values(const QString &)
{
    return {};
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
    const EditFinder find = maskingFinder(mapping);
    return rewriteWordDocument(src, dst, {find, find}).shown;
}

ReplacementCount excel(const QString &src, const QString &dst, const Mapping &mapping)
{
    const EditFinder find = maskingFinder(mapping);
    return rewriteWorkbook(src, dst, {find, find}).shown;
}

ReplacementCount pptx(const QString &src, const QString &dst, const Mapping &mapping)
{
    const EditFinder find = maskingFinder(mapping);
    return rewritePresentation(src, dst, {find, find}).shown;
}

} // namespace file_masker

} // namespace verindo
