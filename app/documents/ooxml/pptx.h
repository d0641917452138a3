#pragma once

#include "documents/ooxml/package.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace verindo {

// One text run (a:r) of a presentation paragraph.
class TextRun
{
public:
    TextRun(pugi::xml_node node, XmlPart *part) : node_(node), part_(part) {}
    // The run's text (its a:t); empty when it has none.
    QString text() const;
    // Replaces the run's text; its formatting stays.
    void setText(const QString &text);
    pugi::xml_node node() const { return node_; }

private:
    pugi::xml_node node_;
    XmlPart *part_;
};

// One paragraph (a:p) of a text frame.
class TextParagraph
{
public:
    TextParagraph(pugi::xml_node node, XmlPart *part) : node_(node), part_(part) {}
    // The texts of the paragraph's runs joined with nothing between; line breaks and fields
    // give nothing. Empty for a paragraph without runs.
    QString text() const;
    // The text as it reads on screen: runs, line breaks as U+000B and the shown text of fields.
    QString shownText() const;
    // The paragraph's runs in order (line breaks and fields are not runs).
    std::vector<TextRun> runs() const;
    pugi::xml_node node() const { return node_; }
    XmlPart *part() const { return part_; }

private:
    pugi::xml_node node_;
    XmlPart *part_;
};

// The text body of a shape or a table cell.
class TextFrame
{
public:
    TextFrame(pugi::xml_node node, XmlPart *part) : node_(node), part_(part) {}
    // The paragraphs in order.
    std::vector<TextParagraph> paragraphs() const;
    // The paragraphs' shown texts joined by U+000A; empty for a frame without text.
    QString text() const;

private:
    pugi::xml_node node_;
    XmlPart *part_;
};

// One grid position of a presentation table; a position covered by a merge is a cell of its own.
class SlideTableCell
{
public:
    SlideTableCell(pugi::xml_node node, XmlPart *part) : node_(node), part_(part) {}
    // The cell's text frame; nullopt when the cell has none.
    std::optional<TextFrame> textFrame() const;
    // The text frame's text; empty when the cell has no frame.
    QString text() const;

private:
    pugi::xml_node node_;
    XmlPart *part_;
};

// A table (a:tbl) held by a graphic frame.
class SlideTable
{
public:
    SlideTable(pugi::xml_node node, XmlPart *part) : node_(node), part_(part) {}
    // The number of rows (a:tr).
    qsizetype rowCount() const;
    // The number of grid columns (a:gridCol of a:tblGrid).
    qsizetype columnCount() const;
    // The cell at 0-based row and column; nullopt when the row has no cell there.
    std::optional<SlideTableCell> cell(qsizetype row, qsizetype column) const;

private:
    pugi::xml_node node_;
    XmlPart *part_;
};

// One shape standing directly in a slide's shape tree.
class SlideShape
{
public:
    enum class Kind { Shape, Group, GraphicFrame, Picture, Connector, Other };
    SlideShape(pugi::xml_node node, XmlPart *part) : node_(node), part_(part) {}
    // The kind of the shape element: Shape covers auto shapes, text boxes and their placeholders.
    Kind kind() const;
    // True for shapes that hold text themselves (Kind::Shape); false for groups, graphic
    // frames, pictures and connectors.
    bool hasTextFrame() const { return kind() == Kind::Shape; }
    // The shape's text frame; nullopt when it cannot hold text or has no text body.
    std::optional<TextFrame> textFrame() const;
    // The table of a graphic frame that holds one; nullopt otherwise.
    std::optional<SlideTable> table() const;
    pugi::xml_node node() const { return node_; }

private:
    pugi::xml_node node_;
    XmlPart *part_;
};

// One slide.
class Slide
{
public:
    Slide(pugi::xml_node tree, XmlPart *part) : tree_(tree), part_(part) {}
    // The shapes at the top of the shape tree, back to front; shapes inside groups are not among them.
    std::vector<SlideShape> shapes() const;

private:
    pugi::xml_node tree_;
    XmlPart *part_;
};

// The slide parts of a presentation package in presentation order, hidden ones included, each once. Throws
// Error naming the file when the package is not a presentation or a slide reference is damaged.
QStringList presentationSlideParts(Package &package);

// The shape tree of a parsed slide part.
inline Slide slideOf(XmlPart &part)
{
    return Slide(part.doc.child("p:sld").child("p:cSld").child("p:spTree"), &part);
}

// A presentation (.pptx, also .pptm, shows and templates), read and rewritten through the
// Package. Notes, layouts and masters are not exposed.
class Presentation
{
public:
    // Opens the presentation at path and parses its slides. Throws Error naming the file when
    // it is missing, unreadable, no package, not a presentation, or a slide is damaged.
    explicit Presentation(const QString &path);
    ~Presentation();

    // The slides in presentation order, hidden ones included.
    const std::vector<Slide> &slides() const { return slides_; }
    // Writes the presentation, with every change made through the runs, to path atomically;
    // untouched parts are copied byte for byte. Throws Error naming the file on failure.
    void save(const QString &path);
    // The package, for rewriting what the document model does not expose.
    Package &package() { return *package_; }

private:
    std::unique_ptr<Package> package_;
    std::vector<Slide> slides_;
};

} // namespace verindo
