// decrypt_file on a Word document, workbook or presentation with a key that knows the tokens in its
// text, their values awkward on purpose (tabs, line ends, markup, token marks, control characters,
// more than a cell holds). A failure names a file and writes nothing; a restored copy of a readable
// document is readable.

#include "fuzz_input.h"

#include "documents/file_decryptor.h"
#include "documents/readers.h"

#include <QFile>

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

const QStringList &awkwardValues()
{
    static const QStringList values = {
        u"山田太郎"_s,
        u"a\tb"_s,
        u"一行目\n二行目"_s,
        u"<w:t>&amp;\"'</w:t>"_s,
        u"≪仮X-001≫"_s,
        u"\u0001\u000B\uFFFE"_s,
        u" 前後の空白 "_s,
        QString(40000, u'字'),
        u"\U0001F600😀"_s,
    };
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::SourceDocument source = fuzz::writeSourceDocument(data, size);
    const QString &src = source.path;
    const QString dst = fuzz::scratchPath(u"restored"_s + source.suffix);
    QFile::remove(dst);

    const QString text = source.text.value_or(QString());
    Mapping mapping;
    const QStringList &values = awkwardValues();
    QRegularExpressionMatchIterator tokens = file_decryptor::PAT().globalMatch(text);
    for (int n = 0; tokens.hasNext() && n < 64; ++n)
        mapping.insert(values[n % values.size()] + QString::number(n), tokens.next().captured());
    for (int n = 1; n <= 3; ++n)
        mapping.insert(values[n] + u"固定"_s, fuzz::tokenFor(n));

    try {
        decrypt_file(src, dst, mapping);
    } catch (const Error &error) {
        fuzz::expectNamesFile(error, { src, dst });
        fuzz::expect(!QFile::exists(dst), "a failed restored copy left a file");
        return 0;
    }
    fuzz::expect(QFile::exists(dst), "decrypt_file returned without a copy");
    if (source.text) {
        try {
            (void)read_file(dst);
        } catch (const Error &error) {
            fuzz::expect(false, "the restored copy of a readable document cannot be read: " + error.message().toUtf8());
        }
    }
    return 0;
}
