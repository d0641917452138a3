#pragma once

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

// Person-name candidates from the tables of workbooks, Word documents and
// presentations: a column (or row) whose first cell names a person-name field and
// whose other cells mostly look like names gives all its non-empty cells.
//
// A header kind is one of the texts "givenname", "fullname", "surname", "kana";
// the empty text stands for "no kind".

namespace verindo {

// The surname dictionary: 326 family names (kanji and a few katakana readings), built once.
const QSet<QString> &SURNAMES();

// Header keywords, built once. Given names are compared with the whole header; the
// others are searched for anywhere in it.
const QSet<QString> &KW_GIVENNAME();
const QSet<QString> &KW_FULLNAME();
const QSet<QString> &KW_PERSON();
const QSet<QString> &KW_SURNAME();
const QSet<QString> &KW_KANA();

// 2 to 12 characters of hiragana, katakana, sound marks, ・, ー, ヴ or white space, whole value.
const QRegularExpression &RE_KANA_NAME();
// 1 to 4 characters of CJK unified ideographs (U+4E00..U+9FFF) or hiragana ぁ..ん, whole value.
const QRegularExpression &RE_KANJI_SHORT();

// The header kind of a header cell's text (stripped first); empty for blank text or no keyword.
QString header_type(const QString &text);

// Whether one cell's text (stripped first) looks like a name of kind htype; blank, placeholder
// values ("None", "-", "－", "—", "N/A") and unknown or empty kinds never do.
bool is_hit(const QString &text, const QString &htype);

// The share of valid cells (not blank, not "None" once stripped) that hit for htype; 0.0 when
// no cell is valid.
double hit_rate(const QStringList &cells, const QString &htype);

// Name candidates from the tables of the document at path, chosen by the text after the last
// "." of the lower-cased path (xlsx and xls, docx, pptx): distinct stripped cell texts of every
// headed column or row whose hit rate reaches threshold, in code-point order. Never throws:
// any other extension and every failure (missing, damaged or .xls file) give the empty list.
QStringList analyze_file(const QString &path, double threshold = 0.6);

// The same for a workbook: each worksheet is a table; cells holding 0, 0.0, false or a zero
// duration read as empty and "None" never becomes a candidate. Throws Error when the workbook
// cannot be read.
QStringList analyze_excel(const QString &path, double threshold = 0.6);

// The same for the body tables of a Word document (nested tables are not examined). Throws
// Error when the document cannot be read or a row lacks a cell that a pass reads.
QStringList analyze_docx(const QString &path, double threshold = 0.6);

// The same for the tables of a presentation's top-level shapes (tables in groups are not
// examined). Throws Error when it cannot be read or a row lacks a cell that a pass reads.
QStringList analyze_pptx(const QString &path, double threshold = 0.6);

} // namespace verindo
