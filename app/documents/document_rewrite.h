#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <span>
#include <type_traits>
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

// Paragraph rewrite over any kind of run: the runs' texts are searched joined, so a value is found across
// changes of formatting, and each run only loses or gains the characters of the matches it holds.
template<typename Run, typename Replace>
ReplacementCount rewriteRuns(std::vector<Run> runs, const EditFinder &find, Replace replaceInRun)
{
    if (runs.empty())
        return 0;
    QStringList texts;
    texts.reserve(qsizetype(runs.size()));
    for (const Run &run : runs)
        texts.append(run.text());
    const TextEdits edits = find(texts.join(QString()));
    if (edits.empty())
        return 0;
    const std::vector<RunEdit> plan = planRunEdits(texts, edits);
    if constexpr (std::is_invocable_v<Replace, Run &, std::span<const RunEdit>>) {
        // The changes of one run together (they come one after the other), for runs that do them in one go.
        for (size_t first = 0, last = 0; first < plan.size(); first = last) {
            while (last < plan.size() && plan[last].run == plan[first].run)
                ++last;
            replaceInRun(runs[size_t(plan[first].run)], std::span<const RunEdit>(plan.data() + first, last - first));
        }
    } else {
        for (const RunEdit &change : plan)
            replaceInRun(runs[size_t(change.run)], change);
    }
    return ReplacementCount(edits.size());
}


// Text copy: src decoded as UTF-8 (one byte-order mark dropped) or else cp932, else as UTF-8 with U+FFFD for
// every ill-formed sequence; line ends unified; the edits applied; written at dst atomically in UTF-8, with a
// byte-order mark when asked, every line ending in CR LF. Returns the count. Throws Error naming the file when
// src cannot be read or dst written; nothing is written then.
ReplacementCount rewriteTextFile(const QString &src, const QString &dst, const EditFinder &find, bool byteOrderMark);

// What a document rewrite looks for: `shown` in the text the preview shows (its replacements are the count the
// user reviewed), `unshown` everywhere else in the package (headers, notes, comments, charts, properties, link
// targets ...). Masking and restoring use one finder for both; listing what a copy still holds uses only `unshown`.
struct RewriteFinders
{
    EditFinder shown;
    EditFinder unshown;
    // Masking leaves out the document's thumbnail, a picture of its first page as it was, and the folder a
    // workbook was last saved in.
    bool dropThumbnail = false;
};

// The replacements of one document rewrite, apart for what the preview shows and for the rest.
struct RewriteCount
{
    ReplacementCount shown = 0;
    ReplacementCount unshown = 0;
};

// Document rewrite of a Word document: body paragraphs (hyperlink runs included), then the paragraphs of the
// body tables' cells, each distinct cell once, counted as shown; then every other text of every part, counted
// apart. Only matched characters change. Saves the copy atomically at dst (nothing is saved when dst is empty).
// Throws Error (naming the file) when src is no Word document or dst cannot be written; nothing is written then.
RewriteCount rewriteWordDocument(const QString &src, const QString &dst, const RewriteFinders &find);

// Document rewrite of a workbook: every text cell value (formula string literals included) of every worksheet,
// counted as shown; then every other text of the package, counted apart. Throws Error for an .xls path, a damaged
// workbook, a new cell text beyond the cell limit (naming sheet and cell) or an unwritable dst; nothing is
// written then. Nothing is saved when dst is empty.
RewriteCount rewriteWorkbook(const QString &src, const QString &dst, const RewriteFinders &find);

// Document rewrite of a presentation: the paragraphs of every top-level text shape and of every top-level
// table's cells, on every slide, counted as shown; then every other text of the package (groups, notes, charts,
// layouts, masters ...), counted apart. Throws Error as rewriteWordDocument does.
RewriteCount rewritePresentation(const QString &src, const QString &dst, const RewriteFinders &find);

} // namespace verindo
