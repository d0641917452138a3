#pragma once

#include <QString>

namespace verindo {

// The extracted text of the document at path, its reader chosen by the lower-cased suffix:
// .txt/.csv and every unknown or empty suffix as text, .docx Word, .xlsx/.xls workbook,
// .pptx presentation, .pdf PDF. Throws Error (Japanese, naming the file) when the file is
// missing, a folder, unreadable, or not a readable document of its kind.
QString read_file(const QString &path);

// The readers read_file() chooses from; each returns the extracted text of its format and
// throws Error as read_file() does.
namespace readers {
// Text file: utf-8-sig, cp932, shift_jis, euc_jp tried strictly, then lenient UTF-8; LF line ends.
QString txt(const QString &path);
// Word: body paragraphs, then one line per row of each body table, cells joined by tabs.
QString docx(const QString &path);
// Workbook: per worksheet its marker line, then its non-empty grid rows.
QString excel(const QString &path);
// Presentation: per slide its marker line, then every non-blank paragraph of its top-level text shapes.
QString pptx(const QString &path);
// PDF: the text of every page in order, each followed by a form feed.
QString pdf(const QString &path);
} // namespace readers

} // namespace verindo
