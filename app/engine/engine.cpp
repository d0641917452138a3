#include "engine/engine.h"
#include "engine/background.h"
#include "engine/string_index.h"
#include "engine/text_rules.h"
#include "engine/token_table.h"
#include "engine/value_replacer.h"

#include <QSet>

#include <algorithm>
#include <future>
#include <vector>

namespace verindo {

namespace {

// The values of one masking run with their letters, in collection order; a value keeps its first letter.
class CollectedValues
{
public:
    void add(QStringView value, const QString &letter)
    {
        const auto texts = [this](qsizetype i) -> const QString & { return values_[size_t(i)].first; };
        // Only a new value is copied out of the text.
        if (index_.findOrInsert(value, qsizetype(values_.size()), texts) < 0)
            values_.emplace_back(value.toString(), letter);
    }

    void addStretches(const std::vector<TextSpan> &stretches, const QString &text, const QString &letter)
    {
        for (const TextSpan &span : stretches)
            add(QStringView(text).mid(span.start, span.end - span.start), letter);
    }

    // Longest first by code points; values of equal length stay in collection order (a counting sort by length).
    std::vector<std::pair<QString, QString>> inProcessingOrder()
    {
        std::vector<qsizetype> lengths(values_.size());
        qsizetype longest = 0;
        for (size_t i = 0; i < values_.size(); ++i) {
            lengths[i] = codePointLength(values_[i].first);
            longest = std::max(longest, lengths[i]);
        }
        std::vector<size_t> slot(size_t(longest) + 2, 0);
        for (const qsizetype length : lengths)
            ++slot[size_t(longest - length) + 1];
        for (size_t k = 1; k < slot.size(); ++k)
            slot[k] += slot[k - 1];
        std::vector<std::pair<QString, QString>> ordered(values_.size());
        for (size_t i = 0; i < values_.size(); ++i)
            ordered[slot[size_t(longest - lengths[i])]++] = std::move(values_[i]);
        values_.clear();
        index_ = StringIndex();
        return ordered;
    }

private:
    std::vector<std::pair<QString, QString>> values_;
    StringIndex index_;
};

std::vector<TextSpan> matchesOf(const QRegularExpression &pattern, const QString &text)
{
    std::vector<TextSpan> found;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        found.push_back({match.capturedStart(0), match.capturedEnd(0)});
    }
    return found;
}

// A value pattern, its search and the letter of its tokens.
struct Pattern
{
    std::vector<TextSpan> (*find)(const QString &scanned);
    const QString &letter;
};

// The patterns options switch on, in the order masking collects their values.
std::vector<Pattern> enabledPatterns(const MaskingOptions &options)
{
    std::vector<Pattern> enabled;
    if (options.money)
        enabled.push_back({[](const QString &scanned) { return matchesOf(MONEY(), scanned); }, CAT_MONEY});
    if (options.phone)
        enabled.push_back({[](const QString &scanned) { return matchesOf(PHONE(), scanned); }, CAT_PHONE});
    if (options.email)
        enabled.push_back({[](const QString &scanned) { return matchesOf(EMAIL(), scanned); }, CAT_EMAIL});
    if (options.address)
        enabled.push_back({findAddresses, CAT_ADDRESS});
    return enabled;
}

} // namespace

void MaskingEngine::reset()
{
    mapping_.clear();
    counters_.clear();
}

QString MaskingEngine::pseudo(const QString &original, const QString &category)
{
    auto counter = std::find_if(counters_.begin(), counters_.end(),
                                [&category](const auto &entry) { return entry.first == category; });
    if (counter == counters_.end())
        counter = counters_.insert(counters_.end(), {category, 0});
    const int number = ++counter->second;
    // At least three digits: 1 -> 001, 1000 -> 1000.
    char16_t digits[12];
    int width = 0;
    for (int rest = number; rest > 0 || width < 3; rest /= 10)
        digits[width++] = char16_t(u'0' + rest % 10);
    std::reverse(digits, digits + width);
    QString token;
    token.reserve(PSEUDO_PREFIX.size() + category.size() + 1 + width + PSEUDO_SUFFIX.size());
    token.append(PSEUDO_PREFIX).append(category).append(u'-').append(QStringView(digits, width)).append(PSEUDO_SUFFIX);
    mapping_.insert(original, token);
    return token;
}

QString MaskingEngine::mask_text(const QString &text, const MaskingOptions &options, const QStringList &free_words)
{
    return mask_text(text, options, free_words, {});
}

