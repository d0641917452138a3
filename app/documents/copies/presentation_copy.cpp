#include "documents/copies/copies.h"

#include "documents/ooxml/pptx.h"
#include "documents/ooxml/xlsx.h"
#include "documents/ooxml/unshown.h"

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
    Package package(src, u"プレゼンテーション"_s);
    UnshownWalk walk = unshownWalk(finders);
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
