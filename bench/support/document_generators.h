#pragma once

#include <QString>

namespace verindo::bench {

// Writes a Word document of `paragraphs` body paragraphs of Japanese business text (runs,
// tabs, hyperlinks) and body tables holding about `tableCells` cells in all (column spans and
// vertical merges included). Deterministic: the same arguments give the same document.
// Returns false when the file cannot be written.
bool writeWordDocument(const QString &path, int paragraphs, int tableCells);

// Writes a presentation of `slides` slides as PowerPoint writes them: on each a title, a text box of
// Japanese business text (names, companies, phone numbers, amounts) and a table of 12 rows by 5
// columns, about 24 KB of XML per slide. Deterministic. Returns false when the file cannot be written.
bool writePresentation(const QString &path, int slides);

// Writes a PDF of `pages` pages of Japanese text by converting generated HTML with LibreOffice
// (soffice) in the folder of path. Deterministic text. Returns false and sets *error when
// soffice is missing or fails.
bool writeJapanesePdf(const QString &path, int pages, QString *error);

// The summed inflated size of the XML parts (.xml and .rels) of a zip package; -1 when it
// cannot be opened.
qint64 inflatedXmlSize(const QString &path);

} // namespace verindo::bench
