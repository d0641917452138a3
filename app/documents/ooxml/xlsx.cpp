/*
 * Opens a workbook package, lists its worksheets and lets callers read and overwrite cells. The
 * Workbook constructor follows the sheet entries of the workbook part through their relationships
 * to the worksheet parts but reads no cells; loaded() does that on the first call that needs them.
 * Worksheets refer to the WorkbookData their Workbook owns, so they share one package and one
 * formula mode. Written cells wait as edits until save() rebuilds the parts of the edited sheets
 * and writes the package.
 */
#include "documents/ooxml/xlsx.h"

#include "documents/file_io.h"
#include "documents/ooxml/package.h"
#include "documents/ooxml/xlsx_sheet.h"
#include "documents/ooxml/xlsx_write.h"
#include "documents/ooxml/xml_scanner.h"
#include "engine/error.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

// The value of a workbook.xml attribute known by its local name (r:id comes with any prefix).
QString attributeByLocalName(pugi::xml_node node, std::string_view name)
{
    for (pugi::xml_attribute attribute : node.attributes()) {
        const std::string_view attributeName = attribute.name();
        // A namespace declaration such as xmlns:id also has the local name id, but its value is a
        // URI and not the wanted id.
        if (localName(attributeName) == name && attributeName.substr(0, 6) != "xmlns:")
            return QString::fromUtf8(attribute.value());
    }
    return {};
}

} // namespace

QString candidateCellText(const CellValue &value)
{
    // Only typed values can count as false: a Text cell that holds "0" falls to default and keeps
    // its text.
    switch (value.kind) {
    case CellKind::Integer:
        return value.text == u"0" ? QString() : value.text;
    case CellKind::Float:
        return value.text == u"0.0" || value.text == u"-0.0" ? QString() : value.text;
    case CellKind::Boolean:
        return value.text == u"False" ? QString() : value.text;
    case CellKind::Duration:
        return value.text == u"0:00:00" ? QString() : value.text;
    default:
        return value.text;
    }
}

bool isOldExcelPath(const QString &path)
{
    return path.endsWith(u".xls", Qt::CaseInsensitive);
}

Worksheet::Worksheet(xlsx::WorkbookData &book, std::unique_ptr<xlsx::SheetData> sheet)
    : book_(book), sheet_(std::move(sheet))
{
}

// Defaulted here because the header only declares SheetData, and unique_ptr needs the complete
// type to delete it.
Worksheet::~Worksheet() = default;

xlsx::SheetData &Worksheet::loaded() const
{
    // Accessors that need cells come through here, so they can throw for a damaged part; title()
    // and partName() read sheet_ directly and do not load anything.
    xlsx::loadSheet(book_, *sheet_);
    return *sheet_;
}

const QString &Worksheet::title() const
{
    return sheet_->title;
}

const QString &Worksheet::partName() const
{
    return sheet_->part;
}

int Worksheet::maxRow() const
{
    return loaded().maxRow;
}

int Worksheet::maxColumn() const
{
    return loaded().maxColumn;
}

bool Worksheet::hasCells() const
{
    return loaded().hasCells;
}

CellValue Worksheet::cell(int row, int column) const
{
    xlsx::SheetData &sheet = loaded();
    // A negative index means that no cell is stored there, which reads as Empty and is no error.
    const qint64 index = sheet.find(row, column);
    return index < 0 ? CellValue() : xlsx::cellValue(book_, sheet, std::uint32_t(index));
}

void Worksheet::forEachValue(const std::function<void(int, int, const CellValue &)> &visit) const
{
    forEachValue([](int, int) { return true; }, visit);
}

void Worksheet::forEachValue(const std::function<bool(int, int)> &wanted,
                             const std::function<void(int, int, const CellValue &)> &visit) const
{
    xlsx::SheetData &sheet = loaded();
    // Loops by index and hands visit a local copy of the value, because visit may call setText()
    // on this sheet while the loop runs.
    for (std::uint32_t i = 0; i < sheet.cells.size(); ++i) {
        if (!wanted(sheet.cells[i].row, sheet.cells[i].column))
            continue;
        const CellValue value = xlsx::cellValue(book_, sheet, i);
        if (value.kind != CellKind::Empty)
            visit(sheet.cells[i].row, sheet.cells[i].column, value);
    }
}

