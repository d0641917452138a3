#include "documents/copies/copies.h"

#include "documents/ooxml/pptx.h"
#include "documents/ooxml/unshown.h"

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

// The paragraphs of a shape's text, as the preview reads them: their runs, joined. The text of their fields
// (a:fld), which the preview leaves out and the walk over unshown texts passes by in a paragraph counted as
// shown, is searched on its own.
void rewriteFrame(const TextFrame &frame, XmlPart &part, const RewriteFinders &finders, UnshownWalk &walk,
                  RewriteCount &total)
{
    for (const TextParagraph &paragraph : frame.paragraphs()) {
        walk.shown.insert(paragraph.node().internal_object());
        total.shown += rewriteRuns(paragraph.runs(), finders.shown, [](TextRun &run, const RunEdit &change) {
            // A presentation run holds nothing but its formatting and one text.
            run.setText(run.text().replace(change.start, change.length, change.text));
        });
        for (pugi::xml_node node : paragraph.node().children("a:fld")) {
            TextRun field(node, &part);
            const QString text = field.text();
            const TextEdits edits = finders.unshown(text);
            if (edits.empty())
                continue;
            field.setText(applyEdits(text, edits));
            total.unshown += ReplacementCount(edits.size());
        }
    }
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
                rewriteFrame(*frame, part, finders, walk, total);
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
