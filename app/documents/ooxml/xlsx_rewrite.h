#pragma once

// The copy rewrite of a workbook's own parts, one pass over each part's raw XML that writes the new part as it
// goes: worksheets (cell values, formulas, saved results, headers and footers, links, validations, filters),
// the shared strings, tables, pivot caches and tables, and the caches of linked workbooks.

#include "documents/ooxml/deflate.h"
#include "documents/ooxml/xlsx_rewrite_rules.h"
#include "documents/ooxml/xlsx_sheet.h"
#include "documents/ooxml/xlsx_text.h"
#include "documents/text_edits.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace verindo::xlsx {

class BookRewrite
{
public:
    // find.shown serves the cell values the preview shows, find.unshown everything else.
    BookRewrite(WorkbookData &book, const RewriteFinders &find);

    // Sheets renamed: lower-cased old name -> new name (UTF-8). Set before any part is rewritten.
    void setSheetRenames(QHash<QString, std::string> renames) { renames_ = std::move(renames); }

    // The formula text (without "=") with its string literals searched by find (replacements added to count)
    // and renamed sheets and table columns written anew; false when nothing changed.
    bool rewriteFormulaText(std::string_view formula, const EditFinder *find, qsizetype &count, std::string &out) const;

    // The part's new XML (UTF-8) deflated as it was written, or nothing when nothing in it changed. title names
    // a worksheet in errors. Throws Error for damaged XML and for a cell whose new text is past a cell's limit.
    std::optional<DeflatedData> rewritePart(PartKind kind, const QString &part, const QString &title,
                                            const QByteArray &xml);

    // The shared strings part anew, every item searched: items that cells use were searched with find.shown as
    // the sheets met them, the others with find.unshown now. Null when nothing changed or there is no table.
    QByteArray rewriteSharedStrings();

    // Replacements so far.
    const RewriteCount &count() const { return count_; }
    // True once a cell's value, saved result or formula changed, so that the workbook should be recalculated.
    bool valuesChanged() const { return valuesChanged_; }

private:
    friend class PartRewriter;

    struct Item
    {
        std::int32_t edits = -1; // -1: not searched yet
        std::int32_t length = 0; // code points of the new text
        std::uint32_t xmlSize = 0;
        std::uint32_t xmlAt = 0; // the new inner XML in itemXml_, when edits > 0
    };

    // The shared string item at index, searched with find.shown on first use; throws Error when there is none.
    const Item &useItem(std::size_t index, const QString &title, const QString &cell);
    // The shared string item at index searched with find; throws Error for damaged XML.
    StringItemRewrite searchItem(std::size_t index, const EditFinder &find) const;
    void keepItemXml(Item &item, const std::string &xml);
    bool renameSheet(std::string &name, bool external) const;
    bool renameColumn(std::string &name) const;

    WorkbookData &book_;
    const RewriteFinders &find_;
    QHash<QString, std::string> renames_;
    std::vector<Item> items_;

    std::string itemXml_; // the new inner XML of the items that changed, one after the other
    RewriteCount count_;
    bool valuesChanged_ = false;
};

} // namespace verindo::xlsx
