#pragma once

#include <QByteArray>
#include <QString>

namespace verindo {

// The path as the user knows it, with the platform's separators, for error messages.
QString displayPath(const QString &path);

// The whole content of the file at path (empty for an empty file). Throws Error, in
// Japanese naming the file, when it is missing, a folder, or cannot be opened or read.
QByteArray readFileBytes(const QString &path);

// Writes bytes to path atomically (temporary file, then rename): the old file stays whole
// on failure. Throws Error naming the file when it cannot be written.
void writeFileAtomically(const QString &path, const QByteArray &bytes);

} // namespace verindo
