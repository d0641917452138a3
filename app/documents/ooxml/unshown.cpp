#include "documents/ooxml/unshown.h"

#include "documents/file_io.h"
#include "documents/ooxml/docx.h"
#include "documents/ooxml/xml_scanner.h"
#include "engine/error.h"

#include <QUrl>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

std::string_view prefixOf(std::string_view name)
{
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

// One element whose text is one piece of a unit (a field code, deleted text, a DrawingML run or field's a:t).
class TextPiece
{
public:
    explicit TextPiece(pugi::xml_node element) : element_(element) {}
    QString text() const { return xmlNodeText(element_.child_value()); }
    void replace(const RunEdit &change)
    {
        replaceElementText(element_, change.start, change.start + change.length, change.text);
    }

private:
    pugi::xml_node element_;
};

// A piece of a DrawingML paragraph: a run or a field (their a:t), or a line break, which reads as U+000B.
class DrawingPiece
{
public:
    explicit DrawingPiece(pugi::xml_node node) : node_(node) {}
    bool isBreak() const { return isElement(node_, "a:br"); }
    QString text() const { return isBreak() ? u"\v"_s : xmlNodeText(node_.child("a:t").child_value()); }
    void replace(const RunEdit &change)
    {
        const pugi::xml_node format = node_.child("a:rPr");
        if (!isBreak()) {
            // A run a match takes whole after a line break goes with it, as the break does: restoring the value
            // writes its lines anew, and a run left empty would be one run more than the original had.
            const QString old = text();
            if (change.start == 0 && change.length == old.size() && change.text.isEmpty() && !old.isEmpty()
                && isElement(node_.previous_sibling(), "a:br")) {
                node_.parent().remove_child(node_);
                return;
            }
            pugi::xml_node element = node_.child("a:t");
            if (!element)
                element = node_.append_child("a:t");
            const QStringList lines = text().replace(change.start, change.length, change.text).split(u'\v');
            setElementText(element, lines.first());
            appendLines(node_, format, lines.mid(1));
            return;
        }
        // A break that a match covers goes with it; new text that starts there takes the break's format.
        pugi::xml_node after = node_;
        const QStringList lines = change.text.split(u'\v');
        if (!lines.first().isEmpty()) {
            pugi::xml_node run = node_.parent().insert_child_after("a:r", after);
            if (format)
                run.append_copy(format);
            setElementText(run.append_child("a:t"), lines.first());
            after = run;
        }
        appendLines(after, format, lines.mid(1));
        node_.parent().remove_child(node_);
    }

private:
    // Restored text may hold line breaks (U+000B), which a slide keeps as a:br between runs of one format.
    static void appendLines(pugi::xml_node after, pugi::xml_node format, const QStringList &lines)
    {
        for (const QString &line : lines) {
            pugi::xml_node lineBreak = after.parent().insert_child_after("a:br", after);
            if (format)
                lineBreak.append_copy(format);
            after = lineBreak;
            if (line.isEmpty())
                continue;
            pugi::xml_node run = after.parent().insert_child_after("a:r", after);
            if (format)
                run.append_copy(format);
            setElementText(run.append_child("a:t"), line);
            after = run;
        }
    }

private:
    pugi::xml_node node_;
};

// Elements whose text is no document text: formulas and cell references, number formats and numeric caches,
// binary data, ink, positions of legacy shapes, and the counts and dates of the document properties.
bool isStructural(std::string_view name)
{
    static const std::unordered_set<std::string_view> local = {
        "f", "formatCode", "numCache", "numLit", "fldData", "binData", "created", "modified", "Pages", "Words",
        "Characters", "CharactersWithSpaces", "Lines", "Paragraphs", "TotalTime", "DocSecurity", "Slides", "Notes",
        "HiddenSlides", "MMClips", "ScaleCrop", "LinksUpToDate", "SharedDoc", "HyperlinksChanged", "AppVersion"};
    static const std::unordered_set<std::string_view> variantTypes = {
        "i1", "i2", "i4", "i8", "int", "ui1", "ui2", "ui4", "ui8", "uint", "r4", "r8", "decimal", "bool", "date",
        "filetime", "cy", "error", "blob", "oblob", "stream", "ostream", "storage", "ostorage", "vstream", "clsid", "cf"};
    const std::string_view prefix = prefixOf(name);
    // The bulk of a document's elements: answered without hashing.
    if (prefix == "w")
        return name == "w:fldData" || name == "w:binData";
    if (prefix == "a" || prefix == "p")
        return false;
    // Ink strokes, and the anchors and cell positions of Excel's legacy comment shapes.
    if (prefix == "inkml" || prefix == "x")
        return true;
    if (prefix == "vt")
        return variantTypes.contains(localName(name));
    return local.contains(localName(name));
}

// More attributes that hold what a person typed, on the elements (local names) that carry them: titles, tags,
// entries, last choices, defaults and help texts of content controls and form fields; bookmark names and the
// links and field codes that name them (rewritten alike, so they still agree); names of pictures, shapes,
// sections, themes, building blocks and custom properties; editors of ranges, the users of shared workbooks and
// their revisions; names, descriptions and connection strings of data connections; slicer captions; the
// placeholder texts of SmartArt.
bool isTypedAttribute(pugi::xml_node element, std::string_view attribute)
{
    // Compared name by name: a large part has millions of attributes, w:val the most, and hashing each one costs
    // more than these comparisons, which mostly stop at the length.
    const auto ownedBy = [&](std::initializer_list<std::string_view> owners) {
        return std::find(owners.begin(), owners.end(), localName(element.name())) != owners.end();
    };
    const std::string_view name = localName(attribute);
    if (name == "val")
        return ownedBy({"alias", "listEntry", "default", "helpText", "statusText", "name", "attr", "lvlText",
                        "description"});
    if (name == "name")
        return ownedBy({"bookmarkStart", "docPr", "cNvPr", "attr", "caption", "userInfo", "property", "custShow",
                        "cSld", "section", "bmk", "theme", "clrScheme", "fontScheme", "connection", "queryTable"});
    if (name == "anchor")
        return ownedBy({"hyperlink"});
    if (name == "instr")
        return ownedBy({"fldSimple"});
    if (name == "ed")
        return ownedBy({"permStart"});
    if (name == "caption")
        return ownedBy({"slicer", "timeline", "slicerCacheDefinition", "timelineCacheDefinition"});
    if (name == "lastValue")
        return ownedBy({"dropDownList", "comboBox"});
    if (name == "description")
        return ownedBy({"connection"});
    if (name == "connection" || name == "command")
        return ownedBy({"dbPr"});
    if (name == "phldrT")
        return ownedBy({"prSet"});
    return name == "userName";
}

// Attributes that carry people's names, e-mail addresses or free text: alternative texts and titles of pictures
// and shapes, tool tips, the authors of comments and tracked changes, the people of comment threads, the items of
// drop-down content controls, document variables, slide tags and the text of WordArt.
bool isTextAttribute(pugi::xml_node element, std::string_view attribute)
{
    const std::string_view name = localName(attribute);
    if (isTypedAttribute(element, attribute))
        return true;
    // Most attributes of a large part are short layout values: a cheap look at the first letter passes them by.
    switch (name.empty() ? '\0' : name.front()) {
    case 'a':
        return name == "author" || name == "alt";
    case 'd':
        return name == "descr" || name == "displayName" || name == "displayText";
    case 'i':
        return name == "initials";
    case 't':
        return name == "title" || name == "tooltip";
    case 'u':
        return name == "userId";
    case 'n': {
        // Comment authors of presentations are named by their name attribute.
        const std::string_view owner = localName(element.name());
        return name == "name" && (owner == "cmAuthor" || owner == "author");
    }
    case 'v': {
        const std::string_view owner = localName(element.name());
        return (name == "value" && owner == "listItem") || (name == "val" && (owner == "docVar" || owner == "tag"));
    }
    case 's':
        return name == "string" && localName(element.name()) == "textpath";
    default:
        return false;
    }
}

// Attributes that hold data on a few elements only, besides the typed ones: a mail merge's query, connection, data
// table, subject and field map (the field names as the merge fields' codes name them, so that a restored copy
// merges again); cube members, by unique name and caption, as slicers and cube formulas keep them, and the
// sources of slicers and timelines; and the sources of data connections, which name the files and folders they
// read.
bool isMergeOrSourceAttribute(pugi::xml_node element, std::string_view attribute)
{
    const std::string_view name = localName(attribute);
    // As in isTextAttribute: most attributes are passed by on their first letter.
    if (name.empty() || !std::strchr("cdinostuv", name.front()))
        return false;
    // Attribute, then the element that carries it (local names). Compared name first, which passes most by at the
    // length: w:val and a:srgbClr's val alone are millions in a large part, too many to hash each. The field map's
    // names (w:name) come with the typed attributes.
    static constexpr std::pair<std::string_view, std::string_view> owned[] = {
        {"val", "query"}, {"val", "connectString"}, {"val", "udl"}, {"val", "table"}, {"val", "addressFieldName"},
        {"val", "mailSubject"}, {"val", "mappedName"}, {"v", "s"}, {"c", "s"}, {"n", "i"}, {"c", "i"},
        {"n", "selection"}, {"uniqueName", "level"}, {"caption", "level"}, {"sourceCaption", "level"},
        {"sourceName", "slicerCacheDefinition"}, {"sourceName", "timelineCacheDefinition"}, {"odcFile", "connection"},
        {"sourceFile", "connection"}, {"sourceFile", "textPr"}, {"connection", "oledbPr"}, {"name", "dbTable"},
        {"text", "dbCommand"}, {"url", "webPr"}};
    std::string_view owner;
    for (const auto &[ownedName, ownerName] : owned) {
        if (ownedName != name)
            continue;
        if (owner.empty())
            owner = localName(element.name());
        if (owner == ownerName)
            return true;
    }
    return false;
}

class Walker
{
public:
    Walker(const EditFinder &find, const UnshownWalk &walk) : find_(find), walk_(walk) {}

    ReplacementCount rewrite(XmlPart &part, bool relationships)
    {
        part_ = &part;
        count_ = 0;
        // Custom XML a program stores in a document holds its data in attributes as often as in text.
        customXml_ = part.name.startsWith(u"customXml/", Qt::CaseInsensitive);
        if (relationships)
            rewriteRelationships(part.doc);
        else
            visit(part.doc, false);
        if (count_ > 0)
            part.changed = true;
        return count_;
    }

private:
    template<typename Piece>
    void rewritePieces(std::vector<Piece> pieces)
    {
        if constexpr (std::is_same_v<Piece, WordRun>) {
            count_ += rewriteRuns(std::move(pieces), find_,
                                  [](WordRun &run, std::span<const RunEdit> changes) { run.replaceTexts(changes); });
        } else {
            count_ += rewriteRuns(std::move(pieces), find_, [](Piece &piece, const RunEdit &change) { piece.replace(change); });
        }
    }

    // A text node, comment, instruction or attribute value searched as one text.
    template<typename Node>
    void rewriteValue(Node node)
    {
        const QString text = xmlNodeText(node.value());
        const TextEdits edits = find_(text);
        if (edits.empty())
            return;
        node.set_value(xmlSafeText(applyEdits(text, edits)).toUtf8().constData());
        count_ += ReplacementCount(edits.size());
    }

    // A Word paragraph's runs that no shown pass searched, its field codes and its deleted text, each searched
    // joined; the reading of ruby text is searched on its own, as it stands apart from the text it explains.
    void rewriteWordParagraph(pugi::xml_node paragraph)
    {
        std::vector<WordRun> runs;
        std::vector<TextPiece> codes;
        std::vector<TextPiece> deleted;
        collectWordPieces(paragraph, runs, codes, deleted, walk_.shown.contains(paragraph.internal_object()) ? 2 : 0);
        rewritePieces(std::move(runs));
        rewritePieces(std::move(codes));
        rewritePieces(std::move(deleted));
    }

    // shownLevels: how many levels below node hold runs that the shown pass read (its direct runs, then those
    // of its hyperlinks); 0 when it read none.
    void collectWordPieces(pugi::xml_node node, std::vector<WordRun> &runs, std::vector<TextPiece> &codes,
                           std::vector<TextPiece> &deleted, int shownLevels)
    {
        // Tree walks of a large part visit millions of nodes: sibling links and one look at each name.
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element)
                continue;
            const std::string_view name = child.name();
            // A paragraph inside (a text box) and a ruby reading are units of their own; formatting holds no text.
            if (name == "w:p" || name == "w:rt" || name == "w:rPr" || name == "w:pPr")
                continue;
            if (shownLevels == 0 && name == "w:r")
                runs.emplace_back(child, part_);
            if (name == "w:instrText" || name == "w:delInstrText")
                codes.emplace_back(child);
            else if (name == "w:delText")
                deleted.emplace_back(child);
            else
                collectWordPieces(child, runs, codes, deleted, shownLevels == 2 && name == "w:hyperlink" ? 1 : 0);
        }
    }

    void rewriteRuby(pugi::xml_node reading)
    {
        std::vector<WordRun> runs;
        for (pugi::xml_node run : reading.children("w:r"))
            runs.emplace_back(run, part_);
        rewritePieces(std::move(runs));
    }

    void visit(pugi::xml_node node, bool inParagraph)
    {
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            switch (child.type()) {
            case pugi::node_pcdata:
            case pugi::node_cdata:
                // Text of runs and pieces is rewritten with its paragraph.
                if (!inParagraph || !isPieceText(node))
                    rewriteValue(child);
                break;
            case pugi::node_element:
                visitElement(child, inParagraph);
                break;
            case pugi::node_comment:
            case pugi::node_pi:
                rewriteValue(child);
                break;
            default:
                break;
            }
        }
    }

    static bool isPieceText(pugi::xml_node element)
    {
        return isElement(element, "w:t") || isElement(element, "a:t") || isElement(element, "w:instrText")
               || isElement(element, "w:delInstrText") || isElement(element, "w:delText");
    }

    void visitElement(pugi::xml_node element, bool inParagraph)
    {
        const std::string_view name = element.name();
        for (pugi::xml_attribute attribute = element.first_attribute(); attribute;
             attribute = attribute.next_attribute()) {
            const std::string_view attributeName = attribute.name();
            if (isTextAttribute(element, attributeName) || isMergeOrSourceAttribute(element, attributeName)
                || (customXml_ && !isNamespace(attributeName)))
                rewriteValue(attribute);
        }
        if (name == "c:f" && walk_.reference) {
            for (pugi::xml_node text : element.children()) {
                if (text.type() != pugi::node_pcdata)
                    continue;
                const std::string renamed = walk_.reference(text.value());
                if (renamed != text.value()) {
                    text.set_value(renamed.c_str());
                    part_->changed = true;
                }
            }
            return;
        }
        // Custom XML holds a program's data under prefixes of its own choosing, which say nothing of structure.
        if (!customXml_ && isStructural(name))
            return;
        if (name == "w:p") {
            rewriteWordParagraph(element);
            inParagraph = true;
        } else if (name == "w:rt") {
            rewriteRuby(element);
        } else if (name == "a:p") {
            if (!walk_.shown.contains(element.internal_object()))
                count_ += rewriteDrawingParagraph(element, *part_, find_);
            inParagraph = true;
        }
        visit(element, inParagraph);
    }

    // External targets (web and mail links, linked files) carry addresses; internal ones name parts.
    void rewriteRelationships(pugi::xml_node doc)
    {
        for (pugi::xml_node relationship : doc.child("Relationships").children("Relationship")) {
            if (std::strcmp(relationship.attribute("TargetMode").value(), "External") != 0)
                continue;
            pugi::xml_attribute target = relationship.attribute("Target");
            const QString raw = xmlNodeText(target.value());
            // A link to a name or an address may be percent-encoded; it is searched as it reads, and written
            // encoded again, so that it stays a valid address. Word parts the folders of a file address with
            // backslashes, which stay as they were.
            const bool encoded = raw.contains(u'%');
            const QString decoded = encoded ? QUrl::fromPercentEncoding(raw.toUtf8()) : raw;
            const TextEdits edits = find_(decoded);
            if (edits.empty())
                continue;
            const QString rewritten = applyEdits(decoded, edits);
            target.set_value(encoded ? QUrl::toPercentEncoding(rewritten, "!$&'()*+,;=:@/?#[]~\\").constData()
                                     : xmlSafeText(rewritten).toUtf8().constData());
            count_ += ReplacementCount(edits.size());
        }
    }

    static bool isNamespace(std::string_view attribute)
    {
        return attribute == "xmlns" || attribute.starts_with("xmlns:");
    }

    const EditFinder &find_;
    const UnshownWalk &walk_;
    XmlPart *part_ = nullptr;
    bool customXml_ = false;
    ReplacementCount count_ = 0;
};

