#include "ui/detected_spans.h"

#include <QRegularExpression>
#include <QStringMatcher>

namespace verindo {

namespace {

// Calls found(start) for each occurrence of word in text, left to right; with overlapping false an
// occurrence starts only after the one before it has ended.
template <typename Found> void for_each_occurrence(const QString &text, const QString &word, bool overlapping, Found found)
{
    if (word.isEmpty())
        return;
    const QStringMatcher matcher(word);
    const qsizetype step = overlapping ? 1 : word.size();
    for (qsizetype at = matcher.indexIn(text); at >= 0; at = matcher.indexIn(text, at + step))
        found(at);
}

} // namespace

QList<TextRange> detected_ranges(const QString &content, const MaskingOptions &options, const QStringList &words,
                                 const QSet<QString> &excludes)
{
    QList<TextRange> spans;
    if (content.isEmpty())
        return spans;
    auto add = [&](qsizetype start, qsizetype end) {
        if (!excludes.isEmpty() && excludes.contains(content.mid(start, end - start)))
            return;
        spans.append({int(start), int(end)});
    };
    const std::pair<bool, const QRegularExpression *> patterns[] = {
        {options.money, &MONEY()}, {options.phone, &PHONE()}, {options.email, &EMAIL()}, {options.address, &ADDRESS()}};
    for (const auto &[enabled, pattern] : patterns) {
        if (!enabled)
            continue;
        for (const QRegularExpressionMatch &match : pattern->globalMatch(content))
            add(match.capturedStart(), match.capturedEnd());
    }
    // A word listed twice (a ticked name that is also a free word) gives the same stretches again.
    QSet<QString> searched;
    for (const QString &word : words) {
        if (word.isEmpty() || searched.contains(word))
            continue;
        searched.insert(word);
        for_each_occurrence(content, word, false, [&](qsizetype at) { add(at, at + word.size()); });
    }
    return merged_ranges(spans);
}

QList<TextRange> token_ranges(const QString &content)
{
    QList<TextRange> ranges;
    for (const QRegularExpressionMatch &match : PSEUDO_PAT().globalMatch(content))
        ranges.append({int(match.capturedStart()), int(match.capturedEnd())});
    return merged_ranges(ranges);
}

QList<TextRange> word_occurrences(const QString &text, const QSet<QString> &words)
{
    QList<TextRange> ranges;
    for (const QString &word : words)
        for_each_occurrence(text, word, true, [&](qsizetype at) { ranges.append({int(at), int(at + word.size())}); });
    return ranges;
}

} // namespace verindo
