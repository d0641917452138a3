#include "documents/document_rewrite.h"

#include "documents/file_io.h"
#include "documents/ooxml/pptx.h"
#include "documents/ooxml/xlsx.h"
#include "documents/text_codec.h"
#include "documents/unshown_rewrite.h"

#include <algorithm>

using namespace Qt::StringLiterals;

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
        for (qsizetype next = run + 1; next < runTexts.size() && runStart[next] < end; ++next) {
            const qsizetype cut = std::min(end, runStart[next + 1]) - runStart[next];
            if (cut > 0)
                plan.push_back({next, 0, cut, QString()});
        }
    }
    // Edits are sorted and disjoint, so the plan is in ascending order: reversed, earlier offsets stay valid.
    std::reverse(plan.begin(), plan.end());
    return plan;
}

namespace {

ReplacementCount rewriteFrame(const TextFrame &frame, const EditFinder &find, UnshownWalk &walk)
{
    ReplacementCount total = 0;
    for (const TextParagraph &paragraph : frame.paragraphs()) {
        walk.shown.insert(paragraph.node().internal_object());
        total += rewriteRuns(paragraph.runs(), find, [](TextRun &run, const RunEdit &change) {
            // A presentation run holds nothing but its formatting and one text.
            run.setText(run.text().replace(change.start, change.length, change.text));
        });
    }
    return total;
}

} // namespace

ReplacementCount rewriteTextFile(const QString &src, const QString &dst, const EditFinder &find, bool byteOrderMark)
{
    const QByteArray bytes = readFileBytes(src);
    std::optional<QString> decoded = decodeFirst(bytes, copyEncodings());
    if (!decoded) {
        decoded = normalizeLineEnds(decodeUtf8Lenient(bytes));
        // The copy's own byte-order mark is the only one it gets.
        if (decoded->startsWith(QChar(0xFEFF)))
            decoded->remove(0, 1);
    }
    const TextEdits edits = find(*decoded);
    QString text = applyEdits(*decoded, edits);
    text = withCrLf(text);
    QByteArray out = byteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    out += text.toUtf8();
    writeFileAtomically(dst, out);
    return ReplacementCount(edits.size());
}

RewriteCount rewritePresentation(const QString &src, const QString &dst, const RewriteFinders &finders)
{
    Presentation presentation(src);
    const EditFinder &find = finders.shown;
    UnshownWalk walk;
    walk.dropThumbnail = finders.dropThumbnail;
    RewriteCount total;
    for (const Slide &slide : presentation.slides()) {
        for (const SlideShape &shape : slide.shapes()) {
            if (const std::optional<TextFrame> frame = shape.textFrame()) {
                total.shown += rewriteFrame(*frame, find, walk);
            }
        }
    }
    total.unshown = rewriteUnshownParts(presentation.package(), finders.unshown, walk);
    if (!dst.isEmpty())
        presentation.save(dst);
    return total;
}

} // namespace verindo
