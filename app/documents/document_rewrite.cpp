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
    Package package(src, u"プレゼンテーション"_s);
    UnshownWalk walk;
    walk.dropThumbnail = finders.dropThumbnail;
    RewriteCount total;
    // Slide by slide, as Word's main part is block by block: each slide is parsed, searched, written and let go
    // before the next, so that the slides never stand as trees all at once.
    for (const QString &name : presentationSlideParts(package)) {
        XmlPart &part = package.xml(name);
        for (const SlideShape &shape : slideOf(part).shapes()) {
            if (const std::optional<TextFrame> frame = shape.textFrame())
                total.shown += rewriteFrame(*frame, finders.shown, walk);
        }
        total.unshown += rewriteUnshownPart(part, finders.unshown, walk);
        // The tree goes now: what it held must not be taken for another tree's nodes.
        walk.shown.clear();
        package.releasePart(name);
        walk.skipParts.insert(name.toLower());
    }
    total.unshown += rewriteUnshownParts(package, finders.unshown, walk);
    if (!dst.isEmpty())
        package.save(dst);
    return total;
}

} // namespace verindo
