/*
 * Works out which stretches of a text the preview highlights. Pattern matches and word occurrences
 * are collected separately, each put in order of start, merged into one list, stripped of excluded
 * texts and then joined by merged_ranges. DetectedHighlighter runs the same steps but keeps the
 * pattern spans and the word automaton between passes. Tokens take a path of their own through
 * token_ranges.
 */
#include "ui/detected_spans.h"

#include "engine/value_replacer.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>
#include <vector>

namespace verindo {

namespace {

// Compares starts alone, so spans with equal starts keep their relative order in the stable sort
// and the merge.
bool by_start(const TextRange &a, const TextRange &b)
{
    return a.start < b.start;
}

bool same_options(const MaskingOptions &a, const MaskingOptions &b)
{
    // Must cover every switch that pattern_spans reads; one left out would let DetectedHighlighter
    // reuse spans found under other options.
    return a.money == b.money && a.phone == b.phone && a.email == b.email && a.address == b.address;
}

} // namespace

WordMatcher::WordMatcher(const QStringList &words)
{
    QSet<QString> seen;
    for (const QString &word : words) {
        if (!word.isEmpty() && !seen.contains(word)) {
            seen.insert(word);
            words_ << word;
        }
    }
    // Leaves replacer_ null, which find() takes as nothing to look for.
    if (words_.isEmpty())
        return;
    std::vector<std::pair<QString, QString>> pairs;
    pairs.reserve(size_t(words_.size()));
    // The replacement stays empty because the replacer is used here only to find words.
    for (const QString &word : std::as_const(words_))
        pairs.emplace_back(word, QString());
    // Copies of a matcher share this one automaton, which is const.
    replacer_ = std::make_shared<const ValueReplacer>(pairs);
}

QList<TextRange> WordMatcher::find(const QString &text, bool overlapping) const
{
    QList<TextRange> ranges;
    if (!replacer_ || text.isEmpty())
        return ranges;
    // Each word's by start, the words mixed.
    const std::vector<ValueReplacer::Occurrence> found = replacer_->occurrences(text);
    ranges.reserve(qsizetype(found.size()));
    // For each word, the position from which its next occurrence counts. For "aa" in "aaaa", found
    // at 0, 1 and 2: 0 is kept and sets 2, 1 is skipped, 2 is kept. Another word overlapping these
    // is not held back, as it has its own entry.
    std::vector<qsizetype> free_from(overlapping ? 0 : size_t(words_.size()), 0);
    for (const ValueReplacer::Occurrence &occurrence : found) {
        const qsizetype end = occurrence.start + replacer_->length(occurrence.value);
        if (!overlapping) {
            qsizetype &free = free_from[size_t(occurrence.value)];
            if (occurrence.start < free)
                continue;
            free = end;
        }
        ranges.append({int(occurrence.start), int(end)});
    }
    return ranges;
}

QList<TextRange> pattern_spans(const QString &content, const MaskingOptions &options)
{
    QList<TextRange> spans;
    if (content.isEmpty())
        return spans;
    const std::pair<bool, const QRegularExpression *> patterns[] = {
        {options.money, &MONEY()}, {options.phone, &PHONE()}, {options.email, &EMAIL()}};
    // Match positions are used as positions in content, so this text must keep every character at
    // its place.
    const QString scannable = scannableText(content);
    for (const auto &[enabled, pattern] : patterns) {
        if (!enabled)
            continue;
        for (const QRegularExpressionMatch &match : pattern->globalMatch(scannable))
            spans.append({int(match.capturedStart()), int(match.capturedEnd())});
    }
    // Same matches as a scan with ADDRESS(), found several times faster.
    if (options.address) {
        for (const TextSpan &span : findAddresses(scannable))
            spans.append({int(span.start), int(span.end)});
    }
    // The spans were gathered pattern by pattern, while detected_ranges needs them by start for
    // its merge.
    std::stable_sort(spans.begin(), spans.end(), by_start);
    return spans;
}

// patterns must be sorted by start and belong to this very content; neither is checked.
QList<TextRange> detected_ranges(const QString &content, const QList<TextRange> &patterns, const WordMatcher &words,
                                 const QSet<QString> &excludes)
{
    if (content.isEmpty())
        return {};
    // The patterns come in order; the words nearly so, as the scan met them.
    QList<TextRange> found = words.find(content, false);
    std::sort(found.begin(), found.end(), by_start);
    QList<TextRange> spans(patterns.size() + found.size());
    std::merge(patterns.cbegin(), patterns.cend(), found.cbegin(), found.cend(), spans.begin(), by_start);
    // Has to come before the joining: a joined stretch may hold more than the excluded text and
    // would no longer equal it.
    if (!excludes.isEmpty()) {
        spans.removeIf([&](const TextRange &span) {
            return excludes.contains(content.mid(span.start, span.end - span.start));
        });
    }
    return merged_ranges(std::move(spans));
}

QList<TextRange> detected_ranges(const QString &content, const MaskingOptions &options, const QStringList &words,
                                 const QSet<QString> &excludes)
{
    if (content.isEmpty())
        return {};
    // Builds an automaton on each call, which DetectedHighlighter avoids for repeated passes.
    return detected_ranges(content, pattern_spans(content, options), WordMatcher(words), excludes);
}

QList<TextRange> DetectedHighlighter::ranges(const QString &content, const MaskingOptions &options,
                                             const QStringList &words, const QSet<QString> &excludes)
{
    // Without primed_, a first call with default options and empty content would pass for a
    // repeat. The text is compared last, as the costliest test.
    if (!primed_ || !same_options(options, options_) || content != content_)
        prime(content, options, pattern_spans(content, options));
    // The comparison heeds order, so the same words in another order rebuild the matcher. Before
    // the first words come, the default matcher finds nothing, which fits the empty list.
    if (words != words_) {
        matcher_ = WordMatcher(words);
        words_ = words;
    }
    // excludes is not remembered but applied afresh on each pass.
    return detected_ranges(content, patterns_, matcher_, excludes);
}

// Replaces the remembered text, options and spans together, so that they always describe the same
// pass; the word matcher is left alone.
void DetectedHighlighter::prime(const QString &content, const MaskingOptions &options,
                                const QList<TextRange> &patterns)
{
    content_ = content;
    options_ = options;
    patterns_ = patterns;
    primed_ = true;
}

QList<TextRange> token_ranges(const QString &content)
{
    QList<TextRange> ranges;
    for (const QRegularExpressionMatch &match : PSEUDO_PAT().globalMatch(scannableText(content)))
        ranges.append({int(match.capturedStart()), int(match.capturedEnd())});
    return merged_ranges(ranges);
}

QList<TextRange> word_occurrences(const QString &text, const QSet<QString> &words)
{
    // The set's order is arbitrary, which does no harm as the result is unsorted. Overlaps count
    // here: "aa" in "aaa" gives 0 to 2 and 1 to 3.
    return WordMatcher(QStringList(words.cbegin(), words.cend())).find(text, true);
}

} // namespace verindo
