#pragma once

// What the masking preview highlights: before masking the stretches that masking would replace,
// after masking the pseudonym tokens. Positions are UTF-16 units of the text, as the preview's
// document counts them.

#include "engine/engine.h"
#include "ui/highlight_navigation.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace verindo {

class ValueReplacer;

// Many words found together in one pass over a text, with the automaton the engine masks with:
// names and companies run into the tens of thousands once detection is on. Built once per word set.
class WordMatcher
{
public:
    WordMatcher() = default;
    // words in any order; empty and repeated ones are dropped.
    explicit WordMatcher(const QStringList &words);

    // The distinct non-empty words, in the order given.
    // The occurrences of every word in text, unsorted. With overlapping false a word's occurrence
    // counts only once its previous one has ended, as a search that goes on after each find does.
    QList<TextRange> find(const QString &text, bool overlapping) const;

private:
    QStringList words_;
    std::shared_ptr<const ValueReplacer> replacer_;
};

// Every match of each value pattern that options switch on, by start, possibly overlapping.
QList<TextRange> pattern_spans(const QString &content, const MaskingOptions &options);

// The stretches of content to highlight before masking, joined into tag ranges: patterns (as
// pattern_spans gives them for content) and for every word of words its occurrences found left to
// right without overlapping each other. A stretch whose exact text is one of excludes is left out;
// a longer stretch around it stays. Empty content: no ranges.
QList<TextRange> detected_ranges(const QString &content, const QList<TextRange> &patterns, const WordMatcher &words,
                                 const QSet<QString> &excludes);

// The same, matching the patterns that options switch on and the words of words (in any order; an
// empty word is skipped).
QList<TextRange> detected_ranges(const QString &content, const MaskingOptions &options, const QStringList &words,
                                 const QSet<QString> &excludes);

// detected_ranges() pass after pass over a preview, redoing only what changed: the patterns run
// again only for another text or other switches, and the automaton is built again only for another
// word set, so ticking one candidate costs one scan for the words.
class DetectedHighlighter
{
public:
    QList<TextRange> ranges(const QString &content, const MaskingOptions &options, const QStringList &words,
                            const QSet<QString> &excludes);
    // Takes patterns as pattern_spans(content, options) for the passes to come.
    void prime(const QString &content, const MaskingOptions &options, const QList<TextRange> &patterns);

private:
    QString content_;
    MaskingOptions options_;
    QList<TextRange> patterns_;
    bool primed_ = false;
    QStringList words_; // as given for matcher_
    WordMatcher matcher_;
};

// Every token-shaped stretch of content ("≪仮", one or more characters other than "≫", "≫"), left
// to right, joined into tag ranges. Empty content: no ranges.
QList<TextRange> token_ranges(const QString &content);

// The stretches of text that hold one of words (empty words skipped), every occurrence of each
// word, unsorted and possibly overlapping. No word or empty text: none.
QList<TextRange> word_occurrences(const QString &text, const QSet<QString> &words);

} // namespace verindo
