#include "engine/value_replacer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

namespace verindo {

namespace {

// Open-addressing table of the trie's edges below the root: (state, UTF-16 unit) -> next state.
class EdgeTable
{
public:
    int32_t find(int32_t state, char16_t unit) const
    {
        if (slots_.empty())
            return -1;
        const uint64_t key = makeKey(state, unit);
        for (size_t slot = hash(key);; slot = (slot + 1) & mask_) {
            if (slots_[slot].key == key)
                return slots_[slot].target;
            if (slots_[slot].key == emptyKey)
                return -1;
        }
    }

    void insert(int32_t state, char16_t unit, int32_t target)
    {
        if ((size_ + 1) * 2 > slots_.size())
            grow();
        place(makeKey(state, unit), target);
        ++size_;
    }

private:
    struct Slot
    {
        uint64_t key;
        int32_t target;
    };
    static constexpr uint64_t emptyKey = std::numeric_limits<uint64_t>::max();

    static uint64_t makeKey(int32_t state, char16_t unit) { return (uint64_t(uint32_t(state)) << 16) | unit; }
    size_t hash(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ULL) >> shift_); }

    void place(uint64_t key, int32_t target)
    {
        size_t slot = hash(key);
        while (slots_[slot].key != emptyKey)
            slot = (slot + 1) & mask_;
        slots_[slot] = {key, target};
    }

    void grow()
    {
        const size_t capacity = slots_.empty() ? 64 : slots_.size() * 2;
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(capacity, Slot{emptyKey, -1});
        mask_ = capacity - 1;
        shift_ = 64 - std::countr_zero(capacity);
        for (const Slot &slot : old) {
            if (slot.key != emptyKey)
                place(slot.key, slot.target);
        }
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    int shift_ = 64;
    size_t size_ = 0;
};

} // namespace

// Aho–Corasick automaton over UTF-16 units. Values are numbered in processing order.
class ValueAutomaton
{
public:
    explicit ValueAutomaton(const std::vector<std::pair<QString, QString>> &ordered_pairs);
    struct Occurrence
    {
        qsizetype start;
        int32_t value;
    };

    QString replace(const QString &text, qsizetype *count) const;
    // The occurrences that replace() replaces, sorted by start.
    std::vector<Occurrence> accepted(const QString &text) const;
    qsizetype length(int32_t value) const { return lengths_[size_t(value)]; }
    const QString &replacement(int32_t value) const { return replacements_[size_t(value)]; }

private:

    int32_t step(int32_t state, char16_t unit) const
    {
        for (;;) {
            if (state == 0)
                return rootNext_[unit];
            const int32_t next = edges_.find(state, unit);
            if (next >= 0)
                return next;
            state = fail_[size_t(state)];
        }
    }
    std::vector<Occurrence> findAll(const QString &text) const;
    void buildFailLinks(const std::vector<int32_t> &parent, const std::vector<char16_t> &unit);

    std::vector<QString> replacements_;
    std::vector<int32_t> lengths_; // of each value, in UTF-16 units
    std::vector<int32_t> rootNext_; // the root's edges; 0 means none, as no edge leads back to the root
    EdgeTable edges_;
    std::vector<int32_t> fail_;
    std::vector<int32_t> output_; // nearest state on the failure chain (itself included) that ends a value, or -1
    std::vector<int32_t> terminal_; // the value ending at a state, or -1
};

ValueAutomaton::ValueAutomaton(const std::vector<std::pair<QString, QString>> &ordered_pairs)
    : rootNext_(size_t(std::numeric_limits<char16_t>::max()) + 1, 0)
{
    std::vector<int32_t> parent{-1};
    std::vector<char16_t> unit{0};
    terminal_.push_back(-1);
    for (const auto &[value, replacement] : ordered_pairs) {
        if (value.isEmpty())
            continue;
        int32_t state = 0;
        for (const QChar ch : value) {
            const char16_t u = ch.unicode();
            int32_t next = state == 0 ? rootNext_[u] : edges_.find(state, u);
            if (next <= 0) {
                next = int32_t(terminal_.size());
                terminal_.push_back(-1);
                parent.push_back(state);
                unit.push_back(u);
                if (state == 0)
                    rootNext_[u] = next;
                else
                    edges_.insert(state, u, next);
            }
            state = next;
        }
        // A repeated value finds nothing left to replace, so only its first replacement matters.
        if (terminal_[size_t(state)] >= 0)
            continue;
        terminal_[size_t(state)] = int32_t(replacements_.size());
        replacements_.push_back(replacement);
        lengths_.push_back(int32_t(value.size()));
    }
    buildFailLinks(parent, unit);
}

void ValueAutomaton::buildFailLinks(const std::vector<int32_t> &parent, const std::vector<char16_t> &unit)
{
    const size_t states = terminal_.size();
    // Breadth-first order (by depth) guarantees a state's parent has its failure link before the state itself.
    std::vector<int32_t> depth(states, 0);
    int32_t maxDepth = 0;
    for (size_t s = 1; s < states; ++s) {
        depth[s] = depth[size_t(parent[s])] + 1;
        maxDepth = std::max(maxDepth, depth[s]);
    }
    std::vector<size_t> firstOfDepth(size_t(maxDepth) + 2, 0);
    for (size_t s = 0; s < states; ++s)
        ++firstOfDepth[size_t(depth[s]) + 1];
    for (size_t d = 1; d < firstOfDepth.size(); ++d)
        firstOfDepth[d] += firstOfDepth[d - 1];
    std::vector<int32_t> order(states);
    for (size_t s = 0; s < states; ++s)
        order[firstOfDepth[size_t(depth[s])]++] = int32_t(s);

    fail_.assign(states, 0);
    output_.assign(states, -1);
    for (const int32_t s : order) {
        if (s == 0)
            continue;
        const int32_t p = parent[size_t(s)];
        int32_t target = 0;
        if (p != 0)
            target = step(fail_[size_t(p)], unit[size_t(s)]);
        fail_[size_t(s)] = target;
        output_[size_t(s)] = terminal_[size_t(s)] >= 0 ? s : output_[size_t(target)];
    }
}

