#include "engine/value_replacer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace verindo {

// Aho–Corasick automaton over UTF-16 units. Values are numbered in processing order. The states spell each value
// only as far as it differs from the others (a tenth of all its characters, for many long values such as phone
// numbers); where that prefix is found, the rest of the value is compared with the text. States are numbered depth
// first, so a path lies together in memory and a state's first child is always the next state.
class ValueAutomaton
{
public:
    using Occurrence = ValueReplacer::Occurrence;

    explicit ValueAutomaton(const std::vector<std::pair<QString, QString>> &ordered_pairs);
    QString replace(const QString &text, qsizetype *count) const;
    // The occurrences that replace() replaces, sorted by start.
    std::vector<Occurrence> accepted(const QString &text) const;
    // Every occurrence of every value, overlapping ones included, as the scan meets them: each value's by start.
    std::vector<Occurrence> scan(const QString &text) const;
    qsizetype length(int32_t value) const { return lengths_[size_t(value)]; }
    const QString &replacement(int32_t value) const { return replacements_[size_t(value)]; }

private:
    struct State
    {
        int32_t fail;
        int32_t output; // the first of the values that end on the failure chain (the state itself included), or -1
        int32_t childCount;
        int32_t firstEdge; // where the children of a state with two or more are listed in edges_
        char16_t unit; // on the edge into the state
    };
    struct Edge
    {
        char16_t unit;
        int32_t target;
    };
    // A value whose spelled prefix ends at a state. The next four units of the rest are kept here, so that most
    // prefixes found without the value are turned down without reading the value itself.
    struct Terminal
    {
        uint64_t nextUnits;
        int32_t value;
        int32_t spelled;
        int32_t rest;
        int32_t next; // the next value on the failure chain, or -1
    };

    int32_t child(int32_t state, char16_t unit) const
    {
        const State &s = states_[size_t(state)];
        if (s.childCount <= 1)
            return s.childCount == 1 && states_[size_t(state) + 1].unit == unit ? state + 1 : -1;
        const Edge *first = edges_.data() + s.firstEdge;
        const Edge *last = first + s.childCount;
        const Edge *found = first;
        if (s.childCount <= 8) {
            while (found != last && found->unit != unit)
                ++found;
        } else {
            found = std::lower_bound(first, last, unit, [](const Edge &edge, char16_t u) { return edge.unit < u; });
        }
        return found != last && found->unit == unit ? found->target : -1;
    }
    int32_t step(int32_t state, char16_t unit) const
    {
        while (state != 0) {
            const int32_t next = child(state, unit);
            if (next >= 0)
                return next;
            state = states_[size_t(state)].fail;
        }
        return rootNext_[unit];
    }
    void build();
    void listChildren(const std::vector<int32_t> &parent);
    void linkFailures(const std::vector<int32_t> &parent, const std::vector<int32_t> &depth,
                      const std::vector<int32_t> &terminal);
    // found grouped by value in processing order, each value's in the order they came.
    std::vector<Occurrence> grouped(std::vector<Occurrence> found) const;

    std::vector<QString> values_;
    std::vector<QString> replacements_;
    std::vector<int32_t> lengths_; // of each value, in UTF-16 units
    std::vector<int32_t> rootNext_; // the root's children by unit; 0 means none, as no edge leads back to the root
    std::vector<State> states_;
    std::vector<Terminal> terminals_;
    std::vector<Edge> edges_; // children of branching states, each list in unit order
};

namespace {

// The values in code-unit order, a repeated value after its first place. Most comparisons are decided by the first
// eight units, kept beside the index so that sorting rarely has to reach the scattered texts.
std::vector<int32_t> sortedValues(const std::vector<QString> &values)
{
    struct Key
    {
        uint64_t head;
        uint64_t tail;
        int32_t index;
    };
    std::vector<Key> keys;
    keys.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const QString &value = values[i];
        if (value.isEmpty())
            continue;
        uint64_t packed[2] = {0, 0};
        for (qsizetype k = 0; k < std::min<qsizetype>(value.size(), 8); ++k)
            packed[k / 4] |= uint64_t(value[k].unicode()) << (16 * (3 - k % 4));
        keys.push_back({packed[0], packed[1], int32_t(i)});
    }
    std::sort(keys.begin(), keys.end(), [&](const Key &a, const Key &b) {
        if (a.head != b.head)
            return a.head < b.head;
        if (a.tail != b.tail)
            return a.tail < b.tail;
        // Equal keys: a shared start of eight units, or a short text padded with zeros. The order must be that of
        // the code units (not of code points), as each state's children are searched in it.
        const auto view = [&values](int32_t i) {
            return std::u16string_view(reinterpret_cast<const char16_t *>(values[size_t(i)].constData()),
                                       size_t(values[size_t(i)].size()));
        };
        const int order = view(a.index).compare(view(b.index));
        return order != 0 ? order < 0 : a.index < b.index;
    });
    std::vector<int32_t> sorted(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        sorted[i] = keys[i].index;
    return sorted;
}

} // namespace

