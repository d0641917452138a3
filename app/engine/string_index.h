#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace verindo {

// Finds the position of a text among texts kept elsewhere (a vector the caller owns), without a node allocation
// per entry: a masking run looks up every collected value, often a hundred thousand of them.
class StringIndex
{
public:
    // The position stored for text, or -1. texts(i) gives the text at position i.
    template <typename Texts> qsizetype find(QStringView text, const Texts &texts) const
    {
        if (slots_.empty())
            return -1;
        const uint32_t hash = hashOf(text);
        for (size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
            const Slot &s = slots_[slot];
            if (s.position < 0)
                return -1;
            if (s.hash == hash && texts(s.position) == text)
                return s.position;
        }
    }

    // Records position for text, which must not be in the index yet.
    void insert(QStringView text, qsizetype position)
    {
        if ((size_ + 1) * 2 > slots_.size())
            grow();
        place({hashOf(text), position});
        ++size_;
    }

    // The position stored for text; when there is none, records position for it and returns -1. Hashes text once.
    template <typename Texts> qsizetype findOrInsert(QStringView text, qsizetype position, const Texts &texts)
    {
        if ((size_ + 1) * 2 > slots_.size())
            grow();
        const uint32_t hash = hashOf(text);
        size_t slot = hash & mask_;
        for (; slots_[slot].position >= 0; slot = (slot + 1) & mask_) {
            if (slots_[slot].hash == hash && texts(slots_[slot].position) == text)
                return slots_[slot].position;
        }
        slots_[slot] = {hash, position};
        ++size_;
        return -1;
    }

    // FNV-1a over the UTF-16 units with a final mix: cheaper than qHash for the short texts kept here.
    static uint32_t hashOf(QStringView text)
    {
        uint64_t hash = 0xCBF29CE484222325ULL;
        for (const QChar ch : text)
            hash = (hash ^ ch.unicode()) * 0x100000001B3ULL;
        hash ^= hash >> 29;
        hash *= 0xBF58476D1CE4E5B9ULL;
        return uint32_t(hash ^ (hash >> 32));
    }

private:
    struct Slot
    {
        uint32_t hash;
        qsizetype position;
    };

    void place(const Slot &entry)
    {
        size_t slot = entry.hash & mask_;
        while (slots_[slot].position >= 0)
            slot = (slot + 1) & mask_;
        slots_[slot] = entry;
    }

    void grow()
    {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{0, -1});
        mask_ = slots_.size() - 1;
        for (const Slot &entry : old) {
            if (entry.position >= 0)
                place(entry);
        }
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t size_ = 0;
};

} // namespace verindo
