#include "engine/mapping.h"

namespace verindo {

void Mapping::insert(const QString &value, const QString &token)
{
    const auto found = index_.constFind(value);
    if (found != index_.constEnd()) {
        pairs_[size_t(*found)].second = token;
        return;
    }
    index_.insert(value, qsizetype(pairs_.size()));
    pairs_.emplace_back(value, token);
}

QString Mapping::value(const QString &original) const
{
    const auto found = index_.constFind(original);
    return found == index_.constEnd() ? QString() : pairs_[size_t(*found)].second;
}

void Mapping::clear()
{
    pairs_.clear();
    index_.clear();
}

} // namespace verindo
