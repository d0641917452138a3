#include "engine/engine.h"
#include "engine/background.h"
#include "engine/string_index.h"
#include "engine/text_rules.h"
#include "engine/value_replacer.h"

#include <QSet>

#include <algorithm>
#include <array>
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

// Asks the processor for the memory at address ahead of its use, where the compiler offers it.
inline void prefetch(const void *address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    Q_UNUSED(address);
#endif
}

// Whether token is ≪, then neither ≪ nor ≫, then ≫, as every token the engine writes is.
bool isBracketed(QStringView token)
{
    if (token.size() < 2 || token.front() != u'≪' || token.back() != u'≫')
        return false;
    const QStringView inside = token.mid(1, token.size() - 2);
    return !inside.contains(u'≪') && !inside.contains(u'≫');
}

// Token -> value of a key whose tokens are all bracketed, for restoring. Each token is kept beside its value in one
// buffer and each slot says where, so that a look-up reads one slot and one stretch of the buffer: the key of a
// 50 MB text holds a quarter of a million tokens, and a look-up that chases separate strings leaves the caches.
class TokenTable
{
public:
    // Empty (usable() false) when a token is not bracketed or the texts are too long for the table.
    explicit TokenTable(const Mapping &mapping)
    {
        const std::vector<Mapping::Pair> &pairs = mapping.pairs();
        qsizetype total = 0;
        for (const auto &[value, token] : pairs)
            total += token.size() + value.size();
        if (total > qsizetype(UINT32_MAX))
            return;
        // First every text into the buffer, in the key's order, then the slots: each step reads what it needs in
        // order or asks for it ahead, as the key's strings and the slots lie all over the memory.
        texts_.reserve(total);
        std::vector<uint32_t> hashes(pairs.size());
        for (size_t i = 0; i < pairs.size(); ++i) {
            if (i + 16 < pairs.size()) {
                prefetch(pairs[i + 16].first.constData());
                prefetch(pairs[i + 16].second.constData());
            }
            const auto &[value, token] = pairs[i];
            if (!isBracketed(token)) {
                texts_.clear();
                return;
            }
            hashes[i] = StringIndex::hashOf(token);
            texts_.append(token).append(value);
        }
        // At most three quarters full: probes stay short, and the slots of a large key half the size.
        size_t capacity = 64;
        while (capacity * 3 < pairs.size() * 4)
            capacity *= 2;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        uint32_t offset = 0;
        for (size_t i = 0; i < pairs.size(); ++i) {
            if (i + 16 < pairs.size())
                prefetch(&slots_[hashes[i + 16] & mask_]);
            const auto tokenLength = uint32_t(pairs[i].second.size());
            const auto valueLength = uint32_t(pairs[i].first.size());
            Slot &slot = slots_[find(QStringView(texts_).mid(offset, tokenLength), hashes[i])];
            // Of two values with one token the later wins.
            if (slot.tokenLength == 0)
                slot = {hashes[i], offset, tokenLength, 0, 0};
            slot.valueOffset = offset + tokenLength;
            slot.valueLength = valueLength;
            offset += tokenLength + valueLength;
        }
    }

    bool usable() const { return !slots_.empty(); }

    // The text with every token replaced by its value, as a matcher of the whole key would: a token can only start
    // at a ≪ and end at the first ≫ after it, so each ≪ costs one look-up.
    QString replace(const QString &text) const
    {
        QString result;
        qsizetype copied = 0;
        // Tokens are looked up in batches whose slots are asked for first, so that the waits overlap.
        struct Candidate
        {
            qsizetype start;
            qsizetype end;
            uint32_t hash;
        };
        std::array<Candidate, 32> batch;
        size_t batched = 0;
        const auto lookUp = [&] {
            for (size_t i = 0; i < batched; ++i) {
                const Candidate &candidate = batch[i];
                const QStringView token = QStringView(text).mid(candidate.start, candidate.end - candidate.start);
                const Slot &slot = slots_[find(token, candidate.hash)];
                if (slot.tokenLength == 0)
                    continue;
                if (copied == 0)
                    result.reserve(text.size());
                result.append(QStringView(text).mid(copied, candidate.start - copied))
                        .append(QStringView(texts_).mid(slot.valueOffset, slot.valueLength));
                copied = candidate.end;
            }
            batched = 0;
        };
        qsizetype close = -1;
        for (qsizetype open = text.indexOf(u'≪'); open >= 0;) {
            // The ≫ found for an earlier ≪ is still the first after this one: each stretch is read once.
            if (close <= open && (close = text.indexOf(u'≫', open + 1)) < 0)
                break;
            const qsizetype reopen = text.indexOf(u'≪', open + 1);
            if (reopen < 0 || reopen > close) {
                const uint32_t hash = StringIndex::hashOf(QStringView(text).mid(open, close + 1 - open));
                prefetch(&slots_[hash & mask_]);
                batch[batched++] = {open, close + 1, hash};
                if (batched == batch.size())
                    lookUp();
            }
            open = reopen;
        }
        lookUp();
        if (copied == 0)
            return text;
        return result.append(QStringView(text).mid(copied));
    }

private:
    struct Slot
    {
        uint32_t hash = 0;
        uint32_t tokenOffset = 0;
        uint32_t tokenLength = 0; // 0: free
        uint32_t valueOffset = 0;
        uint32_t valueLength = 0;
    };

    // The slot that holds token, or the free slot where it belongs.
    size_t find(QStringView token, uint32_t hash) const
    {
        size_t at = hash & mask_;
        for (; slots_[at].tokenLength > 0; at = (at + 1) & mask_) {
            const Slot &slot = slots_[at];
            if (slot.hash == hash && QStringView(texts_).mid(slot.tokenOffset, slot.tokenLength) == token)
                return at;
        }
        return at;
    }

    QString texts_;
    std::vector<Slot> slots_;
    size_t mask_ = 0;
};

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

std::pair<QString, QStringList> MaskingEngine::decrypt_text(const QString &text, const Mapping &mapping) const
{
    QString restored;
    // One pass: a restored value is never scanned again, so a value that looks like a token stays as it is.
    if (const TokenTable table(mapping); table.usable()) {
        restored = table.replace(text);
    } else {
        // Token -> value; of two values with one token the later wins, at the token's first position.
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
        restored = ValueReplacer(reverse).replace(text);
    }

    QStringList remaining;
    QSet<QString> seen;
    const QString scanned = scannableText(restored);
    for (auto it = PSEUDO_PAT().globalMatch(scanned); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString token = restored.mid(match.capturedStart(0), match.capturedLength(0));
        if (!seen.contains(token)) {
            seen.insert(token);
            remaining << token;
        }
    }
    return {restored, remaining};
}

} // namespace verindo
