#pragma once

#include "documents/copy_report.h"
#include "documents/copies/copies.h"
#include "engine/mapping.h"

#include <QString>
#include <QStringList>

#include <utility>

namespace verindo {

// 元のファイル形式のまま、mapping（元の値→仮名）で置換して保存する。
// Writes a masked copy of src at dst in src's own format (.csv as UTF-8 text with byte-order mark and CR LF;
// .docx, .xlsx, .pptx rewritten; .xls fails in the workbook reader) and returns the number of replacements; an
// empty mapping still writes the copy and returns 0. Throws Error "この形式では元の形式保存に対応していません: "
// + suffix for any other suffix, and an Error naming the file when src cannot be read or dst written; nothing is
// written on failure.
ReplacementCount mask_file(const QString &src, const QString &dst, const Mapping &mapping);

// A masked copy and what it could not mask.
struct MaskedCopy
{
    ReplacementCount shown = 0;   // replacements in the text the preview shows (what mask_file returns)
    ReplacementCount unshown = 0; // replacements in places the preview never shows
    QStringList unmasked;         // values still found in those places of the copy (see unshownValues)
    // Values of the mapping the copy could not replace anywhere because the preview read them across the border
    // of two cells, paragraphs or shapes: for each that the copy still holds, the pieces it holds (see
    // BorderPieces), in mapping order.
    QList<QStringList> unplaced;
    QList<KeptNumber> numbers;    // mapped values kept in number cells
    QList<FilePerson> people;     // people the file names in its own fields, unmasked
    QList<UnreadObject> objects;  // embedded objects kept unread
    // Sheet names masked whole, each with a token of its own: the key must hold these pairs too.
    Mapping sheetNames;
    // Why the numbers, people and objects could not be looked for; empty when they were.
    QString unchecked;
};

// mask_file, also listing what the copy still holds: what unshownValues would find in it (from the texts the
// masking wrote), the border values it holds, the numbers, people and objects above. A sheet name that its tokens
// would make too long, or the same as another's, is masked whole with a token of its own, numbered after the
// mapping's free words. What the user is told after saving a copy. Throws as mask_file.
MaskedCopy maskCopy(const QString &src, const QString &dst, const Mapping &mapping);

// The values that the four value patterns and the person and company rules find in the places of the Office
// document at path that the preview never shows (headers, footers, notes, comments, charts, properties ...),
// distinct, in order of first appearance, then the folders and files those places record (a template, a mail
// merge's data source, a linked file: drive and network paths and file addresses); tokens are never taken for
// values. Empty for any other file type and
// for a document without such values. Throws Error naming the file when it cannot be read.
QStringList unshownValues(const QString &path);

namespace file_masker {

// The text with every value of mapping replaced by its token, longest value first and never inside a token
// placed before, together with the number of replacements; an empty text or mapping gives (text, 0).
std::pair<QString, qsizetype> rep(const QString &text, const Mapping &mapping);

} // namespace file_masker

} // namespace verindo
