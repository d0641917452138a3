#pragma once

// Rewriting the texts a workbook stores outside the DOM: rich string items (shared and inline strings), plain
// texts and attribute values, and the texts of sheet headers and footers with their formatting codes. Each takes
// UTF-8 as it stands in the part and gives back what to write there.

#include "documents/text_edits.h"

#include <string>
#include <string_view>

namespace verindo::xlsx {

// Rewrites UTF-8 text in place with find; returns the number of replacements (0 leaves text untouched).
qsizetype rewriteText(std::string &text, const EditFinder &find);

// A rewritten string item: the number of replacements, and when there were any the item's new inner XML and the
// length of its new text in code points.
struct StringItemRewrite
{
    qsizetype edits = 0;
    std::string xml;
    qsizetype length = 0;
};

// Rewrites the inner XML of a string item (<si> or <is>): its runs' texts are searched joined, each run only
// loses or gains the characters of the matches it holds, and the phonetic runs (<rPh>) of a rewritten item,
// which describe the old text, are dropped. `base` is raw's offset for error positions. Throws XmlSyntaxError.
StringItemRewrite rewriteStringItem(std::string_view raw, std::size_t base, const EditFinder &find);

// Rewrites the text of a sheet header or footer in place: the texts between its codes (&L, &B, &"font", &12,
// "&&" for "&") are searched joined, as runs are, and the codes stay. Returns the number of replacements.
qsizetype rewriteHeaderFooter(std::string &text, const EditFinder &find);

} // namespace verindo::xlsx