void Worksheet::setText(int row, int column, const QString &text)
{
    xlsx::SheetData &sheet = loaded();
    const qint64 index = sheet.find(row, column);
    if (index < 0)
        throw Error(u"シート「%1」のセル %2 は空のため書き込めません: %3"_s.arg(
                sheet.title, xlsx::cellName(row, column), displayPath(book_.package->path())));
    xlsx::writeCellText(book_, sheet, std::uint32_t(index), text);
}

Workbook::Workbook(const QString &path, FormulaMode mode) : Workbook(path, mode, PackageLimits())
{
}

Workbook::Workbook(const QString &path, FormulaMode mode, const PackageLimits &limits)
    : book_(std::make_unique<xlsx::WorkbookData>())
{
    // Must come before the package is opened, so that an .xls file gets this advice and not a
    // complaint about a broken package.
    if (isOldExcelPath(path))
        throw Error(u"古い Excel 形式（.xls）のファイルには対応していません。"
                    u"Excel で .xlsx 形式で保存し直してから開いてください: %1"_s.arg(displayPath(path)));
    book_->package = std::make_unique<Package>(path, u"Excel ブック"_s, limits);
    book_->mode = mode;
    Package &package = *book_->package;
    book_->workbookPart = package.mainPart();
    const pugi::xml_node root = package.xml(book_->workbookPart).doc.document_element();
    if (localName(root.name()) != "workbook")
        package.fail(u"本体がブックではありません。Word 文書など別の種類のファイルかもしれません"_s);
    xlsx::loadWorkbookParts(*book_);

    const QList<Relationship> &relationships = package.relationships(book_->workbookPart);
    for (pugi::xml_node list : root.children()) {
        if (localName(list.name()) != "sheets")
            continue;
        for (pugi::xml_node entry : list.children()) {
            if (localName(entry.name()) != "sheet")
                continue;
            const QString id = attributeByLocalName(entry, "id");
            // The entry names its part only through a relationship id. The test on the end of the
            // type accepts both the transitional and the strict form of OOXML, whose type URIs
            // differ in the part before it.
            const auto relationship = std::find_if(relationships.begin(), relationships.end(),
                                                   [&](const Relationship &r) { return r.id == id; });
            // Chart sheets, dialog sheets and macro sheets are no worksheets.
            if (relationship == relationships.end() || !relationship->type.endsWith(u"/worksheet"))
                continue;
            auto sheet = std::make_unique<xlsx::SheetData>();
            sheet->title = QString::fromUtf8(entry.attribute("name").value());
            sheet->part = relationship->target;
            if (relationship->external || !package.contains(sheet->part))
                package.fail(u"ワークシート「%1」の部品 %2 がありません"_s.arg(sheet->title, sheet->part));
            // Plain new, since the Worksheet constructor is private: Workbook is a friend,
            // std::make_unique is not.
            sheets_.push_back(std::unique_ptr<Worksheet>(new Worksheet(*book_, std::move(sheet))));
        }
    }
}

Workbook::~Workbook() = default;

const QString &Workbook::path() const
{
    return book_->package->path();
}

qsizetype Workbook::worksheetCount() const
{
    return qsizetype(sheets_.size());
}

Worksheet &Workbook::worksheet(qsizetype index)
{
    // at() throws std::out_of_range for a bad index; a negative one turns into a huge unsigned
    // value and is caught too.
    return *sheets_.at(std::size_t(index));
}

const Worksheet &Workbook::worksheet(qsizetype index) const
{
    return *sheets_.at(std::size_t(index));
}

void Workbook::save(const QString &path)
{
    // Looks at sheet_ directly and not through loaded(), so saving an unedited workbook does not
    // read sheets nobody asked for.
    const bool written = std::any_of(sheets_.begin(), sheets_.end(),
                                     [](const auto &sheet) { return !sheet->sheet_->edits.empty(); });
    // A text result may repeat a written cell's old text, in this sheet or another: none may stay behind.
    if (written) {
        // One edit anywhere loads all the worksheets, so save() can throw here for a damaged sheet
        // that was not read before.
        for (const auto &sheet : sheets_)
            xlsx::dropTextResults(*book_, sheet->loaded());
    }
    for (const auto &sheet : sheets_) {
        // A sheet without edits gets no replacement, which leaves its part as the package holds
        // it.
        if (!sheet->sheet_->edits.empty())
            book_->package->replacePart(sheet->sheet_->part, xlsx::editedSheet(*sheet->sheet_));
    }
    if (book_->needsRecalculation)
        xlsx::requestRecalculation(*book_);
    book_->package->save(path);
}

} // namespace verindo
