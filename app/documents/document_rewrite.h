#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace verindo {

// One replacement in a text: `length` UTF-16 units from `start` become `text`.
struct TextEdit
{
    qsizetype start = 0;
    qsizetype length = 0;
    QString text;
};
using TextEdits = std::vector<TextEdit>;

// Finds the replacements to make in one text unit (a paragraph, a cell, a file), sorted by start and not
// overlapping; each edit is one counted replacement. An empty result leaves the unit untouched.
using EditFinder = std::function<TextEdits(const QString &text)>;

// The text with every edit applied; the text itself when edits is empty.
QString applyEdits(const QString &text, const TextEdits &edits);

// One change inside one run of a paragraph: `length` units of run `run`'s text from `start` become `text`.
struct RunEdit
{
    qsizetype run = 0;
    qsizetype start = 0;
    qsizetype length = 0;
    QString text;
};

// Turns edits on the joined texts of a paragraph's runs into changes of single runs: a replacement goes into the
// run where its match starts, and the matched characters are cut from every run they span. The changes come back
// to front, so applying them in order never shifts one still to come. No edits give no changes.
std::vector<RunEdit> planRunEdits(const QStringList &runTexts, const TextEdits &edits);

// The number of replacements that rewriting a document made.
using ReplacementCount = qint64;

// Text copy: src decoded as UTF-8 (one byte-order mark dropped) or else cp932, else as UTF-8 with U+FFFD for
// every ill-formed sequence; line ends unified; the edits applied; written at dst atomically in UTF-8, with a
// byte-order mark when asked, every line ending in CR LF. Returns the count. Throws Error naming the file when
// src cannot be read or dst written; nothing is written then.
ReplacementCount rewriteTextFile(const QString &src, const QString &dst, const EditFinder &find, bool byteOrderMark);

// Document rewrite of a Word document: body paragraphs (hyperlink runs included), then the paragraphs of the
// body tables' cells, each distinct cell once; only matched characters change. Saves the copy atomically at
// dst and returns the count. Throws Error (naming the file) when src is no Word document or dst cannot be
// written; nothing is written then.
ReplacementCount rewriteWordDocument(const QString &src, const QString &dst, const EditFinder &find);

// Document rewrite of a workbook opened with formulas: every text cell (formula text included) of every
// worksheet; a cell is written only when something in it was replaced. Throws Error for an .xls path, a damaged
// workbook, a new cell text beyond the cell limit (naming sheet and cell) or an unwritable dst; nothing is
// written then.
ReplacementCount rewriteWorkbook(const QString &src, const QString &dst, const EditFinder &find);

// Document rewrite of a presentation: the paragraphs of every top-level text shape and of every top-level
// table's cells, on every slide; only matched characters change. Throws Error as rewriteWordDocument does.
ReplacementCount rewritePresentation(const QString &src, const QString &dst, const EditFinder &find);

} // namespace verindo
