/*
 * Reads a presentation's slides as thin views over parsed XML and lets the text of single runs be
 * replaced. Opening lists the slide parts, parses each and wraps its shape tree; from there a
 * caller descends from shape to text frame or table, then to paragraphs and runs. The views own
 * nothing: they hold a node handle and a pointer to the part it came from, so an edit lands in the
 * shared document at once. Replacing text also marks that part as changed, and saving is left to
 * the package.
 */
#include "documents/ooxml/pptx.h"

#include <QSet>

#include <cstring>
#include <string>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

// Runs only, or (shown) runs, line breaks as U+000B and the text of fields.
void appendParagraphText(std::string &out, pugi::xml_node paragraph, bool shown)
{
    // Only direct children count, so a run wrapped in another element is passed over. For "ab", a
    // break and "cd" the result is "abcd", or "ab", U+000B, "cd" when shown is set.
    for (pugi::xml_node child : paragraph.children()) {
        if (isElement(child, "a:r"))
            appendXmlNodeText(out, child.child("a:t").child_value());
        else if (shown && isElement(child, "a:fld"))
            appendXmlNodeText(out, child.child("a:t").child_value());
        else if (shown && isElement(child, "a:br"))
            out += '\v';
    }
}

} // namespace

QString TextRun::text() const
{
    return xmlNodeText(node_.child("a:t").child_value());
}

void TextRun::setText(const QString &text)
{
    pugi::xml_node element = node_.child("a:t");
    if (!element)
        element = node_.append_child("a:t");
    // Only the new text stays: a damaged run may carry more text behind an element inside a:t,
    // which the reader never saw and which must not surface in its place.
    while (element.first_child())
        element.remove_child(element.first_child());
    // With its children gone, the element gets one fresh text node here.
    element.text().set(xmlSafeText(text).toUtf8().constData());
    // Set even when the new text equals the old one.
    part_->changed = true;
}

QString TextParagraph::text() const
{
    std::string out;
    appendParagraphText(out, node_, false);
    return textFromUtf8(out);
}

QString TextParagraph::shownText() const
{
    std::string out;
    appendParagraphText(out, node_, true);
    return textFromUtf8(out);
}

std::vector<TextRun> TextParagraph::runs() const
{
    // Takes the same a:r children as text(), in the same order, so positions in that text can be
    // mapped back to these runs.
    std::vector<TextRun> result;
    for (pugi::xml_node run : node_.children("a:r"))
        result.emplace_back(run, part_);
    return result;
}

std::vector<TextParagraph> TextFrame::paragraphs() const
{
    std::vector<TextParagraph> result;
    for (pugi::xml_node paragraph : node_.children("a:p"))
        result.emplace_back(paragraph, part_);
    return result;
}

QString TextFrame::text() const
{
    std::string out;
    // The separator goes before each paragraph but the first, so empty paragraphs still count:
    // "a", "" and "b" give "a\n\nb".
    bool first = true;
    for (pugi::xml_node paragraph : node_.children("a:p")) {
        if (!first)
            out += '\n';
        first = false;
        appendParagraphText(out, paragraph, true);
    }
    return textFromUtf8(out);
}

std::optional<TextFrame> SlideTableCell::textFrame() const
{
    // A table cell keeps its body as a:txBody, whereas a shape uses p:txBody.
    const pugi::xml_node body = node_.child("a:txBody");
    if (!body)
        return std::nullopt;
    return TextFrame(body, part_);
}

QString SlideTableCell::text() const
{
    const std::optional<TextFrame> frame = textFrame();
    return frame ? frame->text() : QString();
}

qsizetype SlideTable::rowCount() const
{
    qsizetype count = 0;
    for ([[maybe_unused]] pugi::xml_node row : node_.children("a:tr"))
        ++count;
    return count;
}

qsizetype SlideTable::columnCount() const
{
    // Counts the declared grid, not the cells of a row; a row with fewer cells makes cell() return
    // nullopt for a column below this count.
    qsizetype count = 0;
    for ([[maybe_unused]] pugi::xml_node column : node_.child("a:tblGrid").children("a:gridCol"))
        ++count;
    return count;
}

