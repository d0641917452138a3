#pragma once

// Where a workbook copy finds texts outside the cells, part kind by part kind: the elements and attributes, and
// what each holds.

#include <cstdint>
#include <span>
#include <string_view>

namespace verindo::xlsx {

// The workbook parts that keep their own kinds of text.
enum class PartKind { Worksheet, Chartsheet, Table, PivotCache, PivotRecords, PivotTable, ExternalLink };

// What a place outside the cells holds, and so how it is rewritten.
enum class Place : std::uint8_t {
    Text,            // free text
    HeaderFooter,    // a header or footer with its codes
    Formula,         // a formula: its literals, sheet and column names
    Column,          // a table column's name, which equals its header cell's text
    Sheet,           // the name of a sheet of this workbook
    SheetReference,  // a reference such as Sheet1!A1: only its sheet name
    ExternalSheet,   // the name of a sheet of a linked workbook
    ExternalFormula, // a formula about a linked workbook ("=Sheet1!$A$1")
    ExternalValue,   // a linked workbook's cached cell value, text only when its cell says so
};

// One place outside the cells that a copy rewrites: an element's attribute, or its text.
struct Rule
{
    std::string_view element;   // local name
    std::string_view attribute; // local name; empty for the element's text
    Place place;
};

// The places of a part of that kind; none for a kind without any.
std::span<const Rule> rulesOf(PartKind kind);

} // namespace verindo::xlsx