// Legacy drawings (VML) written by older programs are not always well-formed XML; their texts are then found
// between the tags, where character data stands.
ReplacementCount rewriteLooseMarkup(Package &package, const QString &name, const EditFinder &find)
{
    const QString markup = textFromUtf8(xmlAsUtf8(package.readPart(name)).toStdString());
    QString out;
    out.reserve(markup.size());
    ReplacementCount count = 0;
    qsizetype at = 0;
    while (at < markup.size()) {
        const qsizetype open = markup.indexOf(u'<', at);
        const qsizetype end = open < 0 ? markup.size() : open;
        const QString text = markup.mid(at, end - at);
        TextEdits edits = find(text);
        count += ReplacementCount(edits.size());
        for (TextEdit &edit : edits)
            edit.text = edit.text.toHtmlEscaped();
        out += applyEdits(text, edits);
        if (open < 0)
            break;
        const qsizetype close = markup.indexOf(u'>', open);
        at = close < 0 ? markup.size() : close + 1;
        out += QStringView(markup).mid(open, at - open);
    }
    if (count > 0)
        package.replacePart(name, out.toUtf8());
    return count;
}

// A thumbnail is a picture of the first page or slide as it was: it would show what the copy hides. It is left
// out together with its relationship and content type; office programs draw a new one when they save. The
// relationship is told by its type, not its id, which a damaged package may give another relationship too.
void dropThumbnails(Package &package)
{
    const auto isThumbnail = [](const QString &type) { return type.endsWith(u"/thumbnail"); };
    QStringList thumbnails;
    QSet<QString> kept; // parts other relationships of the package point to
    for (const Relationship &relationship : package.relationships(QString())) {
        if (relationship.external)
            continue;
        if (isThumbnail(relationship.type))
            thumbnails << relationship.target;
        else
            kept.insert(relationship.target.toLower());
    }
    if (thumbnails.isEmpty())
        return;
    XmlPart &rels = package.xml(u"_rels/.rels"_s);
    for (pugi::xml_node node = rels.doc.child("Relationships").child("Relationship"); node;) {
        const pugi::xml_node next = node.next_sibling("Relationship");
        if (isThumbnail(QString::fromUtf8(node.attribute("Type").value()))
            && std::strcmp(node.attribute("TargetMode").value(), "External") != 0) {
            node.parent().remove_child(node);
            rels.changed = true;
        }
        node = next;
    }
    for (const QString &target : thumbnails) {
        if (kept.contains(target.toLower()))
            continue;
        if (XmlPart *types = package.xmlIfPresent(u"[Content_Types].xml"_s)) {
            for (pugi::xml_node node : types->doc.child("Types").children("Override")) {
                if (QString::fromUtf8(node.attribute("PartName").value()).compare(u'/' + target, Qt::CaseInsensitive)
                    == 0) {
                    node.parent().remove_child(node);
                    types->changed = true;
                    break;
                }
            }
        }
        package.removePart(target);
    }
}