std::optional<SlideTableCell> SlideTable::cell(qsizetype row, qsizetype column) const
{
    if (row < 0 || column < 0)
        return std::nullopt;
    // Row 2 is reached by two sibling steps from the first a:tr. Past the last row tr becomes a
    // null node, whose child is null as well, so the one check on tc covers both a missing row and
    // a missing cell.
    pugi::xml_node tr = node_.child("a:tr");
    for (qsizetype r = 0; tr && r < row; ++r)
        tr = tr.next_sibling("a:tr");
    pugi::xml_node tc = tr.child("a:tc");
    for (qsizetype c = 0; tc && c < column; ++c)
        tc = tc.next_sibling("a:tc");
    if (!tc)
        return std::nullopt;
    return SlideTableCell(tc, part_);
}

SlideShape::Kind SlideShape::kind() const
{
    if (isElement(node_, "p:sp"))
        return Kind::Shape;
    if (isElement(node_, "p:grpSp"))
        return Kind::Group;
    if (isElement(node_, "p:graphicFrame"))
        return Kind::GraphicFrame;
    if (isElement(node_, "p:pic"))
        return Kind::Picture;
    if (isElement(node_, "p:cxnSp"))
        return Kind::Connector;
    // Among the elements Slide::shapes() lets through, only p:contentPart ends here.
    return Kind::Other;
}

std::optional<TextFrame> SlideShape::textFrame() const
{
    const pugi::xml_node body = node_.child("p:txBody");
    if (kind() != Kind::Shape || !body)
        return std::nullopt;
    return TextFrame(body, part_);
}

std::optional<SlideTable> SlideShape::table() const
{
    // pugixml returns a null node for a missing child and lets the chain go on, so a frame holding
    // a chart, say, simply yields no table.
    const pugi::xml_node table = node_.child("a:graphic").child("a:graphicData").child("a:tbl");
    if (kind() != Kind::GraphicFrame || !table)
        return std::nullopt;
    return SlideTable(table, part_);
}

std::vector<SlideShape> Slide::shapes() const
{
    std::vector<SlideShape> result;
    for (pugi::xml_node child : tree_.children()) {
        // The tree's own properties are no shapes; alternate content is skipped as a whole.
        if (isElement(child, "p:sp") || isElement(child, "p:grpSp") || isElement(child, "p:graphicFrame")
            || isElement(child, "p:pic") || isElement(child, "p:cxnSp") || isElement(child, "p:contentPart"))
            result.emplace_back(child, part_);
    }
    return result;
}

QStringList presentationSlideParts(Package &package)
{
    const QString main = package.mainPart();
    // Both halves are needed: a Word document's main part also ends in "main+xml", and the family
    // name tells it apart. The "ms-powerpoint" family covers the macro-enabled types.
    const QString type = package.contentType(main);
    if (!type.endsWith(u"main+xml") || !(type.contains(u"presentationml") || type.contains(u"ms-powerpoint")))
        package.fail(u"中身がプレゼンテーションではなく別の種類の文書です"_s);
    const pugi::xml_node presentation = package.xml(main).doc.child("p:presentation");
    if (!presentation)
        package.fail(u"プレゼンテーションの本体が壊れています"_s);
    // A slide listed again is the same slide: read and rewritten twice, its tokens would be masked again.
    QStringList parts;
    QSet<QString> listed;
    // The order of this list is the slide order. A missing or empty list gives no slides and no
    // error.
    for (pugi::xml_node id : presentation.child("p:sldIdLst").children("p:sldId")) {
        const QString slidePart = package.relatedPart(main, QString::fromUtf8(id.attribute("r:id").value()));
        if (slidePart.isEmpty())
            package.fail(u"スライドの参照が壊れています"_s);
        // Compared in lower case, so two spellings of one part name count as one slide; the first
        // spelling is the one returned.
        if (listed.contains(slidePart.toLower()))
            continue;
        listed.insert(slidePart.toLower());
        parts << slidePart;
    }
    return parts;
}

Presentation::Presentation(const QString &path) : package_(std::make_unique<Package>(path, u"プレゼンテーション"_s))
{
    // Each slide keeps a pointer to the part that xml() returned, so slides and all views taken
    // from them must not be used after this object is gone.
    for (const QString &part : presentationSlideParts(*package_))
        slides_.push_back(slideOf(package_->xml(part)));
}

Presentation::~Presentation() = default;

void Presentation::save(const QString &path)
{
    package_->save(path);
}

} // namespace verindo
