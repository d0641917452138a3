/*
 * Tables that say, for one kind of workbook part, which element or attribute holds text and how
 * that text is to be treated. rulesOf() picks the table for a part kind and hands it out as a
 * view. An element may appear in several entries, as hyperlink does with display, tooltip and
 * location, so a lookup has to go on after its first hit. The pivot records share the tail of the
 * pivot cache table, which ties that table's order to a count kept beside it.
 */
#include "documents/ooxml/xlsx_rewrite_rules.h"

namespace verindo::xlsx {

namespace {

// A hyperlink's location is an address and not free text: in Sheet1!A1 the sheet name may change
// but A1 must stay. An entry does not name the parent element, so f or filter is not tied to one
// spot in the part. Cell values (v) have no entry here.
constexpr Rule sheetRules[] = {
        {"oddHeader", {}, Place::HeaderFooter},      {"oddFooter", {}, Place::HeaderFooter},
        {"evenHeader", {}, Place::HeaderFooter},     {"evenFooter", {}, Place::HeaderFooter},
        {"firstHeader", {}, Place::HeaderFooter},    {"firstFooter", {}, Place::HeaderFooter},
        {"hyperlink", "display", Place::Text},       {"hyperlink", "tooltip", Place::Text},
        {"hyperlink", "location", Place::SheetReference},
        {"dataValidation", "promptTitle", Place::Text}, {"dataValidation", "prompt", Place::Text},
        {"dataValidation", "errorTitle", Place::Text},  {"dataValidation", "error", Place::Text},
        {"formula1", {}, Place::Formula},            {"formula2", {}, Place::Formula},
        {"formula", {}, Place::Formula},             {"f", {}, Place::Formula},
        {"cfRule", "text", Place::Text},             {"filter", "val", Place::Text},
        {"customFilter", "val", Place::Text},        {"inputCells", "val", Place::Text},
        {"scenario", "comment", Place::Text},        {"scenario", "user", Place::Text},
        {"webPublishItem", "destinationFile", Place::Text}, {"webPublishItem", "title", Place::Text},
        {"protectedRange", "name", Place::Text},
};

// A column's name is not plain Text because it has to stay equal to its header cell, and
// structured references in formulas use it too; changed on its own, it would no longer match
// either.
constexpr Rule tableRules[] = {
        {"tableColumn", "name", Place::Column},          {"tableColumn", "totalsRowLabel", Place::Text},
        {"calculatedColumnFormula", {}, Place::Formula}, {"totalsRowFormula", {}, Place::Formula},
        {"filter", "val", Place::Text},                  {"customFilter", "val", Place::Text},
        {"table", "altText", Place::Text},               {"table", "altTextSummary", Place::Text},
        {"table", "comment", Place::Text},
};

// Besides the fields and their items, the hierarchies, levels, groups, dimensions, sets and calculated members
// of a cube cache: their unique names hold the members' names, as the queries and the pivot tables' members do,
// so all of them are rewritten alike.
constexpr Rule pivotCacheRules[] = {
        {"worksheetSource", "sheet", Place::Sheet},
        {"cacheField", "name", Place::Column},
        {"cacheField", "caption", Place::Text},
        {"cacheField", "formula", Place::Formula},
        {"cacheField", "propertyName", Place::Text},
        {"pivotCacheDefinition", "refreshedBy", Place::Text},
        {"cacheHierarchy", "uniqueName", Place::Text},
        {"cacheHierarchy", "caption", Place::Text},
        {"cacheHierarchy", "defaultMemberUniqueName", Place::Text},
        {"cacheHierarchy", "allUniqueName", Place::Text},
        {"cacheHierarchy", "allCaption", Place::Text},
        {"cacheHierarchy", "dimensionUniqueName", Place::Text},
        {"cacheHierarchy", "displayFolder", Place::Text},
        {"cacheHierarchy", "measureGroup", Place::Text},
        {"groupLevel", "uniqueName", Place::Text},
        {"groupLevel", "caption", Place::Text},
        {"cachedUniqueName", "name", Place::Text},
        {"group", "name", Place::Text},
        {"group", "uniqueName", Place::Text},
        {"group", "caption", Place::Text},
        {"group", "uniqueParent", Place::Text},
        {"groupMember", "uniqueName", Place::Text},
        {"dimension", "name", Place::Text},
        {"dimension", "uniqueName", Place::Text},
        {"dimension", "caption", Place::Text},
        {"measureGroup", "name", Place::Text},
        {"measureGroup", "caption", Place::Text},
        {"query", "mdx", Place::Text},
        {"set", "setDefinition", Place::Text},
        {"calculatedMember", "name", Place::Text},
        {"calculatedMember", "mdx", Place::Text},
        {"calculatedMember", "memberName", Place::Text},
        {"calculatedMember", "hierarchy", Place::Text},
        {"calculatedMember", "parent", Place::Text},
        {"calculatedMember", "displayFolder", Place::Text},
        {"calculatedMember", "measureGroup", Place::Text},
        {"kpi", "uniqueName", Place::Text},
        {"kpi", "caption", Place::Text},
        {"kpi", "displayFolder", Place::Text},
        {"kpi", "measureGroup", Place::Text},
        {"kpi", "parent", Place::Text},
        {"pageItem", "name", Place::Text},
        // Last, the items, which the records hold as well. An item's caption (c) is the label Excel shows for
        // it: a cube member's, beside its unique name (v).
        {"s", "v", Place::Text},
        {"s", "c", Place::Text},
        {"n", "c", Place::Text},
        {"d", "c", Place::Text},
        {"b", "c", Place::Text},
        {"e", "c", Place::Text},
        {"m", "c", Place::Text},
};
// Number of entries at the end of pivotCacheRules that describe items: two for s and one each for
// n, d, b, e and m, so 2 + 5 = 7. With 6 the records would lose s/v, with 8 they would take in
// pageItem/name. Other new entries belong above that group.
constexpr std::size_t pivotItemRules = 7;

// Two different elements share the local name filter: a pivot filter with stringValue1,
// stringValue2 and description, and an AutoFilter value with val. Their attributes listed here do
// not overlap, so one set of entries serves both.
constexpr Rule pivotTableRules[] = {
        {"pivotTableDefinition", "dataCaption", Place::Text},
        {"pivotTableDefinition", "grandTotalCaption", Place::Text},
        {"pivotTableDefinition", "errorCaption", Place::Text},
        {"pivotTableDefinition", "missingCaption", Place::Text},
        {"pivotTableDefinition", "rowHeaderCaption", Place::Text},
        {"pivotTableDefinition", "colHeaderCaption", Place::Text},
        {"pivotField", "name", Place::Text},
        {"item", "n", Place::Text},
        {"dataField", "name", Place::Text},
        {"pageField", "name", Place::Text},
        {"pageField", "cap", Place::Text},
        {"calculatedItem", "formula", Place::Formula},
        {"pivotTableDefinition", "altText", Place::Text},
        {"pivotTableDefinition", "altTextSummary", Place::Text},
        {"pivotTableDefinition", "tag", Place::Text},
        {"pivotField", "subtotalCaption", Place::Text},
        {"pivotField", "uniqueMemberProperty", Place::Text},
        {"pivotHierarchy", "caption", Place::Text},
        {"member", "name", Place::Text},
        {"filter", "stringValue1", Place::Text},
        {"filter", "stringValue2", Place::Text},
        {"filter", "description", Place::Text},
        {"filter", "val", Place::Text},
        {"customFilter", "val", Place::Text},
};

// The names here belong to another workbook's sheets, so they are kept apart from Sheet and
// Formula. A cached v may hold a number as well as text, which is why it is not plain Text: a
// numeric value must not be searched like words.
constexpr Rule externalRules[] = {
        {"sheetName", "val", Place::ExternalSheet},
        {"definedName", "refersTo", Place::ExternalFormula},
        {"v", {}, Place::ExternalValue},
};

} // namespace

std::span<const Rule> rulesOf(PartKind kind)
{
    // Without a default label, a compiler can warn when a PartKind is added but gets no case.
    switch (kind) {
    case PartKind::Worksheet:
    case PartKind::Chartsheet:
        return sheetRules;
    case PartKind::Table:
        return tableRules;
    case PartKind::PivotCache:
        return pivotCacheRules;
    case PartKind::PivotRecords:
        return std::span<const Rule>(pivotCacheRules).last(pivotItemRules);
    case PartKind::PivotTable:
        return pivotTableRules;
    case PartKind::ExternalLink:
        return externalRules;
    }
    // A value without a case gets an empty span, which means no places to rewrite.
    return {};
}

} // namespace verindo::xlsx