bool isXmlEntry(const QString &name)
{
    return name.endsWith(u".xml", Qt::CaseInsensitive) || name.endsWith(u".rels", Qt::CaseInsensitive)
           || name.endsWith(u".vml", Qt::CaseInsensitive);
}

} // namespace

ReplacementCount rewriteDrawingParagraph(pugi::xml_node paragraph, XmlPart &part, const EditFinder &find)
{
    std::vector<DrawingPiece> pieces;
    for (pugi::xml_node child : paragraph.children()) {
        if (isElement(child, "a:r") || isElement(child, "a:fld") || isElement(child, "a:br"))
            pieces.emplace_back(child);
    }
    const ReplacementCount count =
            rewriteRuns(std::move(pieces), find, [](DrawingPiece &piece, const RunEdit &change) { piece.replace(change); });
    if (count > 0)
        part.changed = true;
    return count;
}

ReplacementCount rewriteUnshownPart(XmlPart &part, const EditFinder &find, const UnshownWalk &walk)
{
    return Walker(find, walk).rewrite(part, false);
}

ReplacementCount rewriteUnshownParts(Package &package, const EditFinder &find, const UnshownWalk &walk)
{
    if (walk.dropThumbnail)
        dropThumbnails(package);
    Walker walker(find, walk);
    ReplacementCount total = 0;
    for (const QString &name : package.entryNames()) {
        if (walk.skipParts.contains(name.toLower()))
            continue;
        if (!isXmlEntry(name)) {
            // Another zip inside (the data of a chart, a pasted table) is a package of its own.
            if (!package.readPrefix(name, 4).startsWith("PK\x03\x04"))
                continue;
            if (!walk.embedded)
                package.fail(u"埋め込まれた文書 %1 を書き換えられません"_s.arg(name));
            total += walk.embedded(package, name, find);
            continue;
        }
        if (name.endsWith(u".vml", Qt::CaseInsensitive)) {
            XmlPart *part = nullptr;
            try {
                part = &package.xml(name);
            } catch (const Error &) {
                total += rewriteLooseMarkup(package, name, find);
                continue;
            }
            total += walker.rewrite(*part, false);
            continue;
        }
        total += walker.rewrite(package.xml(name), name.endsWith(u".rels", Qt::CaseInsensitive));
    }
    return total;
}

} // namespace verindo
