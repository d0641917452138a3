#include "engine/token_table.h"

#include "engine/string_index.h"

#include <array>

namespace verindo {

namespace {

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

} // namespace

TokenTable::TokenTable(const Mapping &mapping)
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

QString TokenTable::replace(const QString &text) const
{
    return replaced(text).value_or(text);
}

QString TokenTable::replace(QStringView text) const
{
    std::optional<QString> result = replaced(text);
    return result ? std::move(*result) : text.toString();
}

std::optional<QString> TokenTable::replaced(QStringView text) const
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
            const QStringView token = text.mid(candidate.start, candidate.end - candidate.start);
            const Slot &slot = slots_[find(token, candidate.hash)];
            if (slot.tokenLength == 0)
                continue;
            if (copied == 0)
                result.reserve(text.size());
            result.append(text.mid(copied, candidate.start - copied))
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
            const uint32_t hash = StringIndex::hashOf(text.mid(open, close + 1 - open));
            prefetch(&slots_[hash & mask_]);
            batch[batched++] = {open, close + 1, hash};
            if (batched == batch.size())
                lookUp();
        }
        open = reopen;
    }
    lookUp();
    if (copied == 0)
        return std::nullopt;
    return result.append(text.mid(copied));
}

size_t TokenTable::find(QStringView token, uint32_t hash) const
{
    size_t at = hash & mask_;
    for (; slots_[at].tokenLength > 0; at = (at + 1) & mask_) {
        const Slot &slot = slots_[at];
        if (slot.hash == hash && QStringView(texts_).mid(slot.tokenOffset, slot.tokenLength) == token)
            return at;
    }
    return at;
}

} // namespace verindo
