#pragma once

// Shared by the fuzz targets: turns the fuzzer's bytes into a file the program can open, and
// stops the run when the program breaks one of its promises.

#include "engine/error.h"
#include "engine/mapping.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace verindo::fuzz {

// The kinds of Office package the targets tell apart.
enum class PackageKind { Word, Workbook, Presentation };

// The suffix a package of that kind is saved under (".docx", ".xlsx", ".pptx").
QString suffixOf(PackageKind kind);

// The bytes of an Office package made from the fuzzer's input. Input that starts like a zip
// ("PK") is taken as it is, so the zip layer itself is fuzzed. Any other input is read as a
// list of parts, each introduced by a line "@@ <part name>" and running up to the next such
// line, and packed into a valid stored zip: the fuzzer then mutates the XML directly instead of
// breaking compressed data and checksums. Text before the first "@@ " line is ignored.
QByteArray packageBytes(const uint8_t *data, size_t size);

// The kind the package most likely is, from the part names it carries ("word/", "xl/", "ppt/");
// Word when nothing tells.
PackageKind kindOf(const QByteArray &package);

// Writes bytes to name in this process's scratch folder (made once, removed at exit) and
// returns the path. Aborts when the file cannot be written: the run would test nothing.
QString writeScratch(const QString &name, const QByteArray &bytes);

// The path name would have in the scratch folder; nothing is written.
QString scratchPath(const QString &name);

// A document made from the fuzzer's input: its path, its suffix and its text.
struct SourceDocument
{
    QString path;
    QString suffix;
    std::optional<QString> text; // nullopt when read_file refused it (with an Error naming it)
};

// Saves the package made from the input as "source" + the suffix of its kind and reads it.
SourceDocument writeSourceDocument(const uint8_t *data, size_t size);

// Aborts with the message when an error does not name one of the files: every failure the
// user sees must say which file it is about.
void expectNamesFile(const Error &error, const QStringList &paths);

// Aborts with why when condition is false; used for the promises each target checks.
void expect(bool condition, const QByteArray &why);

// Aborts, showing both texts from their first difference on, when actual is not expected.
void expectSameText(const QString &actual, const QString &expected, const char *why);

// Values for a mapping taken from text: up to count short pieces at spread positions, never
// splitting a surrogate pair, never blank or holding a token mark.
QStringList valuesFrom(const QString &text, int count);

// The token of the n-th value (1-based), in the program's token form.
QString tokenFor(int n);

} // namespace verindo::fuzz
