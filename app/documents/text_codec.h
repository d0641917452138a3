#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace verindo {

// The encodings a text file may be in.
enum class TextEncoding {
    Utf8Sig,  // UTF-8; one leading byte-order mark is dropped
    Cp932,    // Windows code page 932 (Shift_JIS with the NEC and IBM extensions)
    ShiftJis, // Shift_JIS after JIS X 0208
    EucJp,    // EUC-JP
};

// The order text extraction tries: utf-8-sig, cp932, shift_jis, euc_jp.
const QList<TextEncoding> &extractionEncodings();
// The order masked and restored copies and the window try: utf-8-sig, cp932.
const QList<TextEncoding> &copyEncodings();

// The bytes decoded strictly in one encoding; nullopt when they are not valid in it or the
// encoding is not available on this system. Line ends are left as they are.
std::optional<QString> decodeStrict(const QByteArray &bytes, TextEncoding encoding);

// The bytes as UTF-8 with one U+FFFD for every maximal ill-formed subsequence (as the Unicode
// Standard recommends); never fails. A leading byte-order mark is kept as U+FEFF.
QString decodeUtf8Lenient(const QByteArray &bytes);

// The text with every CR LF pair and every lone CR turned into LF, in one pass.
QString normalizeLineEnds(QString text);

// The text with every LF written as CR LF, as text copies are written, in one pass. A CR already
// before an LF stays, so CR LF becomes CR CR LF: callers pass normalised text.
QString withCrLf(const QString &text);

// The bytes decoded by the first encoding of the list that decodes them whole, line ends
// normalised; nullopt when none does (an empty list included).
std::optional<QString> decodeFirst(const QByteArray &bytes, const QList<TextEncoding> &encodings);

// Like decodeFirst(), but when no encoding fits, the bytes as lenient UTF-8 with line ends
// normalised. Never fails.
QString decodeText(const QByteArray &bytes, const QList<TextEncoding> &encodings);

// The whole file at path decoded by decodeText(). Throws Error naming the file when it is
// missing, a folder, or cannot be read; a decoding failure is never an error.
QString readTextFile(const QString &path, const QList<TextEncoding> &encodings);

} // namespace verindo
