/*
 * Keeps the pairs in a vector and their positions in a string index; both must change together.
 */
#include "engine/mapping.h"

namespace verindo {

void Mapping::insert(const QString &value, const QString &token)
{
    // A miss already records the next position, so the pair must then be appended.
    const qsizetype found = index_.findOrInsert(value, qsizetype(pairs_.size()), [this](qsizetype i) -> const QString & {
        return pairs_[size_t(i)].first;
    });
    if (found >= 0)
        pairs_[size_t(found)].second = token;
    else
        pairs_.emplace_back(value, token);
}

QString Mapping::value(const QString &original) const
{
    const qsizetype found = find(original);
    // A stored empty token reads the same as no entry; contains() tells them apart.
    return found < 0 ? QString() : pairs_[size_t(found)].second;
}

void Mapping::clear()
{
    pairs_.clear();
    // Old positions would point past the emptied pairs.
    index_ = StringIndex();
}

} // namespace verindo
