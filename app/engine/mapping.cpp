#include "engine/mapping.h"

namespace verindo {

void Mapping::insert(const QString &value, const QString &token)
{
    const qsizetype found = find(value);
    if (found >= 0) {
        pairs_[size_t(found)].second = token;
        return;
    }
    index_.insert(value, qsizetype(pairs_.size()));
    pairs_.emplace_back(value, token);
}

QString Mapping::value(const QString &original) const
{
    const qsizetype found = find(original);
    return found < 0 ? QString() : pairs_[size_t(found)].second;
}

void Mapping::clear()
{
    pairs_.clear();
    index_ = StringIndex();
}

} // namespace verindo
