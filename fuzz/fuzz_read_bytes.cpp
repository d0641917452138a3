// read_file on raw bytes saved under FUZZ_SUFFIX (".pdf", ".txt"): text or an Error that names the
// file. Text files also keep their promise on line ends and on valid UTF-8.

#include "fuzz_input.h"

#include "documents/readers.h"
#include "documents/text_codec.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

void checkText(const QByteArray &bytes, const QString &text)
{
    fuzz::expect(!text.contains(u'\r'), "a CR survived in the extracted text");
    QStringDecoder utf8(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString decoded = utf8.decode(bytes);
    if (utf8.hasError())
        return;
    if (decoded.startsWith(QChar(0xFEFF)))
        decoded.remove(0, 1);
    // The plain, slow way of turning line ends into LF, against which the one-pass way is checked.
    decoded.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    fuzz::expect(text == decoded, "valid UTF-8 did not come back as itself");
    fuzz::expect(normalizeLineEnds(withCrLf(text)) == text, "text written with CR LF did not read back as itself");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString suffix = QStringLiteral(FUZZ_SUFFIX);
    const QString path = fuzz::writeScratch(u"input"_s + suffix, bytes);
    try {
        const QString text = read_file(path);
        if (suffix == u".txt")
            checkText(bytes, text);
    } catch (const Error &error) {
        fuzz::expectNamesFile(error, { path });
    }
    return 0;
}
