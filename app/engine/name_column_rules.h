#pragma once

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

// The rules by which a table column or row is taken as a column of person names: the
// kind of its header, whether a cell looks like a name, the share of such cells, and
// which of its cells may be proposed. Pure; the tables themselves are read in documents.
//
// A header kind is one of the texts "givenname", "fullname", "surname", "kana";
// the empty text stands for "no kind".

namespace verindo {

// The surname dictionary: 326 family names (kanji and a few katakana readings), built once.
const QSet<QString> &SURNAMES();

// 2 to 12 characters of hiragana, katakana, sound marks, ・, ー, ヴ or white space, whole value.
const QRegularExpression &RE_KANA_NAME();
// 1 to 4 characters of CJK unified ideographs (U+4E00..U+9FFF) or hiragana ぁ..ん, whole value.
const QRegularExpression &RE_KANJI_SHORT();

// The header kind of a header cell's text (stripped first): the whole text one of the given-name
// keywords, else a full-name or person, surname or kana keyword anywhere in it, tried in that
// order; empty for blank text or no keyword.
QString header_type(const QString &text);

// Whether one cell's text (stripped first) looks like a name of kind htype; blank, placeholder
// values ("None", "-", "－", "—", "N/A") and unknown or empty kinds never do.
bool is_hit(const QString &text, const QString &htype);

// The share of valid cells (not blank, not "None" once stripped) that hit for htype; 0.0 when
// no cell is valid.
double hit_rate(const QStringList &cells, const QString &htype);

// Whether the stripped text of a cell in a taken column or row may be proposed as a name: not
// empty, not a placeholder value ("None", "-", "－", "—", "N/A") and holding at least one letter
// (Unicode categories Lu, Ll, Lt, Lo), so dashes, numbers and a lone ー never are.
bool is_candidate(const QString &stripped);

} // namespace verindo
