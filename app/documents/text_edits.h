#pragma once

// The edits every rewrite shares: what a finder returns, how edits apply to a text and to the runs of a
// paragraph, and what a document rewrite is given and counts. Nothing here knows a file format.

#include <QString>
#include <QStringList>

#include <functional>
#include <span>
#include <type_traits>
#include <utility>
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
    // Masking gives a sheet name that its tokens would make longer than a sheet name may be, or the same as
    // another sheet's, a token of its own for the whole name, which the caller keeps in the mapping; without it
    // such a name is cut and numbered.
    std::function<QString(const QString &name)> wholeSheetName = {};
    // Finders that search texts on another thread, side by side with other such finders: what they see is kept
    // apart, and the step returned with them takes it in on the caller's thread, in the order the caller runs
    // those steps. They search texts only (no wholeSheetName). Without it, texts are searched one after the
    // other on the caller's thread.
    std::function<std::pair<RewriteFinders, std::function<void()>>()> apart = {};
};

// Finders that search every text with find, which only reads: texts are searched side by side through it as it
// is (never copied), so find must outlive them.
RewriteFinders readOnlyFinders(const EditFinder &find, bool dropThumbnail = false);

// The replacements of one document rewrite, apart for what the preview shows and for the rest.
struct RewriteCount
{
    ReplacementCount shown = 0;
    ReplacementCount unshown = 0;
};

// A document rewrite: src rewritten with the finders into a copy at dst (nothing saved when dst is empty).
using DocumentRewrite = RewriteCount (*)(const QString &src, const QString &dst, const RewriteFinders &find);

} // namespace verindo
