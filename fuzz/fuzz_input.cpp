/*
 * Turns the fuzzer's bytes into an Office file on disk and aborts the process when a check fails.
 * writeSourceDocument runs the whole path: packageBytes keeps a zip or packs the listed parts into
 * one, kindOf picks the suffix, writeScratch saves the file and read_file supplies its text. The
 * calls share one scratch folder and reuse its names, so an input overwrites the file of an
 * earlier one of the same kind.
 */
#include "fuzz_input.h"

#include "documents/readers.h"
#include "engine/text_rules.h"

#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace verindo::fuzz {

namespace {

[[noreturn]] void die(const QByteArray &why)
{
    std::fprintf(stderr, "fuzz: %s\n", why.constData());
    std::fflush(stderr);
    // The fuzzer takes the abort as a crash and keeps the input that led to it.
    std::abort();
}

struct Part
{
    QByteArray name;
    QByteArray bytes;
};

std::vector<Part> splitParts(const QByteArray &input)
{
    std::vector<Part> parts;
    qsizetype at = input.startsWith("@@ ") ? 0 : input.indexOf("\n@@ ");
    if (at < 0)
        return parts;
    // The search found the line feed before the marker; step over it so that at points to the
    // marker itself.
    if (at > 0)
        ++at;
    while (at >= 0 && at < input.size()) {
        const qsizetype nameEnd = input.indexOf('\n', at);
        const qsizetype bodyStart = nameEnd < 0 ? input.size() : nameEnd + 1;
        const QByteArray name = input.mid(at + 3, (nameEnd < 0 ? input.size() : nameEnd) - at - 3);
        // Starts at the line feed that ends the header line, so a part without a body is still
        // closed by the next header: "@@ a\n@@ b\nx" gives an empty a, and b with x.
        const qsizetype next = input.indexOf("\n@@ ", bodyStart - 1);
        const qsizetype bodyEnd = next < 0 ? input.size() : next;
        // For such an empty part bodyEnd lies one before bodyStart, and a length of -1 would make
        // mid() take the rest of the input.
        parts.push_back({ name, input.mid(bodyStart, std::max<qsizetype>(0, bodyEnd - bodyStart)) });
        at = next < 0 ? -1 : next + 1;
    }
    return parts;
}

// A stored (uncompressed) zip of the parts, built with libzip so that every header and checksum
// is right; a part libzip refuses (an empty or repeated name) is left out.
QByteArray zipParts(const std::vector<Part> &parts)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        die("cannot create a zip buffer");
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive)
        die("cannot open a zip buffer");
    // zip_close gives up the archive's reference to the buffer. This extra one keeps it readable
    // afterwards, until zip_source_free below.
    zip_source_keep(buffer);
    for (const Part &part : parts) {
        // libzip does not copy the bytes, so parts must stay unchanged until zip_close has read
        // them.
        zip_source_t *data = zip_source_buffer(archive, part.bytes.constData(), zip_uint64_t(part.bytes.size()), 0);
        const zip_int64_t index = data ? zip_file_add(archive, part.name.constData(), data, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // The archive owns the source only once the add succeeds; after a refusal it is still
            // ours to free.
            if (data)
                zip_source_free(data);
            continue;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(archive) != 0)
        die("cannot write a zip");

    QByteArray out;
    // libzip writes no archive without entries, so input without a usable part gives empty bytes.
    if (zip_source_open(buffer) == 0) {
        char chunk[1 << 16];
        zip_int64_t got;
        while ((got = zip_source_read(buffer, chunk, sizeof chunk)) > 0)
            out.append(chunk, qsizetype(got));
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return out;
}

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        die("no scratch folder");
    return dir;
}

} // namespace

QString suffixOf(PackageKind kind)
{
    switch (kind) {
    case PackageKind::Workbook:
        return u".xlsx"_s;
    case PackageKind::Presentation:
        return u".pptx"_s;
    // Leaves the switch for the return below, which also serves as the fallback.
    case PackageKind::Word:
        break;
    }
    return u".docx"_s;
}

QByteArray packageBytes(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (input.startsWith("PK"))
        return input;
    return zipParts(splitParts(input));
}

PackageKind kindOf(const QByteArray &package)
{
    // Entry names stand uncompressed in a zip, so a plain byte search finds them without opening
    // it. A package holding both names counts as a workbook.
    if (package.contains("xl/"))
        return PackageKind::Workbook;
    if (package.contains("ppt/"))
        return PackageKind::Presentation;
    return PackageKind::Word;
}

QString scratchPath(const QString &name) { return scratch().filePath(name); }

QString writeScratch(const QString &name, const QByteArray &bytes)
{
    const QString path = scratchPath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        die("cannot write the input file");
    return path;
}

SourceDocument writeSourceDocument(const uint8_t *data, size_t size)
{
    const QByteArray package = packageBytes(data, size);
    SourceDocument source;
    source.suffix = suffixOf(kindOf(package));
    source.path = writeScratch(u"source"_s + source.suffix, package);
    try {
        source.text = read_file(source.path);
    } catch (const Error &error) {
        // A refusal is a valid outcome if it names the file, and text stays nullopt. Exceptions of
        // other types pass through to the fuzzer.
        expectNamesFile(error, { source.path });
    }
    return source;
}

void expectNamesFile(const Error &error, const QStringList &paths)
{
    for (const QString &path : paths) {
        // Compares the bare file name, such as source.docx, and one match among the paths is
        // enough.
        if (error.message().contains(path.mid(path.lastIndexOf(u'/') + 1)))
            return;
    }
    die("an error does not name its file: " + error.message().toUtf8());
}

void expect(bool condition, const QByteArray &why)
{
    if (!condition)
        die(why);
}

void expectSameText(const QString &actual, const QString &expected, const char *why)
{
    if (actual == expected)
        return;
    qsizetype at = 0;
    // When one text is the beginning of the other, at ends at the shorter length.
    while (at < actual.size() && at < expected.size() && actual.at(at) == expected.at(at))
        ++at;
    const auto around = [&](const QString &text) {
        return text.mid(std::max<qsizetype>(0, at - 20), 80).toUtf8().replace('\n', "\\n").replace('\t', "\\t");
    };
    die(QByteArray(why) + " at " + QByteArray::number(at) + "\n  got:      " + around(actual)
        + "\n  expected: " + around(expected));
}

QStringList valuesFrom(const QString &text, int count)
{
    QStringList values;
    if (text.isEmpty())
        return values;
    for (int i = 0; i < count; ++i) {
        // Depends on i and the text size alone, so an input gives the same values on each run.
        // With 100 characters, the first starts are 13, 32 and 51, with lengths 1, 2 and 3.
        qsizetype start = qsizetype((quint64(i) * 7919u + 13u) % quint64(text.size()));
        if (start > 0 && text.at(start).isLowSurrogate())
            --start;
        qsizetype end = std::min(text.size(), start + 1 + i % 6);
        if (end < text.size() && text.at(end).isLowSurrogate())
            ++end;
        const QString value = text.mid(start, end - start);
        // A rejected piece is not replaced, so the list can be shorter than count.
        if (stripText(value).isEmpty() || value.contains(u'≪') || value.contains(u'≫') || values.contains(value))
            continue;
        values.append(value);
    }
    return values;
}

// Pads to three digits without cutting longer numbers: 7 gives 007, 1000 stays 1000.
QString tokenFor(int n) { return u"≪仮X-%1≫"_s.arg(n, 3, 10, QLatin1Char('0')); }

} // namespace verindo::fuzz
