#pragma once

#include "documents/text_edits.h"
#include "documents/ooxml/package.h"

#include <QString>

#include <memory>
#include <span>
#include <vector>

namespace verindo {

// One run (w:r) of a Word paragraph.
class WordRun
{
public:
    WordRun(pugi::xml_node node, XmlPart *part) : node_(node), part_(part) {}
    // The run's text: text pieces, tab and absolute tab as U+0009, a line break or carriage
    // return as U+000A, a non-breaking hyphen as "-"; page and column breaks, field codes,
    // deleted text, symbols and drawings give nothing. Empty for an empty run.
    QString text() const;
    // Replaces everything in the run but its formatting (w:rPr) by text: U+0009 becomes a
    // tab, U+000A and U+000D each a line break, the rest text. Empty text leaves an empty run.
    void setText(const QString &text);
    // Replaces length characters of text() from start by text and leaves everything else where it
    // was (formatting, drawings, fields, page breaks, the other characters): the replaced characters
    // are cut from the pieces that hold them, a tab or break among them removed, and the new text
    // (tabs and line feeds as setText() writes them) goes where the first of them stood.
    void replaceText(qsizetype start, qsizetype length, const QString &text);
    // Every change of changes, back to front as planRunEdits() gives them: what replaceText() would do with
    // each in turn, in one go where the run's text is one clean piece.
    void replaceTexts(std::span<const RunEdit> changes);
    pugi::xml_node node() const { return node_; }

private:
    pugi::xml_node node_;
    XmlPart *part_;
};

// One paragraph (w:p) of a Word document.
class WordParagraph
{
public:
    WordParagraph(pugi::xml_node node, XmlPart *part) : node_(node), part_(part) {}
    // The paragraph's text: its direct runs and the direct runs of its direct hyperlinks, in
    // document order. Runs in fields, content controls, insertions, smart tags and equations
    // are not read. Empty for an empty paragraph.
    QString text() const;
    // The runs text() reads, in the same order (hyperlink runs included).
    std::vector<WordRun> runs() const;
    // Only the runs that stand directly in the paragraph (no hyperlink runs).
    std::vector<WordRun> directRuns() const;
    pugi::xml_node node() const { return node_; }

private:
    pugi::xml_node node_;
    XmlPart *part_;
};

// One table cell (w:tc). Two WordCell values are equal when they are the same cell.
class WordCell
{
public:
    WordCell(pugi::xml_node node, XmlPart *part) : node_(node), part_(part) {}
    // The cell's text: its direct paragraphs joined by U+000A (a nested table gives nothing).
    QString text() const;
    // The paragraphs that stand directly in the cell, in order.
    std::vector<WordParagraph> paragraphs() const;
    pugi::xml_node node() const { return node_; }
    bool operator==(const WordCell &other) const { return node_ == other.node_; }

private:
    pugi::xml_node node_;
    XmlPart *part_;
};

// One table row: one cell per grid column that the row's cells cover, left to right. A cell
// spanning n grid columns stands n times; a cell continuing a vertical merge stands for the
// cell where the merge begins; grid columns left out before the first or after the last
// cell are not represented.
struct WordRow
{
    std::vector<WordCell> cells;
};

// One table (w:tbl) standing directly in the body.
class WordTable
{
public:
    WordTable(pugi::xml_node node, XmlPart *part) : node_(node), part_(part) {}
    // The rows (w:tr) in order with their grid cells; empty for a table without rows.
    std::vector<WordRow> rows() const;
    // The number of rows.
    qsizetype rowCount() const;
    // The number of grid columns (w:gridCol of w:tblGrid); 0 when the table declares none.
    qsizetype gridColumnCount() const;
    pugi::xml_node node() const { return node_; }

private:
    pugi::xml_node node_;
    XmlPart *part_;
};

// The main part of a Word document's package. Throws Error (Package::fail) when the package holds
// another kind of document.
QString wordMainPart(Package &package);

// The grid cells a table's rows cover: each cell once per grid column it spans.
qint64 tableGridCells(pugi::xml_node table);
// The most grid cells the body tables of one document may cover together: a spanning cell stands
// once for every grid column it covers, so a few kilobytes of rows of wide spans would make
// billions of cells; real tables stay far below this.
constexpr qint64 maxWordTableCells = qint64(1) << 24;

// A Word document (.docx, also .docm and templates) and its main part, read and rewritten
// through the Package. Headers, footers, notes and comments are not exposed.
class WordDocument
{
public:
    // Opens the document at path. Throws Error naming the file when it is missing,
    // unreadable, no package, not a Word document, or its main part is damaged.
    explicit WordDocument(const QString &path);
    ~WordDocument();

    // The paragraphs standing directly in the body, in document order (none for an empty body).
    std::vector<WordParagraph> paragraphs() const;
    // The tables standing directly in the body, in document order (no nested tables).
    std::vector<WordTable> tables() const;
    // Writes the document, with every change made through the runs, to path atomically;
    // untouched parts are copied byte for byte. Throws Error naming the file on failure.
    void save(const QString &path);
    // The package, for rewriting what the document model does not expose.
    Package &package() { return *package_; }

private:
    std::unique_ptr<Package> package_;
    XmlPart *document_ = nullptr;
    pugi::xml_node body_;
};

} // namespace verindo
