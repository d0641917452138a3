#pragma once

// The copies, one kind of document to a file: each rewrites a document through finders into a copy of its own
// format, the text the preview shows first, then every other text of the package.

#include "documents/ooxml/unshown.h"
#include "documents/text_edits.h"

#include <QString>

namespace verindo {

// Text copy: src decoded as UTF-8 (one byte-order mark dropped) or else cp932, else as UTF-8 with U+FFFD for
// every ill-formed sequence; line ends unified; the edits applied; written at dst atomically in UTF-8, with a
// byte-order mark when asked, every line ending in CR LF. Returns the count. Throws Error naming the file when
// src cannot be read or dst written; nothing is written then.
ReplacementCount rewriteTextFile(const QString &src, const QString &dst, const EditFinder &find, bool byteOrderMark);

// Document rewrite of a Word document: body paragraphs (hyperlink runs included), then the paragraphs of the
// body tables' cells, each distinct cell once, counted as shown; then every other text of every part, counted
// apart. Only matched characters change. Saves the copy atomically at dst (nothing is saved when dst is empty).
// Throws Error (naming the file) when src is no Word document or dst cannot be written; nothing is written then.
RewriteCount rewriteWordDocument(const QString &src, const QString &dst, const RewriteFinders &find);

// Document rewrite of a workbook: every text cell value (formula string literals included) of every worksheet,
// counted as shown; then every other text of the package, counted apart. Throws Error for an .xls path, a damaged
// workbook, a new cell text beyond the cell limit (naming sheet and cell) or an unwritable dst; nothing is
// written then. Nothing is saved when dst is empty.
RewriteCount rewriteWorkbook(const QString &src, const QString &dst, const RewriteFinders &find);

// Document rewrite of a presentation: the paragraphs of every top-level text shape and of every top-level
// table's cells, on every slide, counted as shown; then every other text of the package (groups, notes, charts,
// layouts, masters ...), counted apart. Throws Error as rewriteWordDocument does.
RewriteCount rewritePresentation(const QString &src, const QString &dst, const RewriteFinders &find);

// The walk over the places the preview never shows as a copy with finders starts it: the thumbnail left out when
// finders ask, and every package embedded in the package rewritten as a copy of its own kind.
UnshownWalk unshownWalk(const RewriteFinders &finders);

// The document rewrite for the suffix of path (see pathSuffix()): .docx Word, .xlsx and .xls workbook (whose
// rewrite refuses .xls), .pptx presentation; nullptr for every other suffix, the empty one included.
DocumentRewrite documentRewriteFor(const QString &path);

} // namespace verindo
