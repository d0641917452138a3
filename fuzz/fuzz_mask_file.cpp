// mask_file on a Word document, workbook or presentation with values taken from its own text.
// A failure names a file and writes nothing; a masked copy of a readable document is readable,
// and restoring it with the same mapping gives the original text back.

#include "fuzz_input.h"

#include "documents/file_decryptor.h"
#include "documents/file_masker.h"
#include "documents/ooxml/package.h"
#include "documents/readers.h"

#include <QFile>

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

// A sheet name that its tokens make longer than Excel allows is cut, and the cut part cannot come back. A
// workbook's text names each sheet in a heading line.
bool cutsSheetNames(const QString &text, const Mapping &mapping)
{
    const QString heading = u"=== シート: "_s;
    for (const QString &line : text.split(u'\n')) {
        if (line.startsWith(heading) && line.endsWith(u" ==="_s)
            && file_masker::rep(line.mid(heading.size(), line.size() - heading.size() - 4), mapping).first.size() > 31)
            return true;
    }
    return false;
}

bool hasFormulas(const QString &path)
{
    try {
        Package package(path, u"test"_s);
        for (const QString &name : package.entryNames()) {
            if (!name.startsWith(u"xl/worksheets/"))
                continue;
            const QByteArray xml = package.readPart(name);
            if (xml.contains("<f>") || xml.contains("<f ") || xml.contains(":f>") || xml.contains(":f "))
                return true;
        }
    } catch (const Error &) {
        return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::SourceDocument source = fuzz::writeSourceDocument(data, size);
    const QString &src = source.path;
    const QString masked = fuzz::scratchPath(u"masked"_s + source.suffix);
    const QString restored = fuzz::scratchPath(u"restored"_s + source.suffix);
    QFile::remove(masked);
    QFile::remove(restored);

    const QString text = source.text.value_or(QString());
    Mapping mapping;
    QStringList values = fuzz::valuesFrom(text, 16);
    values << u"山田"_s << u"a"_s << u"1"_s;
    values.removeDuplicates(); // one token per value, as the engine gives
    for (const QString &value : values)
        mapping.insert(value, fuzz::tokenFor(int(mapping.size()) + 1));

    try {
        mask_file(src, masked, mapping);
    } catch (const Error &error) {
        fuzz::expectNamesFile(error, { src, masked });
        fuzz::expect(!QFile::exists(masked), "a failed masked copy left a file");
        return 0;
    }
    fuzz::expect(QFile::exists(masked), "mask_file returned without a copy");
    if (!source.text)
        return 0;

    try {
        (void)read_file(masked);
    } catch (const Error &error) {
        fuzz::expect(false, "the masked copy of a readable document cannot be read: " + error.message().toUtf8());
    }
    try {
        decrypt_file(masked, restored, mapping);
    } catch (const Error &error) {
        fuzz::expect(false, "the masked copy cannot be restored: " + error.message().toUtf8());
    }
    // Text that already holds token marks can pair them with the new tokens, a formula loses its saved result
    // once a value in it is masked, and a sheet name cut to Excel's length loses its end: there the round trip
    // is not expected to hold. A rewritten paragraph or cell drops the characters XML cannot carry, which a
    // damaged part may hold.
    if (!text.contains(u'≪') && !text.contains(u'≫') && !hasFormulas(src) && !cutsSheetNames(text, mapping))
        fuzz::expectSameText(
            xmlSafeText(read_file(restored)), xmlSafeText(text), "masking and restoring changed the text");
    return 0;
}
