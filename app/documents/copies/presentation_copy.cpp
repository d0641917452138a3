#include "documents/copies/copies.h"

#include "documents/ooxml/pptx.h"
#include "documents/ooxml/unshown.h"
#include "engine/background.h"

#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <deque>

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

// One slide rewritten: its shapes' paragraphs as shown, then the rest of the slide.
RewriteCount rewriteSlide(XmlPart &part, const RewriteFinders &finders)
{
    UnshownWalk walk;
    RewriteCount total;
    for (const SlideShape &shape : slideOf(part).shapes()) {
        if (const std::optional<TextFrame> frame = shape.textFrame())
            rewriteFrame(*frame, part, finders, walk, total);
    }
    total.unshown += rewriteUnshownPart(part, finders.unshown, walk);
    return total;
}

// One slide of a run rewritten: the part as it is to be written (none when it did not change) and its count.
struct SlideRewrite
{
    QString name;
    std::optional<QByteArray> written;
    RewriteCount count;
};

// Parses and rewrites a run of slides one after the other, each tree let go before the next is built.
std::vector<SlideRewrite> rewriteSlides(const Package &package, std::vector<std::unique_ptr<XmlPart>> &slides,
                                        const RewriteFinders &finders)
{
    std::vector<SlideRewrite> rewritten;
    for (std::unique_ptr<XmlPart> &part : slides) {
        package.parseLoaded(*part);
        SlideRewrite &slide = rewritten.emplace_back(SlideRewrite{part->name, {}, rewriteSlide(*part, finders)});
        if (part->changed) {
            // Written in one piece of memory: the part grows little, if at all.
            QByteArray &written = slide.written.emplace();
            written.reserve(part->buffer.size() + part->buffer.size() / 8);
            appendXml(written, part->doc);
        }
        part.reset();
    }
    return rewritten;
}

// Slides go to a thread in runs of at least this many bytes (most slides are more): a few small slides are
// handed over together, and few are read ahead of the threads, as each run waits whole in memory.
constexpr qsizetype runBytes = qsizetype(1) << 14;

} // namespace

RewriteCount rewritePresentation(const QString &src, const QString &dst, const RewriteFinders &finders)
{
    Package package(src, u"プレゼンテーション"_s);
    UnshownWalk walk = unshownWalk(finders);
    RewriteCount total;
    // Slide by slide, as Word's main part is block by block: the slides never stand as trees all at once. This
    // thread reads the slides and deflates what comes back; with finders that can search apart, runs of slides are
    // parsed and rewritten on a few other threads meanwhile, and taken in in their order.
    const int lanes = std::clamp(QThread::idealThreadCount(), 1, 4);
    struct Run
    {
        std::future<std::vector<SlideRewrite>> rewritten;
        std::function<void()> take;
    };
    std::deque<Run> running;
    // The runs read the package and the finders: they end before either goes.
    const auto waitForRuns = qScopeGuard([&running] {
        for (Run &run : running)
            run.rewritten.wait();
    });
    WorkLanes threads(lanes);
    const auto takeIn = [&](std::vector<SlideRewrite> rewritten, const std::function<void()> &take) {
        for (SlideRewrite &slide : rewritten) {
            if (slide.written)
                package.replacePart(slide.name, *slide.written);
            total.shown += slide.count.shown;
            total.unshown += slide.count.unshown;
        }
        if (take)
            take();
    };
    const auto takeOldest = [&] {
        Run run = std::move(running.front());
        running.pop_front();
        takeIn(run.rewritten.get(), run.take);
    };
    std::vector<std::unique_ptr<XmlPart>> slides;
    qsizetype slideBytes = 0;
    const auto hand = [&] {
        if (!finders.apart) {
            takeIn(rewriteSlides(package, slides, finders), {});
        } else {
            if (running.size() > size_t(lanes))
                takeOldest();
            auto [apart, take] = finders.apart();
            running.push_back({threads.add([&package, parts = std::move(slides), apart]() mutable {
                                   return rewriteSlides(package, parts, apart);
                               }),
                               std::move(take)});
        }
        slides.clear();
        slideBytes = 0;
    };
    for (const QString &name : presentationSlideParts(package)) {
        slides.push_back(package.loadXml(name));
        slideBytes += slides.back()->buffer.size();
        walk.skipParts.insert(name.toLower());
        if (slideBytes >= runBytes)
            hand();
    }
    if (!slides.empty())
        hand();
    while (!running.empty())
        takeOldest();
    total.unshown += rewriteUnshownParts(package, finders.unshown, walk);
    if (!dst.isEmpty())
        package.save(dst);
    return total;
}

} // namespace verindo
