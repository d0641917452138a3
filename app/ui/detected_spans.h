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

namespace verindo {

// The stretches of content to highlight before masking, joined into tag ranges: every match of
// each pattern that options switch on, and for every word of words (in any order; an empty word
// is skipped) its occurrences found left to right without overlapping each other. A stretch whose
// exact text is one of excludes is left out; a longer stretch around it stays. Empty content:
// no ranges.
QList<TextRange> detected_ranges(const QString &content, const MaskingOptions &options, const QStringList &words,
                                 const QSet<QString> &excludes);

// Every token-shaped stretch of content ("≪仮", one or more characters other than "≫", "≫"), left
// to right, joined into tag ranges. Empty content: no ranges.
QList<TextRange> token_ranges(const QString &content);

// The stretches of text that hold one of words (empty words skipped), every occurrence of each
// word, unsorted and possibly overlapping. No word or empty text: none.
QList<TextRange> word_occurrences(const QString &text, const QSet<QString> &words);

} // namespace verindo
