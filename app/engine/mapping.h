#pragma once

#include "engine/string_index.h"

#include <QString>

#include <utility>
#include <vector>

namespace verindo {

// Original value -> pseudonym token, in insertion order. Storing an existing value
// changes its token but keeps its position.
class Mapping
{
public:
    using Pair = std::pair<QString, QString>;

    // Stores token under value; a new value goes to the end of the order.
    void insert(const QString &value, const QString &token);
    bool contains(const QString &value) const { return find(value) >= 0; }
    // The token of value, or an empty string when value is not mapped.
    QString value(const QString &original) const;
    qsizetype size() const { return qsizetype(pairs_.size()); }
    bool isEmpty() const { return pairs_.empty(); }
    // The pairs in insertion order.
    const std::vector<Pair> &pairs() const { return pairs_; }
    std::vector<Pair>::const_iterator begin() const { return pairs_.begin(); }
    std::vector<Pair>::const_iterator end() const { return pairs_.end(); }
    void clear();

    friend bool operator==(const Mapping &a, const Mapping &b) { return a.pairs_ == b.pairs_; }

private:
    qsizetype find(const QString &value) const
    {
        return index_.find(value, [this](qsizetype i) -> const QString & { return pairs_[size_t(i)].first; });
    }

    std::vector<Pair> pairs_;
    // Not QHash: a masking run stores a hundred thousand values, and qHash's seeded hash was most of its cost.
    StringIndex index_;
};

} // namespace verindo
