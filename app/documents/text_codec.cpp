#include "documents/text_codec.h"

#include "documents/file_io.h"

#include <QStringDecoder>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <iconv.h>

#include <cerrno>
#endif

namespace verindo {

const QList<TextEncoding> &extractionEncodings()
{
    static const QList<TextEncoding> list = {TextEncoding::Utf8Sig, TextEncoding::Cp932, TextEncoding::ShiftJis,
                                             TextEncoding::EucJp};
    return list;
}

const QList<TextEncoding> &copyEncodings()
{
    static const QList<TextEncoding> list = {TextEncoding::Utf8Sig, TextEncoding::Cp932};
    return list;
}

namespace {

std::optional<QString> decodeUtf8Strict(const QByteArray &bytes)
{
    // Stateless, so that a sequence cut off at the end counts as an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

#ifdef Q_OS_WIN
// True when a double-byte character of the Shift_JIS bytes has a lead byte outside JIS X 0208: the rows
// code page 932 adds (NEC's ① row 13, the IBM and NEC-selected IBM extensions, the user-defined area).
// Shift_JIS then refuses the bytes, as iconv's SHIFT_JIS does elsewhere.
bool hasCp932Extension(const QByteArray &bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes.at(i));
        const bool doubleByte = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
        if (!doubleByte)
            continue;
        if ((lead >= 0x85 && lead <= 0x87) || lead >= 0xEB)
            return true;
        ++i;
    }
    return false;
}

std::optional<QString> decodeCodePage(const QByteArray &bytes, TextEncoding encoding)
{
    if (bytes.isEmpty())
        return QString();
    if (encoding == TextEncoding::ShiftJis && hasCp932Extension(bytes))
        return std::nullopt;
    // Windows has no Shift_JIS table of its own but 932; the check above holds it to JIS X 0208's rows.
    const UINT codePage = encoding == TextEncoding::EucJp ? 20932 : 932;
    const int size = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.constData(), int(bytes.size()),
                                         nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    QString text(size, Qt::Uninitialized);
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.constData(), int(bytes.size()),
                        reinterpret_cast<wchar_t *>(text.data()), size);
    return text;
}
#else
std::optional<QString> decodeCodePage(const QByteArray &bytes, TextEncoding encoding)
{
    const char *name = encoding == TextEncoding::Cp932 ? "CP932" : encoding == TextEncoding::ShiftJis ? "SHIFT_JIS"
                                                                                                     : "EUC-JP";
    iconv_t converter = iconv_open("UTF-8", name);
    if (converter == iconv_t(-1))
        return std::nullopt; // not available here: the caller tries the next encoding
    // Every input byte yields at most three UTF-8 bytes in these encodings.
    QByteArray out(bytes.size() * 3 + 4, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    const size_t result = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(converter);
    if (result == size_t(-1) || inLeft != 0)
        return std::nullopt; // EILSEQ, or EINVAL for a sequence cut off at the end
    out.truncate(out.size() - qsizetype(outLeft));
    return QString::fromUtf8(out);
}
#endif

} // namespace

std::optional<QString> decodeStrict(const QByteArray &bytes, TextEncoding encoding)
{
    if (encoding != TextEncoding::Utf8Sig)
        return decodeCodePage(bytes, encoding);
    // QStringDecoder drops one leading byte-order mark itself (a second one stays U+FEFF),
    // which is what utf-8-sig means.
    return decodeUtf8Strict(bytes);
}

QString decodeUtf8Lenient(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            text.append(QChar(char16_t(b)));
            ++i;
            continue;
        }
        // The well-formed sequences of the Unicode Standard (table 3-7): the lead byte fixes
        // the length and the range allowed for the second byte.
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;
        char32_t code = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            code = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            code = b & 0x0F;
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            code = b & 0x07;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        }
        if (length == 0) {
            text.append(QChar::ReplacementCharacter);
            ++i;
            continue;
        }
        // Take continuation bytes while they fit; a maximal ill-formed subsequence (the lead
        // byte and the bytes that still fit) becomes one U+FFFD.
        qsizetype j = i + 1;
        int taken = 1;
        while (taken < length && j < n) {
            const unsigned char c = p[j];
            const unsigned char lo = taken == 1 ? low : 0x80;
            const unsigned char hi = taken == 1 ? high : 0xBF;
            if (c < lo || c > hi)
                break;
            code = (code << 6) | (c & 0x3F);
            ++j;
            ++taken;
        }
        if (taken == length) {
            if (code > 0xFFFF) {
                const char16_t pair[2] = {QChar::highSurrogate(code), QChar::lowSurrogate(code)};
                text.append(reinterpret_cast<const QChar *>(pair), 2);
            } else {
                text.append(QChar(char16_t(code)));
            }
        } else {
            text.append(QChar::ReplacementCharacter);
        }
        i = j;
    }
    return text;
}

QString normalizeLineEnds(QString text)
{
    const qsizetype first = text.indexOf(u'\r');
    if (first < 0)
        return text;
    // One pass in place, the text only shrinking: QString::replace moves the rest of the text for each
    // batch of matches, which makes the CR LF of every Windows file cost quadratic time.
    QChar *data = text.data();
    const qsizetype size = text.size();
    qsizetype out = first;
    for (qsizetype in = first; in < size; ++in) {
        if (data[in] == u'\r') {
            data[out++] = u'\n';
            if (in + 1 < size && data[in + 1] == u'\n')
                ++in;
        } else {
            data[out++] = data[in];
        }
    }
    text.truncate(out);
    return text;
}

QString withCrLf(const QString &text)
{
    const qsizetype lineFeeds = text.count(u'\n');
    if (lineFeeds == 0)
        return text;
    QString out(text.size() + lineFeeds, Qt::Uninitialized);
    QChar *to = out.data();
    for (const QChar c : text) {
        if (c == u'\n')
            *to++ = u'\r';
        *to++ = c;
    }
    return out;
}

std::optional<QString> decodeFirst(const QByteArray &bytes, const QList<TextEncoding> &encodings)
{
    for (const TextEncoding encoding : encodings) {
        if (std::optional<QString> text = decodeStrict(bytes, encoding))
            return normalizeLineEnds(std::move(*text));
    }
    return std::nullopt;
}

QString decodeText(const QByteArray &bytes, const QList<TextEncoding> &encodings)
{
    if (std::optional<QString> text = decodeFirst(bytes, encodings))
        return std::move(*text);
    return normalizeLineEnds(decodeUtf8Lenient(bytes));
}

QString readTextFile(const QString &path, const QList<TextEncoding> &encodings)
{
    return decodeText(readFileBytes(path), encodings);
}

} // namespace verindo
