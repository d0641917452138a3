#include "documents/ooxml/xml_text.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

class ByteArrayWriter final : public pugi::xml_writer
{
public:
    explicit ByteArrayWriter(QByteArray &out) : out_(out) {}
    void write(const void *data, size_t size) override { out_.append(static_cast<const char *>(data), qsizetype(size)); }

private:
    QByteArray &out_;
};

} // namespace

void appendXml(QByteArray &out, const pugi::xml_document &doc)
{
    ByteArrayWriter writer(out);
    // The declaration node, when the part had one, was kept by the parser and is printed as is.
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
}

QString xmlSafeText(const QString &text)
{
    const auto forbidden = [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 ? !(u == 0x09 || u == 0x0A || u == 0x0D) : (u == 0xFFFE || u == 0xFFFF);
    };
    if (std::none_of(text.begin(), text.end(), forbidden))
        return text;
    QString safe = text;
    safe.removeIf(forbidden);
    return safe;
}

qsizetype cleanTextSize(std::string_view value)
{
    const auto *p = reinterpret_cast<const unsigned char *>(value.data());
    const auto *const end = p + value.size();
    // One pass that checks what QByteArrayView::isValidUtf8() checks (no overlong forms, surrogates or code
    // points past U+10FFFF) and what xmlSafeText() drops, and counts UTF-16 units.
    qsizetype size = 0;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            // Eight printable ASCII bytes at a time; tab, LF and CR take the way of single bytes.
            constexpr std::uint64_t high = 0x8080808080808080u;
            std::uint64_t block;
            while (end - p >= 8 && (std::memcpy(&block, p, 8), (block & high) == 0)
                   && ((block - 0x2020202020202020u) & ~block & high) == 0) {
                p += 8;
                size += 8;
            }
            if (p == end || *p >= 0x80)
                continue;
            if (*p < 0x20 && *p != 0x09 && *p != 0x0A && *p != 0x0D)
                return -1;
            ++p;
            ++size;
        } else if (c < 0xE0) {
            if (c < 0xC2 || end - p < 2 || (p[1] & 0xC0) != 0x80)
                return -1;
            p += 2;
            ++size;
        } else if (c < 0xF0) {
            if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80)
                return -1;
            // Overlong forms, surrogates, and U+FFFE and U+FFFF.
            if (c == 0xE0 ? p[1] < 0xA0 : c == 0xED ? p[1] >= 0xA0 : c == 0xEF && p[1] == 0xBF && (p[2] & 0xFE) == 0xBE)
                return -1;
            p += 3;
            ++size;
        } else {
            if (c >= 0xF5 || end - p < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80
                || (c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90))
                return -1;
            p += 4;
            size += 2;
        }
    }
    return size;
}

namespace {

// The UTF-16 units that the code points starting in eight bytes of valid UTF-8 take: every byte but a
// continuation byte starts one, and one of four bytes takes two units.
int unitsStarting(const char *bytes)
{
    std::uint64_t block;
    std::memcpy(&block, bytes, 8);
    constexpr std::uint64_t high = 0x8080808080808080u;
    const std::uint64_t continuation = block & ~(block << 1) & high;
    const std::uint64_t fourByteLead = block & (block << 1) & (block << 2) & (block << 3) & high;
    // Bytes of 0 or 1 summed by one multiplication (a portable build has no population count instruction).
    const auto count = [](std::uint64_t marks) { return int(((marks >> 7) * 0x0101010101010101u) >> 56); };
    return 8 - count(continuation) + count(fourByteLead);
}

} // namespace

bool isCleanXml(std::string_view xml)
{
    if (cleanTextSize(xml) < 0)
        return false;
    for (size_t at = xml.find('&'); at != std::string_view::npos; at = xml.find('&', at + 1)) {
        if (at + 1 < xml.size() && xml[at + 1] == '#')
            return false;
    }
    return true;
}

