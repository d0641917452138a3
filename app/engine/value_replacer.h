#pragma once

#include <QString>

#include <cstdint>

#include <memory>
#include <utility>
#include <vector>

namespace verindo {

class ValueAutomaton;

// Replaces many values in a text at once. The result is the same as replacing each value in turn (whole text, left
// to right, non-overlapping, one pass), except that a value never matches inside or across a replacement placed
// before it. The cost grows with the text's length plus the number of occurrences, not with the number of values.
class ValueReplacer
{
public:
    // pairs in processing order (the caller sorts: longest value first, stable); value -> replacement. An empty value
    // is ignored, and a value given twice keeps its first replacement.
    explicit ValueReplacer(const std::vector<std::pair<QString, QString>> &ordered_pairs);
    ~ValueReplacer();
    ValueReplacer(const ValueReplacer &) = default;
    ValueReplacer &operator=(const ValueReplacer &) = default;

    // The text with the values replaced; an empty text, or no value, gives the text back unchanged. count (optional)
    // receives the number of occurrences replaced.
    QString replace(const QString &text, qsizetype *count = nullptr) const;

    // One replacement that replace() makes: `length` UTF-16 units of the text from `start` become `replacement`.
    struct Match
    {
        qsizetype start;
        qsizetype length;
        QString replacement;
    };
    // The replacements that replace() makes in text, sorted by start; none for an empty text or no value.
    std::vector<Match> matches(const QString &text) const;

    // Where a value occurs in a text: `value` is its place in the pairs given to the constructor.
    struct Occurrence
    {
        qsizetype start;
        int32_t value;
    };
    // Every occurrence of every value in text, each value's own overlapping ones too, regardless of the others,
    // as one scan meets them: each value's by start, the values mixed; a value given twice is found at its first
    // place only.
    // One pass over the text: the cost grows with its length plus the number of occurrences.
    std::vector<Occurrence> occurrences(const QString &text) const;
    // The length of the value at place value, in UTF-16 units.
    qsizetype length(int32_t value) const;

private:
    std::shared_ptr<const ValueAutomaton> automaton_;
};

} // namespace verindo
