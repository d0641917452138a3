#pragma once

#include <QByteArray>
#include <QString>

namespace verindo {

// The path as the user knows it, with the platform's separators, for error messages.
QString displayPath(const QString &path);

// The whole content of the file at path (empty for an empty file). Throws Error, in
// Japanese naming the file, when it is missing, a folder, or cannot be opened or read.
QByteArray readFileBytes(const QString &path);

// Writes bytes to path atomically: they go to a new file beside it whose name starts with a dot
// (hidden on Unix), which then replaces path in one step, so the old file stays whole on failure or a
// crash and no half-written file ever carries the name.
// Throws Error naming the file when it cannot be written.
void writeFileAtomically(const QString &path, const QByteArray &bytes);

// Like writeFileAtomically(), but never replaces anything: returns false, writing nothing, when a
// file (or link) of that name exists, also one that appears while the bytes are written.
bool writeNewFileAtomically(const QString &path, const QByteArray &bytes);

} // namespace verindo