ValueAutomaton::ValueAutomaton(const std::vector<std::pair<QString, QString>> &ordered_pairs)
{
    values_.reserve(ordered_pairs.size());
    replacements_.reserve(ordered_pairs.size());
    lengths_.reserve(ordered_pairs.size());
    for (const auto &[value, replacement] : ordered_pairs) {
        values_.push_back(value);
        replacements_.push_back(replacement);
        lengths_.push_back(int32_t(value.size()));
    }
    build();
}

void ValueAutomaton::build()
{
    // Inserted in sorted order, each value shares the path of its longest common prefix with the one before it, and
    // the states come out depth first with children in unit order. A value goes only one unit deeper than it shares
    // with either neighbour, which tells it from every other value; the rest of it is compared with the text.
    const std::vector<int32_t> sorted = sortedValues(values_);
    std::vector<qsizetype> common(sorted.size() + 1, 0); // with the value before
    for (size_t k = 1; k < sorted.size(); ++k) {
        const QStringView before(values_[size_t(sorted[k - 1])]);
        const QStringView value(values_[size_t(sorted[k])]);
        const qsizetype most = std::min(before.size(), value.size());
        qsizetype shared = 0;
        while (shared < most && before[shared] == value[shared])
            ++shared;
        common[k] = shared;
    }

    std::vector<int32_t> parent{-1};
    std::vector<int32_t> depth{0};
    std::vector<int32_t> terminal{-1}; // of each state, in terminals_
    states_.assign(1, State{0, -1, 0, 0, 0});
    std::vector<int32_t> path{0}; // states along the previous value
    for (size_t k = 0; k < sorted.size(); ++k) {
        const int32_t index = sorted[k];
        const QStringView value(values_[size_t(index)]);
        const qsizetype deep = std::min(value.size(), std::max(common[k], common[k + 1]) + 1);
        path.resize(size_t(common[k]) + 1);
        for (qsizetype d = common[k]; d < deep; ++d) {
            const auto state = int32_t(states_.size());
            parent.push_back(path.back());
            depth.push_back(int32_t(d) + 1);
            states_.push_back({0, -1, 0, 0, value[d].unicode()});
            terminal.push_back(-1);
            path.push_back(state);
        }
        // A value given again finds nothing left to replace: only its first place in the order counts.
        int32_t &ending = terminal[size_t(path.back())];
        if (ending < 0) {
            ending = int32_t(terminals_.size());
            const auto rest = int32_t(value.size() - deep);
            uint64_t nextUnits = 0;
            for (qsizetype u = 0; u < std::min<qsizetype>(rest, 4); ++u)
                nextUnits |= uint64_t(value[deep + u].unicode()) << (16 * u);
            terminals_.push_back({nextUnits, index, int32_t(deep), rest, -1});
        }
    }
    listChildren(parent);
    linkFailures(parent, depth, terminal);
}

void ValueAutomaton::listChildren(const std::vector<int32_t> &parent)
{
    const size_t count = states_.size();
    rootNext_.assign(size_t(std::numeric_limits<char16_t>::max()) + 1, 0);
    for (size_t n = 1; n < count; ++n) {
        ++states_[size_t(parent[n])].childCount;
        if (parent[n] == 0)
            rootNext_[states_[n].unit] = int32_t(n);
    }
    // Children come in unit order, so listing them in state order keeps each list sorted. A single child needs no
    // list: it is the next state.
    int32_t edges = 0;
    for (size_t n = 1; n < count; ++n) {
        State &state = states_[n];
        if (state.childCount >= 2) {
            state.firstEdge = edges;
            edges += state.childCount;
        }
    }
    edges_.resize(size_t(edges));
    std::vector<int32_t> listed(count, 0);
    for (size_t n = 1; n < count; ++n) {
        const auto up = size_t(parent[n]);
        if (up != 0 && states_[up].childCount >= 2)
            edges_[size_t(states_[up].firstEdge + listed[up]++)] = {states_[n].unit, int32_t(n)};
    }
}

void ValueAutomaton::linkFailures(const std::vector<int32_t> &parent, const std::vector<int32_t> &depth,
                                  const std::vector<int32_t> &terminal)
{
    // Shallower states first: a failure link always leads to a shallower state, whose own link must be known.
    const size_t count = states_.size();
    int32_t maxDepth = 0;
    for (const int32_t d : depth)
        maxDepth = std::max(maxDepth, d);
    std::vector<int32_t> levelStart(size_t(maxDepth) + 2, 0);
    for (const int32_t d : depth)
        ++levelStart[size_t(d) + 1];
    for (size_t d = 1; d < levelStart.size(); ++d)
        levelStart[d] += levelStart[d - 1];
    std::vector<int32_t> byDepth(count);
    for (size_t n = 0; n < count; ++n)
        byDepth[size_t(levelStart[size_t(depth[n])]++)] = int32_t(n);
    for (const int32_t n : byDepth) {
        if (n == 0)
            continue;
        const int32_t up = parent[size_t(n)];
        const int32_t fail = up == 0 ? 0 : step(states_[size_t(up)].fail, states_[size_t(n)].unit);
        State &state = states_[size_t(n)];
        state.fail = fail;
        state.output = states_[size_t(fail)].output;
        if (terminal[size_t(n)] >= 0) {
            terminals_[size_t(terminal[size_t(n)])].next = state.output;
            state.output = terminal[size_t(n)];
        }
    }
}

