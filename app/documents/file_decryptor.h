#pragma once

#include "documents/copies/copies.h"
#include "engine/mapping.h"

#include <QHash>
#include <QRegularExpression>
#include <QString>

#include <utility>

namespace verindo {

// Writes a restored copy of src at dst: every token that mapping knows becomes its original value. .docx, .xlsx
// and .pptx are rewritten in their own format (.xls fails in the workbook reader); every other file is restored
// as text and written as UTF-8 without byte-order mark with CR LF. Returns the number of tokens restored (0 for an
// empty mapping, which still writes the copy). Throws Error naming the file when src cannot be read or dst
// written; nothing is written on failure.
ReplacementCount decrypt_file(const QString &src, const QString &dst, const Mapping &mapping);

namespace file_decryptor {

// Token -> original value; when two values carry one token, the later in the mapping wins.
using Reverse = QHash<QString, QString>;

// The reversed mapping (see Reverse); empty for an empty mapping.
Reverse reverse(const Mapping &mapping);

// The token pattern ("≪仮[^≫]+≫"), built once.
const QRegularExpression &PAT();

// The text with every token that reverse knows replaced by its value, in one scan (inserted values are not
// scanned again), and the number of tokens replaced by a different text; unknown tokens stay and are not counted.
std::pair<QString, qsizetype> rep(const QString &text, const Reverse &reverse);

// The replacements rep makes, as edits on text; none when nothing is restored.
TextEdits findTokens(const QString &text, const Reverse &reverse);

} // namespace file_decryptor

} // namespace verindo