QString MaskingEngine::mask_text(const QString &text, const MaskingOptions &options, const QStringList &free_words,
                                 std::vector<TextSpan> kept)
{
    reset();
    // The open stretches between the kept ones, in text order; each is scanned and replaced on its own, so nothing
    // can reach into a kept stretch from either side.
    std::sort(kept.begin(), kept.end(), [](const TextSpan &a, const TextSpan &b) { return a.start < b.start; });
    std::vector<TextSpan> open;
    qsizetype from = 0;
    for (const TextSpan &span : kept) {
        const qsizetype start = std::clamp(span.start, qsizetype(0), text.size());
        const qsizetype end = std::clamp(span.end, qsizetype(0), text.size());
        if (start >= end)
            continue;
        if (start > from)
            open.push_back({from, start});
        from = std::max(from, end);
    }
    if (from < text.size() || open.empty())
        open.push_back({from, text.size()});
    auto piece = [](const QString &whole, const TextSpan &span) { return whole.mid(span.start, span.end - span.start); };
    const QString scanned = scannableText(text);

    CollectedValues collected;
    for (const QString &word : free_words) {
        const QString stripped = stripText(word);
        if (!stripped.isEmpty())
            collected.add(stripped, CAT_FREE);
    }
    // Patterns scan the text as passed in, never a partly masked result; the values come from the text itself, as
    // the scanned copy may differ in a lone surrogate.
    for (const Pattern &pattern : enabledPatterns(options)) {
        for (const TextSpan &span : open)
            collected.addStretches(pattern.find(piece(scanned, span)), piece(text, span), pattern.letter);
    }

    // Every collected value gets its token, also one that the text no longer (or never) holds.
    std::vector<std::pair<QString, QString>> replacements = collected.inProcessingOrder();
    for (auto &[value, letter] : replacements)
        letter = pseudo(value, letter);
    // Replacing all values at once keeps placed tokens out of reach of later, shorter values (仮, X, 00), which
    // would otherwise break a token and make its value unrecoverable.
    const ValueReplacer replacer(replacements);
    if (open.size() == 1 && open.front().start == 0 && open.front().end == text.size())
        return replacer.replace(text);
    QString masked;
    qsizetype at = 0;
    for (const TextSpan &span : open) {
        masked += QStringView(text).mid(at, span.start - at);
        masked += replacer.replace(piece(text, span));
        at = span.end;
    }
    masked += QStringView(text).mid(at);
    return masked;
}

QStringList patternValues(const QString &text, const MaskingOptions &options)
{
    const QString scanned = scannableText(text);
    std::vector<std::future<std::vector<TextSpan>>> searches;
    for (const Pattern &pattern : enabledPatterns(options))
        searches.push_back(inBackground([find = pattern.find, scanned] { return find(scanned); }));
    QStringList values;
    for (std::future<std::vector<TextSpan>> &search : searches) {
        for (const TextSpan &span : search.get())
            values.append(text.mid(span.start, span.end - span.start));
    }
    values.removeDuplicates();
    return values;
}

Mapping MaskingEngine::get_mapping() const
{
    return mapping_;
}

namespace {

// The matcher of every token of mapping, for a key whose tokens are not all bracketed: token -> value; of two
// values with one token the later wins, at the token's first position.
ValueReplacer reverseReplacer(const Mapping &mapping)
{
    std::vector<std::pair<QString, QString>> reverse;
    reverse.reserve(size_t(mapping.size()));
    StringIndex position;
    for (const auto &[value, token] : mapping) {
        const auto tokens = [&](qsizetype i) -> const QString & { return reverse[size_t(i)].first; };
        if (const qsizetype found = position.findOrInsert(token, qsizetype(reverse.size()), tokens); found >= 0)
            reverse[size_t(found)].second = value;
        else
            reverse.emplace_back(token, value);
    }
    return ValueReplacer(reverse);
}

} // namespace

std::pair<QString, QStringList> MaskingEngine::decrypt_text(const QString &text, const Mapping &mapping) const
{
    // One pass: a restored value is never scanned again, so a value that looks like a token stays as it is.
    const TokenTable table(mapping);
    QString restored = table.usable() ? table.replace(text) : reverseReplacer(mapping).replace(text);
    QStringList remaining = tokensLeft(restored).first;
    return {std::move(restored), std::move(remaining)};
}

std::vector<std::shared_future<QString>> MaskingEngine::restoreInPieces(const QString &text, const Mapping &mapping,
                                                                         qsizetype pieceSize) const
{
    std::vector<std::shared_future<QString>> pieces;
    auto table = std::make_shared<const TokenTable>(mapping);
    if (!table->usable()) {
        auto replacer = std::make_shared<const ValueReplacer>(reverseReplacer(mapping));
        pieces.push_back(inBackground([replacer, text] { return replacer->replace(text); }).share());
        return pieces;
    }
    // Cut before a ≪, where no bracketed token can reach over.
    qsizetype from = 0;
    do {
        qsizetype to = from + pieceSize < text.size() ? text.indexOf(u'≪', from + pieceSize) : -1;
        if (to < 0)
            to = text.size();
        pieces.push_back(inBackground([table, text, from, to] {
                             return table->replace(QStringView(text).mid(from, to - from));
                         }).share());
        from = to;
    } while (from < text.size());
    return pieces;
}

std::pair<QStringList, QList<TokenPlace>> tokensLeft(const QString &restored)
{
    QStringList distinct;
    QList<TokenPlace> places;
    QSet<QString> seen;
    for (const QRegularExpressionMatch &match : PSEUDO_PAT().globalMatch(scannableText(restored))) {
        places.append({match.capturedStart(), match.capturedLength()});
        const QString token = restored.mid(match.capturedStart(), match.capturedLength());
        if (!seen.contains(token)) {
            seen.insert(token);
            distinct << token;
        }
    }
    return {distinct, places};
}

} // namespace verindo
