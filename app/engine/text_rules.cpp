/*
 * Keeps one white-space set in two forms, a regular-expression class body and a code point test
 * that drives the trimming, and measures and cuts text by code points instead of UTF-16 units.
 */
#include "engine/text_rules.h"

namespace verindo {

QString whiteSpaceClassBody()
{
    return QStringLiteral("\\x{0009}-\\x{000D}\\x{001C}-\\x{001F}\\x{0020}\\x{0085}\\x{00A0}\\x{1680}"
                          "\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}");
}

bool isWhiteSpace(char32_t c)
{
    // Must accept the same set as whiteSpaceClassBody(), or trimming and patterns would disagree.
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

QString stripText(const QString &text)
{
    // Every white-space code point is in the BMP, so UTF-16 units can be tested one by one.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhiteSpace(text.at(begin).unicode()))
        ++begin;
    // Stopping at begin makes all-blank text come out empty.
    while (end > begin && isWhiteSpace(text.at(end - 1).unicode()))
        --end;
    return text.mid(begin, end - begin);
}

qsizetype codePointLength(const QString &text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only a low surrogate right after a high one is skipped, so a lone surrogate counts as
        // one.
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++n;
    }
    return n;
}

QString codePointLeft(const QString &text, qsizetype n)
{
    qsizetype i = 0;
    // A pair is stepped over whole, so the cut cannot split it: for a pair followed by "a", n = 1
    // ends with i = 2.
    for (qsizetype count = 0; i < text.size() && count < n; ++count)
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
    return text.left(i);
}

} // namespace verindo
