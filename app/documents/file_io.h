#pragma once

#include <QByteArray>
#include <QString>

namespace verindo {

// The lower-cased suffix of the path's final component (after the last "/" or "\"): from its
// last "." on, dot included; empty when the name has no dot or its only usable dot is its
// first or last character.
QString pathSuffix(const QString &path);

// The final component of path without its last suffix (see pathSuffix()): "報告書.DOCX" gives "報告書".
QString pathStem(const QString &path);

// The path as the user knows it, with the platform's separators, for error messages.
QString displayPath(const QString &path);

// True for a path that came from a file name the system gave in bytes that are not UTF-8 (Linux, made by
// another program): Qt reads such bytes as U+FFFD, so the path no longer leads back to the file, and a
// save under it would take another name. Never on Windows, whose names are UTF-16.
bool fileNameUnreadable(const QString &path);

// The most a document read takes in: as much as one package may inflate to.
constexpr qint64 maxDocumentBytes = qint64(1) << 30;

// The whole content of the file at path (empty for an empty file). Only a regular file is read, as the
// opened handle tells, so a pipe, a device or a link to one is refused at once instead of blocking or
// reading for ever; a file larger than maxBytes is refused before anything is read, why (when given)
// saying what the limit protects. Throws Error, in Japanese naming the file, when it is missing, its name
// cannot be read, it is a folder or not a regular file, too large, or cannot be opened or read.
QByteArray readFileBytes(const QString &path, qint64 maxBytes = maxDocumentBytes, const QString &why = {});

// Removes from folder the hidden staging files of saves that were cut off (a crash, a kill, a power cut):
// those of this program's name pattern, regular files owned by this user, last written before this process
// started and more than ten minutes ago, so that a save under way in another window keeps its own. Never
// throws; a file that cannot be removed stays. Every save into a folder does this first.
void removeStaleStaging(const QString &folder);

// Throws Error naming dst when dst is the file src itself: the same name, another spelling of it on
// a file system that ignores letter case, a link to it, or another hard link. Does nothing when dst
// does not exist yet or either file cannot be looked at (the save reports that itself).
void refuseSameFile(const QString &src, const QString &dst);

// The longest start of text, cut between characters, that takes at most room bytes in UTF-8 and at
// most room UTF-16 units: a file name of that many units fits the name limits of Linux (bytes) and
// Windows (UTF-16 units) alike. The whole text when it fits; empty for room <= 0.
QString fitFileName(const QString &text, qsizetype room);

// Who may read a saved file.
enum class FileAccess {
    Usual,     // what a new file usually gets here (umask); a replaced file keeps its own permissions
    OwnerOnly, // the owner alone (0600 on Unix), also when replacing a file
};

// Writes bytes to path atomically: they go to a new hidden file beside it (a dot name, and the hidden
// attribute on Windows; readable by the owner alone), are synced to the disk, and the file then replaces
// path in one step, so the old file stays whole on failure or a crash and no half-written file ever
// carries the name. When another program holds the old file so that it cannot be replaced for about a
// second (a sync client such as OneDrive), the bytes are written into it instead, its old content kept in
// a hidden file beside it until the new content is on the disk. A link at path is followed to the file it
// leads to, unless another user placed it in a folder that everyone may write to. Throws Error naming the
// file, in words that name the cause (permission, name too long, disk full), when it cannot be written.
void writeFileAtomically(const QString &path, const QByteArray &bytes, FileAccess access = FileAccess::Usual);

// Like writeFileAtomically(), but never replaces anything and the file is readable by the owner alone:
// returns false, writing nothing, when a file (or link) of that name exists, also one that appears
// while the bytes are written.
bool writeNewFileAtomically(const QString &path, const QByteArray &bytes);

// Tests only: the next count renames of saves fail as while another program holds the file.
void failRenamesForTesting(int count);

} // namespace verindo
