/*
 * Splices sorted, disjoint edits into a whole text, or breaks them into changes of single runs,
 * each in one forward pass. Both measure offsets in the original text, so edits out of order would
 * land in the wrong place. The finder wrapper passes one finder on by reference.
 */
#include "documents/text_edits.h"

#include <algorithm>

namespace verindo {

QString applyEdits(const QString &text, const TextEdits &edits)
{
    if (edits.empty())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    for (const TextEdit &edit : edits) {
        out += QStringView(text).mid(at, edit.start - at);
        out += edit.text;
        at = edit.start + edit.length;
    }
    out += QStringView(text).mid(at);
    return out;
}

std::vector<RunEdit> planRunEdits(const QStringList &runTexts, const TextEdits &edits)
{
    std::vector<RunEdit> plan;
    if (edits.empty() || runTexts.isEmpty())
        return plan;
    // Runs "ab" and "cd" give 0, 2, 4; the extra last entry bounds the final run.
    std::vector<qsizetype> runStart(runTexts.size() + 1, 0);
    for (qsizetype i = 0; i < runTexts.size(); ++i)
        runStart[i + 1] = runStart[i] + runTexts[i].size();

    qsizetype run = 0;
    for (const TextEdit &edit : edits) {
        const qsizetype end = edit.start + edit.length;
        // The run holding the first matched character; an insertion at the very end goes to the last run.
        while (run + 1 < runTexts.size() && runStart[run + 1] <= edit.start)
            ++run;
        const qsizetype firstEnd = std::min(end, runStart[run + 1]);
        plan.push_back({run, edit.start - runStart[run], firstEnd - edit.start, edit.text});
        // With those runs, replacing offsets 1 to 3 by "X" puts "X" over "b" in run 0 and cuts "c"
        // from run 1.
        for (qsizetype next = run + 1; next < runTexts.size() && runStart[next] < end; ++next) {
            const qsizetype cut = std::min(end, runStart[next + 1]) - runStart[next];
            // An empty run inside the match needs no change.
            if (cut > 0)
                plan.push_back({next, 0, cut, QString()});
        }
    }
    // Edits are sorted and disjoint, so the plan is in ascending order: reversed, earlier offsets stay valid.
    std::reverse(plan.begin(), plan.end());
    return plan;
}

RewriteFinders readOnlyFinders(const EditFinder &find, bool dropThumbnail)
{
    const EditFinder shared = std::cref(find);
    RewriteFinders finders{shared, shared, dropThumbnail};
    // The step is an empty function, since a finder that only reads leaves nothing to take in.
    finders.apart = [shared] { return std::pair{RewriteFinders{shared, shared}, std::function<void()>()}; };
    return finders;
}

} // namespace verindo
