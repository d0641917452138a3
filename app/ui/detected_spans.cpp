#include "ui/detected_spans.h"

#include <QRegularExpression>

#include <vector>

namespace verindo {

namespace {

// Finds many words in one scan of a text: at each position only the words that begin with the
// UTF-16 unit found there are compared. Names and companies run into the thousands once detection
// is on, and a search per word would read the whole text once for each of them.
class WordScanner
{
public:
    // words: distinct and non-empty.
    explicit WordScanner(const QStringList &words) : words_(words), bucketStart_(0x10001, 0)
    {
        for (const QString &word : words_)
            ++bucketStart_[size_t(word.front().unicode()) + 1];
        for (size_t unit = 1; unit < bucketStart_.size(); ++unit)
            bucketStart_[unit] += bucketStart_[unit - 1];
        byFirstUnit_.resize(size_t(words_.size()));
        std::vector<int> filled(bucketStart_.cbegin(), bucketStart_.cend() - 1);
        for (qsizetype i = 0; i < words_.size(); ++i)
            byFirstUnit_[size_t(filled[words_[i].front().unicode()]++)] = int(i);
    }

    // Calls found(start, word) for the occurrences of every word, by start. With overlapping false
    // a word's occurrence counts only once its previous one has ended, as a search that goes on
    // after each find does.
    template <typename Found> void scan(const QString &text, bool overlapping, Found found) const
    {
        std::vector<qsizetype> free_from(size_t(words_.size()), 0);
        const QChar *units = text.constData();
        const qsizetype n = text.size();
        for (qsizetype at = 0; at < n; ++at) {
            const char16_t unit = units[at].unicode();
            for (int k = bucketStart_[unit]; k < bucketStart_[size_t(unit) + 1]; ++k) {
                const int index = byFirstUnit_[size_t(k)];
                const QString &word = words_[index];
                if (at + word.size() > n || (!overlapping && at < free_from[size_t(index)])
                    || QStringView(units + at, word.size()) != word)
                    continue;
                free_from[size_t(index)] = at + word.size();
                found(at, word);
            }
        }
    }

private:
    QStringList words_;
    std::vector<int> bucketStart_;
    std::vector<int> byFirstUnit_;
};

// The distinct non-empty words of words, in their order.
QStringList distinct_words(const QStringList &words)
{
    QStringList distinct;
    QSet<QString> seen;
    for (const QString &word : words) {
        if (!word.isEmpty() && !seen.contains(word)) {
            seen.insert(word);
            distinct << word;
        }
    }
    return distinct;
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
        {options.money, &MONEY()}, {options.phone, &PHONE()}, {options.email, &EMAIL()}};
    const QString scannable = scannableText(content);
    for (const auto &[enabled, pattern] : patterns) {
        if (!enabled)
            continue;
        for (const QRegularExpressionMatch &match : pattern->globalMatch(scannable))
            add(match.capturedStart(), match.capturedEnd());
    }
    // Same matches as a scan with ADDRESS(), found several times faster.
    if (options.address) {
        for (const TextSpan &span : findAddresses(scannable))
            add(span.start, span.end);
    }
    // A word listed twice (a ticked name that is also a free word) would only give the same stretches again.
    WordScanner(distinct_words(words)).scan(content, false, [&](qsizetype at, const QString &word) {
        add(at, at + word.size());
    });
    return merged_ranges(spans);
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
    QList<TextRange> ranges;
    WordScanner(distinct_words(QStringList(words.cbegin(), words.cend())))
        .scan(text, true, [&](qsizetype at, const QString &word) { ranges.append({int(at), int(at + word.size())}); });
    return ranges;
}

} // namespace verindo
