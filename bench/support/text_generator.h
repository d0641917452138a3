#pragma once

#include <QString>
#include <QStringList>

namespace verindo::bench {

// A generated Japanese business text and words to look for in it.
struct GeneratedText
{
    QString text;
    // Person names, company names and project codes that the text holds.
    QStringList presentWords;
    // Words of the same shapes that the text never holds (each has a character the text never uses).
    QStringList absentWords;
};

// Whether phone numbers, e-mail and postal addresses belong to the people and companies of the text and recur with
// them (as in real papers), or are all drawn anew (a harder case: every one is a value of its own).
enum class Contacts
{
    Shared,
    AllDistinct,
};

// Builds a Japanese business text of about targetUtf8Bytes bytes in UTF-8 from letters, minutes and forms: person
// names with honorifics, titles and form labels, companies with the legal form first and last, amounts, phone
// numbers, e-mail and postal addresses, project codes, line feeds and plain filler. Deterministic: the same
// arguments give the same text on every platform. targetUtf8Bytes <= 0 gives an empty text.
GeneratedText generateJapaneseText(qsizetype targetUtf8Bytes = 10'000'000, quint32 seed = 1,
                                  Contacts contacts = Contacts::Shared);

// count free words, taken in turn from the present and the absent words (fewer when both lists run out).
QStringList freeWordsFor(const GeneratedText &generated, int count);

} // namespace verindo::bench