qsizetype utf16Size(std::string_view utf8)
{
    qsizetype size = 0;
    size_t at = 0;
    for (; at + 8 <= utf8.size(); at += 8)
        size += unitsStarting(utf8.data() + at);
    for (; at < utf8.size(); ++at) {
        const auto byte = static_cast<unsigned char>(utf8[at]);
        size += ((byte & 0xC0) != 0x80) + (byte >= 0xF0);
    }
    return size;
}

namespace {

// The code point that starts at utf8[at] in valid UTF-8.
char32_t codePointAt(std::string_view utf8, size_t at)
{
    const auto byte = [&](size_t i) { return char32_t(static_cast<unsigned char>(utf8[at + i])); };
    const char32_t lead = byte(0);
    if (lead < 0x80)
        return lead;
    if (lead < 0xE0)
        return (lead & 0x1F) << 6 | (byte(1) & 0x3F);
    if (lead < 0xF0)
        return (lead & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    return (lead & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
}

} // namespace

QString textFromUtf8(std::string_view utf8)
{
    // Only a leading U+FEFF needs the decoder's care; everything else decodes alike, and faster.
    if (!utf8.starts_with("\xEF\xBB\xBF"))
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

QString decodeCleanUtf8(std::string_view utf8)
{
    // At most one UTF-16 unit per byte.
    QString text(qsizetype(utf8.size()), Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(text.data());
    char16_t *out = begin;
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const auto *const end = p + utf8.size();
    while (p < end) {
        const char32_t lead = *p;
        if (lead < 0x80) {
            *out++ = char16_t(lead);
            p += 1;
        } else if (lead < 0xE0) {
            *out++ = char16_t((lead & 0x1F) << 6 | (p[1] & 0x3F));
            p += 2;
        } else if (lead < 0xF0) {
            *out++ = char16_t((lead & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
            p += 3;
        } else {
            const char32_t point = (lead & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
            *out++ = QChar::highSurrogate(point);
            *out++ = QChar::lowSurrogate(point);
            p += 4;
        }
    }
    text.truncate(out - begin);
    return text;
}

QString xmlNodeText(const char *value)
{
    return xmlSafeText(textFromUtf8(value ? value : ""));
}

void setElementText(pugi::xml_node element, const QString &text)
{
    const QByteArray utf8 = xmlSafeText(text).toUtf8();
    setElementText(element, std::string_view(utf8.constData(), size_t(utf8.size())));
}

void setElementText(pugi::xml_node element, std::string_view safeUtf8)
{
    pugi::xml_node text = element.first_child();
    if (text.type() == pugi::node_pcdata && !text.next_sibling()) {
        // The usual piece: one text node, set in place.
        text.set_value(safeUtf8.data(), safeUtf8.size());
    } else {
        while (element.first_child())
            element.remove_child(element.first_child());
        element.text().set(safeUtf8.data(), safeUtf8.size());
    }
    if (safeUtf8.empty() || element.attribute("xml:space"))
        return;
    size_t last = safeUtf8.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(safeUtf8[last]) & 0xC0) == 0x80)
        --last;
    if (QChar::isSpace(codePointAt(safeUtf8, 0)) || QChar::isSpace(codePointAt(safeUtf8, last)))
        element.append_attribute("xml:space") = "preserve";
}

// The byte where UTF-16 unit `units` of clean UTF-8 begins; npos inside a code point or past the end.
size_t utf8Offset(std::string_view utf8, qsizetype units)
{
    size_t at = 0;
    // Eight bytes at a time while the unit sought starts after them.
    for (int starting; at + 8 <= utf8.size() && (starting = unitsStarting(utf8.data() + at)) < units; at += 8)
        units -= starting;
    // The rest of a code point that began before.
    while (at < utf8.size() && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80)
        ++at;
    while (units > 0 && at < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        units -= length == 4 ? 2 : 1;
        at += length;
    }
    return units == 0 && at <= utf8.size() ? at : std::string_view::npos;
}

bool spliceElementText(pugi::xml_node element, std::span<const TextSplice> edits, bool clean)
{
    const std::string_view value = element.child_value();
    if (!clean && cleanTextSize(value) < 0)
        return false;
    std::string spliced;
    spliced.reserve(value.size() + edits.size() * 16);
    size_t at = 0;       // bytes of value taken so far
    qsizetype units = 0; // the UTF-16 units they hold
    for (const TextSplice &edit : edits) {
        const size_t begin = utf8Offset(value.substr(at), edit.from - units);
        const size_t length = begin == std::string_view::npos ? begin
                                                               : utf8Offset(value.substr(at + begin), edit.to - edit.from);
        if (length == std::string_view::npos)
            return false;
        spliced.append(value.substr(at, begin));
        const QByteArray inserted = xmlSafeText(edit.text).toUtf8();
        spliced.append(inserted.constData(), size_t(inserted.size()));
        at += begin + length;
        units = edit.to;
    }
    spliced.append(value.substr(at));
    setElementText(element, spliced);
    return true;
}

void replaceElementText(pugi::xml_node element, qsizetype from, qsizetype to, const QString &text, bool clean)
{
    const TextSplice edit{from, to, text};
    if (!spliceElementText(element, std::span(&edit, 1), clean))
        setElementText(element, xmlNodeText(element.child_value()).replace(from, to - from, text));
}

qsizetype xmlNodeTextSize(const char *value)
{
    const qsizetype size = cleanTextSize(value ? value : "");
    return size >= 0 ? size : xmlNodeText(value).size();
}

void appendXmlNodeText(std::string &out, const char *value, bool clean)
{
    const std::string_view text(value ? value : "");
    if (clean || cleanTextSize(text) >= 0)
        out += text;
    else
        out += xmlNodeText(value).toStdString();
}

QByteArray xmlAsUtf8(QByteArray xml)
{
    if (xml.startsWith("\xEF\xBB\xBF"))
        return xml;
    // Looked at through const access: a part shared with the caller must not be copied.
    const auto starts = [&](const char *bytes, qsizetype size) { return xml.startsWith(QByteArrayView(bytes, size)); };
    const bool wide = starts("\xFF\xFE\0\0", 4) || starts("<\0\0\0", 4) || starts("\0\0\xFE\xFF", 4)
            || starts("\0\0\0<", 4);
    const bool littleEndian = starts("\xFF\xFE", 2) || starts("<\0", 2);
    const bool bigEndian = starts("\xFE\xFF", 2) || starts("\0<", 2) || starts("\0\0", 2);
    const qsizetype close = xml.startsWith("<?xml") ? xml.indexOf("?>") : -1;
    const QByteArray declaration = close < 0 ? QByteArray() : xml.left(close).toLower();
    const qsizetype named = declaration.indexOf("encoding");
    // The names of Latin-1 the parser knows.
    const bool latin1 = named >= 0
            && (declaration.indexOf("iso-8859-1", named) >= 0 || declaration.indexOf("latin1", named) >= 0);
    if (!littleEndian && !bigEndian && !latin1)
        return xml;
    const QStringDecoder::Encoding encoding = wide ? (bigEndian ? QStringDecoder::Utf32BE : QStringDecoder::Utf32LE)
                                                   : (bigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE);
    QString text = latin1 ? QString::fromLatin1(xml) : QStringDecoder(encoding)(xml);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // The declaration is kept, with what it now tells of the encoding.
    if (text.startsWith(u"<?xml")) {
        const qsizetype end = text.indexOf(u"?>");
        static const QRegularExpression encoding(u"\\sencoding\\s*=\\s*(\"[^\"]*\"|'[^']*')"_s);
        const QRegularExpressionMatch found = encoding.match(QStringView(text).left(std::max<qsizetype>(end, 0)));
        if (found.hasMatch())
            text.replace(found.capturedStart(), found.capturedLength(), u" encoding=\"UTF-8\""_s);
    }
    return text.toUtf8();
}

} // namespace verindo
