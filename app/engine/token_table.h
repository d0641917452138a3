#pragma once

#include "engine/mapping.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace verindo {

// Token -> value of a key whose tokens are all bracketed (≪, neither ≪ nor ≫, ≫, as every token the engine writes
// is), for restoring. Each token is kept beside its value in one buffer and each slot says where, so that a
// look-up reads one slot and one stretch of the buffer: the key of a 50 MB text holds a quarter of a million
// tokens, and a look-up that chases separate strings leaves the caches.
class TokenTable
{
public:
    // Empty (usable() false) when a token is not bracketed or the texts are too long for the table.
    explicit TokenTable(const Mapping &mapping);

    bool usable() const { return !slots_.empty(); }

    // The text with every token replaced by its value, as a matcher of the whole key would (of two values with one
    // token the later wins): a token can only start at a ≪ and end at the first ≫ after it, so each ≪ costs one
    // look-up.
    QString replace(const QString &text) const;
    // The same for a piece of a text: cut before a ≪, it gives its part of the whole's result, as no token reaches
    // over such a cut.
    QString replace(QStringView text) const;

private:
    // The replaced text; nothing when text holds no token of the table.
    std::optional<QString> replaced(QStringView text) const;

    struct Slot
    {
        uint32_t hash = 0;
        uint32_t tokenOffset = 0;
        uint32_t tokenLength = 0; // 0: free
        uint32_t valueOffset = 0;
        uint32_t valueLength = 0;
    };

    // The slot that holds token, or the free slot where it belongs.
    size_t find(QStringView token, uint32_t hash) const;

    QString texts_;
    std::vector<Slot> slots_;
    size_t mask_ = 0;
};

} // namespace verindo