std::vector<ValueAutomaton::Occurrence> ValueAutomaton::findAll(const QString &text) const
{
    // Every occurrence of every value, overlapping ones included, grouped by value in processing order and by
    // start within a value (a stable sort keeps the scan's end order, which is start order per value).
    std::vector<Occurrence> found;
    const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
    int32_t state = 0;
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        state = step(state, units[i]);
        for (int32_t o = output_[size_t(state)]; o >= 0; o = output_[size_t(fail_[size_t(o)])]) {
            const int32_t value = terminal_[size_t(o)];
            found.push_back({i + 1 - lengths_[size_t(value)], value});
        }
    }
    // A counting sort costs the number of values on every call: worth it only when the occurrences outnumber
    // them. Documents are searched paragraph by paragraph and cell by cell, most with few occurrences or none.
    if (found.size() < replacements_.size()) {
        std::stable_sort(found.begin(), found.end(),
                         [](const Occurrence &a, const Occurrence &b) { return a.value < b.value; });
        return found;
    }
    std::vector<qsizetype> perValue(replacements_.size() + 1, 0);
    for (const Occurrence &occurrence : found)
        ++perValue[size_t(occurrence.value) + 1];
    for (size_t v = 1; v < perValue.size(); ++v)
        perValue[v] += perValue[v - 1];
    std::vector<Occurrence> grouped(found.size());
    for (const Occurrence &occurrence : found)
        grouped[size_t(perValue[size_t(occurrence.value)]++)] = occurrence;
    return grouped;
}

std::vector<ValueAutomaton::Occurrence> ValueAutomaton::accepted(const QString &text) const
{
    const std::vector<Occurrence> occurrences = replacements_.empty() ? std::vector<Occurrence>() : findAll(text);
    if (occurrences.empty())
        return {};

    // Each value in turn claims its leftmost non-overlapping occurrences that touch nothing claimed before.
    std::vector<uint8_t> claimed(size_t(text.size()), 0);
    std::vector<Occurrence> accepted;
    int32_t shortestClaimed = std::numeric_limits<int32_t>::max();
    int32_t currentValue = -1;
    qsizetype valueEnd = 0;
    for (const Occurrence &occurrence : occurrences) {
        if (occurrence.value != currentValue) {
            currentValue = occurrence.value;
            valueEnd = 0;
        }
        const qsizetype start = occurrence.start;
        const int32_t length = lengths_[size_t(currentValue)];
        const qsizetype end = start + length;
        if (start < valueEnd || claimed[size_t(start)] || claimed[size_t(end - 1)])
            continue;
        // A claimed stretch at least as long as this one would cover one of its ends; only a shorter one, claimed
        // when values do not come longest first, can hide inside.
        if (shortestClaimed < length
            && std::find(claimed.begin() + start + 1, claimed.begin() + end - 1, uint8_t(1)) != claimed.begin() + end - 1)
            continue;
        std::memset(claimed.data() + start, 1, size_t(length));
        shortestClaimed = std::min(shortestClaimed, length);
        valueEnd = end;
        accepted.push_back(occurrence);
    }
    std::vector<uint8_t>().swap(claimed);
    std::sort(accepted.begin(), accepted.end(),
              [](const Occurrence &a, const Occurrence &b) { return a.start < b.start; });
    return accepted;
}

QString ValueAutomaton::replace(const QString &text, qsizetype *count) const
{
    const std::vector<Occurrence> accepted = this->accepted(text);
    if (accepted.empty()) {
        if (count)
            *count = 0;
        return text;
    }

    qsizetype size = text.size();
    for (const Occurrence &occurrence : accepted)
        size += replacements_[size_t(occurrence.value)].size() - lengths_[size_t(occurrence.value)];
    QString result(size, Qt::Uninitialized);
    QChar *out = result.data();
    const QChar *in = text.constData();
    qsizetype copied = 0;
    for (const Occurrence &occurrence : accepted) {
        out = std::copy(in + copied, in + occurrence.start, out);
        const QString &replacement = replacements_[size_t(occurrence.value)];
        out = std::copy(replacement.constData(), replacement.constData() + replacement.size(), out);
        copied = occurrence.start + lengths_[size_t(occurrence.value)];
    }
    std::copy(in + copied, in + text.size(), out);
    if (count)
        *count = qsizetype(accepted.size());
    return result;
}

ValueReplacer::ValueReplacer(const std::vector<std::pair<QString, QString>> &ordered_pairs)
    : automaton_(std::make_shared<const ValueAutomaton>(ordered_pairs))
{
}

ValueReplacer::~ValueReplacer() = default;

QString ValueReplacer::replace(const QString &text, qsizetype *count) const
{
    return automaton_->replace(text, count);
}

std::vector<ValueReplacer::Match> ValueReplacer::matches(const QString &text) const
{
    std::vector<Match> result;
    for (const ValueAutomaton::Occurrence &occurrence : automaton_->accepted(text))
        result.push_back({occurrence.start, automaton_->length(occurrence.value),
                          automaton_->replacement(occurrence.value)});
    return result;
}

} // namespace verindo