std::vector<ValueAutomaton::Occurrence> ValueAutomaton::scan(const QString &text) const
{
    std::vector<Occurrence> found;
    if (states_.size() <= 1)
        return found;
    found.reserve(size_t(text.size() / 32));
    const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    int32_t state = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (state == 0) {
            // Most characters start no value: pass over them without touching the states.
            while (i < n && rootNext_[units[i]] == 0)
                ++i;
            if (i == n)
                break;
            state = rootNext_[units[i]];
        } else {
            state = step(state, units[i]);
        }
        for (int32_t t = states_[size_t(state)].output; t >= 0;) {
            const Terminal &ending = terminals_[size_t(t)];
            t = ending.next;
            if (ending.rest > 0) {
                if (ending.rest > n - 1 - i)
                    continue;
                uint64_t nextUnits = 0;
                for (int32_t u = 0; u < std::min(ending.rest, 4); ++u)
                    nextUnits |= uint64_t(units[i + 1 + u]) << (16 * u);
                if (nextUnits != ending.nextUnits
                    || (ending.rest > 4
                        && std::memcmp(units + i + 5, values_[size_t(ending.value)].constData() + ending.spelled + 4,
                                       size_t(ending.rest - 4) * 2)
                            != 0))
                    continue;
            }
            found.push_back({i + 1 - ending.spelled, ending.value});
        }
    }
    return found;
}

std::vector<ValueAutomaton::Occurrence> ValueAutomaton::grouped(std::vector<Occurrence> found) const
{
    // A stable sort keeps the scan's end order, which is start order per value. A counting sort costs the number of values on every call: worth it only when the occurrences outnumber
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
    std::vector<Occurrence> byValue(found.size());
    for (const Occurrence &occurrence : found)
        byValue[size_t(perValue[size_t(occurrence.value)]++)] = occurrence;
    return byValue;
}

namespace {

// Sorts occurrences that do not overlap by start: bucketed by 64 units, so at most 64 share a bucket.
void sortByStart(std::vector<ValueAutomaton::Occurrence> &occurrences, qsizetype textSize)
{
    using Occurrence = ValueAutomaton::Occurrence;
    const auto byStart = [](const Occurrence &a, const Occurrence &b) { return a.start < b.start; };
    const size_t buckets = size_t(textSize >> 6) + 1;
    if (occurrences.size() < 256 || buckets > 4 * occurrences.size()) {
        std::sort(occurrences.begin(), occurrences.end(), byStart);
        return;
    }
    std::vector<size_t> first(buckets + 1, 0);
    for (const Occurrence &occurrence : occurrences)
        ++first[size_t(occurrence.start >> 6) + 1];
    for (size_t b = 1; b <= buckets; ++b)
        first[b] += first[b - 1];
    std::vector<Occurrence> sorted(occurrences.size());
    std::vector<size_t> next(first.begin(), first.end() - 1);
    for (const Occurrence &occurrence : occurrences)
        sorted[next[size_t(occurrence.start >> 6)]++] = occurrence;
    for (size_t b = 0; b < buckets; ++b) {
        if (first[b + 1] - first[b] > 1)
            std::sort(sorted.begin() + qsizetype(first[b]), sorted.begin() + qsizetype(first[b + 1]), byStart);
    }
    occurrences.swap(sorted);
}

} // namespace

std::vector<ValueAutomaton::Occurrence> ValueAutomaton::accepted(const QString &text) const
{
    std::vector<Occurrence> found = scan(text);
    if (found.empty())
        return {};
    // Occurrences that touch no other (the tokens of a text being restored, as a rule) are all replaced whatever
    // the order, and the scan found them in text order already. Grouping them by value would then only scatter
    // them over a large text, at a cost that grows faster than the text.
    bool apart = true;
    for (size_t k = 1; apart && k < found.size(); ++k)
        apart = found[k].start >= found[k - 1].start + lengths_[size_t(found[k - 1].value)];
    if (apart)
        return found;
    const std::vector<Occurrence> occurrences = grouped(std::move(found));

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
    sortByStart(accepted, text.size());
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

std::vector<ValueReplacer::Occurrence> ValueReplacer::occurrences(const QString &text) const
{
    return automaton_->scan(text);
}

qsizetype ValueReplacer::length(int32_t value) const
{
    return automaton_->length(value);
}

} // namespace verindo
