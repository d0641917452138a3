#pragma once

#include <QString>

namespace verindo {

// The 29 white-space code points of the system's text rules, as the inside of a
// regular-expression character class. PCRE2's \s lacks U+001C..U+001F, so patterns
// substitute this for \s.
QString whiteSpaceClassBody();

// True when the code point is one of the 29 white-space code points.
bool isWhiteSpace(char32_t codePoint);

// The text without white space (the 29 code points) at both ends; empty stays empty.
QString stripText(const QString &text);

// Length in code points (a surrogate pair counts once).
qsizetype codePointLength(const QString &text);

// The first n code points of text (all of it when it is shorter).
QString codePointLeft(const QString &text, qsizetype n);

} // namespace verindo
