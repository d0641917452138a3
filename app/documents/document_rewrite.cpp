#include "documents/document_rewrite.h"

#include "documents/ooxml/pptx.h"
#include "documents/ooxml/xlsx.h"
#include "documents/unshown_rewrite.h"

using namespace Qt::StringLiterals;

namespace verindo {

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
