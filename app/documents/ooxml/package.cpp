#include "documents/ooxml/package.h"

#include "documents/file_io.h"
#include "documents/ooxml/deflate.h"
#include "engine/background.h"
#include "engine/error.h"

#include <QByteArrayView>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

QString key(const QString &partName)
{
    QString name = partName;
    if (name.startsWith(u'/'))
        name.remove(0, 1);
    return name.toLower();
}

QString megabytes(qint64 bytes)
{
    return QString::number(bytes >> 20) + u" MB"_s;
}

QString relsPartOf(const QString &partName)
{
    if (partName.isEmpty())
        return u"_rels/.rels"_s;
    const qsizetype slash = partName.lastIndexOf(u'/');
    return partName.left(slash + 1) + u"_rels/"_s + partName.mid(slash + 1) + u".rels"_s;
}

// Resolves a relationship target against the folder of its source part; ".." and "."
// segments collapse, an absolute target starts from the package root.
QString resolveTarget(const QString &sourcePart, const QString &target)
{
    const QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    QStringList segments;
    if (!decoded.startsWith(u'/'))
        segments = sourcePart.split(u'/').mid(0, sourcePart.count(u'/'));
    for (const QString &segment : decoded.split(u'/', Qt::SkipEmptyParts)) {
        if (segment == u"..") {
            if (!segments.isEmpty())
                segments.removeLast();
        } else if (segment != u".") {
            segments.append(segment);
        }
    }
    return segments.join(u'/');
}

class ByteArrayWriter final : public pugi::xml_writer
{
public:
    explicit ByteArrayWriter(QByteArray &out) : out_(out) {}
    void write(const void *data, size_t size) override { out_.append(static_cast<const char *>(data), qsizetype(size)); }

private:
    QByteArray &out_;
};

QByteArray serialize(const pugi::xml_document &doc)
{
    QByteArray out;
    appendXml(out, doc);
    return out;
}

// A part deflated ahead (on several threads; libzip would take one), handed to libzip as it is: the size, CRC
// and method its stat tells make libzip copy it instead of deflating it again.
struct DeflatedSource
{
    explicit DeflatedSource(const DeflatedData &data) : deflated(data) {}
    const DeflatedData &deflated;
    qsizetype at = 0;
};

zip_int64_t readDeflated(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    DeflatedSource &source = *static_cast<DeflatedSource *>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source.at = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const qsizetype count = std::min(qsizetype(length), source.deflated.data.size() - source.at);
        std::memcpy(data, source.deflated.data.constData() + source.at, size_t(count));
        source.at += count;
        return count;
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE: // save() owns the data
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *stat = static_cast<zip_stat_t *>(data);
        zip_stat_init(stat);
        stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
        stat->size = zip_uint64_t(source.deflated.size);
        stat->comp_size = zip_uint64_t(source.deflated.data.size());
        stat->crc = source.deflated.crc;
        stat->comp_method = ZIP_CM_DEFLATE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: {
        zip_error_t error;
        zip_error_init_with_code(&error, ZIP_ER_INTERNAL);
        const zip_int64_t size = zip_error_to_data(&error, data, length);
        zip_error_fini(&error);
        return size;
    }
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

// A zip_t handle that is discarded unless released.
struct ArchiveGuard
{
    zip_t *archive;
    ~ArchiveGuard()
    {
        if (archive)
            zip_discard(archive);
    }
};

// The name of the stream an encrypted Office document keeps its package in, as a compound file's
// directory spells it (UTF-16LE).
QByteArray encryptedPackageName()
{
    const QString name = u"EncryptedPackage"_s;
    QByteArray bytes;
    for (const QChar c : name)
        bytes.append(char(c.unicode())).append('\0');
    return bytes;
}

// The markup nodes in XML bytes: every "<" that does not begin an end tag (elements, comments, processing
// instructions, CDATA sections). The text nodes the parser keeps besides stand between them, so they are no more
// than twice as many.
qint64 nodeCount(const QByteArray &xml)
{
    qint64 count = 0;
    const char *at = xml.constData();
    const char *const end = at + xml.size();
    while ((at = static_cast<const char *>(std::memchr(at, '<', std::size_t(end - at))))) {
        ++at;
        if (at == end || *at != '/')
            ++count;
    }
    return count;
}

// Packages held in memory, by the name they are opened with.
struct HeldPackage
{
    QByteArray bytes;
    QByteArray saved;
    PackageLimits limits;
    std::shared_ptr<PackageBudget> budget;
    bool isSavePath = false;
};
// Per thread, as each thread rewrites documents of its own. A plain pointer, made with the first package held and
// let go with the last: a thread_local with a destructor crashes MinGW-w64's builds, whose emulated thread storage
// is freed before the destructor runs when a worker thread ends.
thread_local std::map<QString, HeldPackage> *heldPackages = nullptr;

// The package held under that name, or null.
HeldPackage *heldPackage(const QString &name)
{
    if (!heldPackages)
        return nullptr;
    const auto found = heldPackages->find(name);
    return found == heldPackages->end() ? nullptr : &found->second;
}

quint64 readLittleEndian(const QByteArray &bytes, qsizetype at, int size)
{
    quint64 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | uchar(bytes[at + i]);
    return value;
}

// Where each entry's local header and data lie in a zip, [begin, end) by the central directory; empty when the
// directory cannot be read this simply (libzip has accepted it, and the budget still bounds its cost).
std::vector<std::pair<quint64, quint64>> entryRanges(const QByteArray &raw)
{
    std::vector<std::pair<quint64, quint64>> ranges;
    const qsizetype size = raw.size();
    const auto fits = [&](quint64 at, quint64 length) { return at <= quint64(size) && length <= quint64(size) - at; };
    const qsizetype eocd = raw.lastIndexOf("PK\x05\x06");
    if (eocd < 0 || !fits(quint64(eocd), 22))
        return {};
    quint64 count = readLittleEndian(raw, eocd + 10, 2);
    quint64 directory = readLittleEndian(raw, eocd + 16, 4);
    if (count == 0xFFFF || directory == 0xFFFFFFFF) {
        const qsizetype locator = eocd - 20;
        if (locator < 0 || raw.mid(locator, 4) != "PK\x06\x07")
            return {};
        const quint64 record = readLittleEndian(raw, locator + 8, 8);
        if (!fits(record, 56) || raw.mid(qsizetype(record), 4) != "PK\x06\x06")
            return {};
        count = readLittleEndian(raw, qsizetype(record) + 32, 8);
        directory = readLittleEndian(raw, qsizetype(record) + 48, 8);
    }
    quint64 at = directory;
    for (quint64 i = 0; i < count; ++i) {
        if (!fits(at, 46) || raw.mid(qsizetype(at), 4) != "PK\x01\x02")
            return {};
        const qsizetype header = qsizetype(at);
        quint64 compressed = readLittleEndian(raw, header + 20, 4);
        const quint64 uncompressed = readLittleEndian(raw, header + 24, 4);
        const quint64 nameLength = readLittleEndian(raw, header + 28, 2);
        const quint64 extraLength = readLittleEndian(raw, header + 30, 2);
        const quint64 commentLength = readLittleEndian(raw, header + 32, 2);
        quint64 offset = readLittleEndian(raw, header + 42, 4);
        if (!fits(at + 46, nameLength + extraLength + commentLength))
            return {};
        // ZIP64 sizes and offsets stand in an extra field, in this order, for those that overflow.
        for (quint64 extra = at + 46 + nameLength; extra + 4 <= at + 46 + nameLength + extraLength;) {
            const quint64 id = readLittleEndian(raw, qsizetype(extra), 2);
            const quint64 length = readLittleEndian(raw, qsizetype(extra) + 2, 2);
            if (id == 1) {
                quint64 field = extra + 4;
                const quint64 fieldEnd = std::min(field + length, at + 46 + nameLength + extraLength);
                const auto take = [&](quint64 &value) {
                    if (value == 0xFFFFFFFF && field + 8 <= fieldEnd) {
                        value = readLittleEndian(raw, qsizetype(field), 8);
                        field += 8;
                    }
                };
                quint64 ignored = uncompressed;
                take(ignored);
                take(compressed);
                take(offset);
                break;
            }
            extra += 4 + length;
        }
        if (!fits(offset, 30) || raw.mid(qsizetype(offset), 4) != "PK\x03\x04")
            return {};
        const quint64 local = 30 + readLittleEndian(raw, qsizetype(offset) + 26, 2)
                + readLittleEndian(raw, qsizetype(offset) + 28, 2);
        ranges.emplace_back(offset, offset + local + std::min(compressed, quint64(size)));
        at += 46 + nameLength + extraLength + commentLength;
    }
    return ranges;
}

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

namespace {


} // namespace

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

MemoryPackage::MemoryPackage(const Package &parent, const QString &entryName, QByteArray bytes)
    // Held packages nest, each inside the one before: their level tells them apart.
    : path_(u"%1（埋め込み %2 段目）"_s.arg(entryName).arg(heldPackages ? heldPackages->size() / 2 + 1 : 1)),
      savePath_(path_ + u"（書き換え後）"_s)
{
    if (!heldPackages)
        heldPackages = new std::map<QString, HeldPackage>;
    (*heldPackages)[path_] = HeldPackage{std::move(bytes), {}, parent.limits(), parent.budget(), false};
    (*heldPackages)[savePath_] = HeldPackage{{}, {}, parent.limits(), parent.budget(), true};
}

MemoryPackage::~MemoryPackage()
{
    heldPackages->erase(path_);
    heldPackages->erase(savePath_);
    if (heldPackages->empty()) {
        delete heldPackages;
        heldPackages = nullptr;
    }
}

QByteArray MemoryPackage::saved() const
{
    const HeldPackage *held = heldPackage(savePath_);
    return held ? held->saved : QByteArray();
}

Package::Package(const QString &path, const QString &kind, const PackageLimits &limits)
    : path_(path), kind_(kind), limits_(limits)
{
    if (const HeldPackage *held = heldPackage(path); held && !held->isSavePath) {
        raw_ = held->bytes;
        limits_ = held->limits;
        budget_ = held->budget;
    } else {
        raw_ = readFileBytes(path);
        budget_ = std::make_shared<PackageBudget>();
    }
    if (raw_.isEmpty())
        fail(u"ファイルが空です"_s);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(raw_.constData(), zip_uint64_t(raw_.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        fail(u"メモリが不足しています"_s);
    }
    // No ZIP_CHECKCONS: Office opens packages whose headers disagree slightly, and every part read
    // is still checked by its CRC.
    archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive_) {
        const int code = zip_error_code_zip(&error);
        zip_source_free(source);
        zip_error_fini(&error);
        // Office encrypts a document protected by a password into a compound file (the old binary
        // container) holding the stream "EncryptedPackage" in place of the zip.
        if (raw_.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") && raw_.contains(encryptedPackageName()))
            fail(u"パスワードで保護されています。Office でパスワードを解除して保存し直してから使ってください"_s);
        // A truncated package still starts like a zip: call it damaged, not foreign.
        if (code == ZIP_ER_NOZIP && !raw_.startsWith("PK\x03\x04"))
            fail(u"ZIP 形式のパッケージではありません。古い形式のファイルや別の種類のファイルかもしれません"_s);
        fail(u"ZIP パッケージが壊れているか、途中で切れています"_s);
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    budget_->entries += count;
    if (budget_->entries > limits_.maxEntries) {
        zip_discard(archive_);
        archive_ = nullptr;
        fail(u"ZIP の項目数が上限（%1 個）を超えています"_s.arg(limits_.maxEntries));
    }
    checkOverlaps();
    names_.reserve(count);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = zip_get_name(archive_, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString text = name ? QString::fromUtf8(name) : QString();
        names_.append(text);
        index_.insert(key(text), i);
    }
}

void Package::checkOverlaps()
{
    // Entries that share their data would have it inflated, and embedded documents in it rewritten, once for each:
    // a small file could make a multitude of them. No office program writes such a package.
    std::vector<std::pair<quint64, quint64>> ranges = entryRanges(raw_);
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].first < ranges[i - 1].second) {
            zip_discard(archive_);
            archive_ = nullptr;
            fail(u"ZIP の項目のデータが別の項目と重なっています。細工されたファイルの可能性があります"_s);
        }
    }
}

Package::~Package()
{
    if (archive_)
        zip_discard(archive_);
}

void Package::fail(const QString &reason) const
{
    throw Error(u"%1として読めません（%2）: %3"_s.arg(kind_, reason, displayPath(path_)));
}

qint64 Package::indexOf(const QString &partName) const
{
    return index_.value(key(partName), -1);
}

bool Package::contains(const QString &partName) const
{
    return indexOf(partName) >= 0;
}

QByteArray Package::readPart(const QString &partName)
{
    const auto replaced = replaced_.find(partName);
    if (replaced != replaced_.end()) {
        std::optional<QByteArray> bytes = inflateDeflated(replaced->second);
        if (!bytes)
            fail(u"メモリが不足しています（部品 %1 を読み込めません）"_s.arg(partName));
        return *bytes;
    }
    const qint64 index = indexOf(partName);
    if (index < 0)
        fail(u"部品 %1 がありません"_s.arg(partName));

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_, zip_uint64_t(index), 0, &stat) != 0)
        fail(u"部品 %1 の情報が壊れています"_s.arg(partName));
    const auto tooLarge = [&] {
        fail(u"部品 %1 の展開後のサイズが上限（%2）を超えています。圧縮爆弾の可能性があります"_s.arg(
                partName, megabytes(limits_.maxPartSize)));
    };
    const auto tooMuch = [&] {
        fail(u"展開後の合計サイズが上限（%1）を超えています。圧縮爆弾の可能性があります"_s.arg(
                megabytes(limits_.maxTotalInflated)));
    };
    // The declared size may lie; it only sizes the first allocation, the real count decides.
    if ((stat.valid & ZIP_STAT_SIZE) && qint64(stat.size) > limits_.maxPartSize)
        tooLarge();
    qint64 &inflated = budget_->inflated;
    if ((stat.valid & ZIP_STAT_SIZE) && inflated + qint64(stat.size) > limits_.maxTotalInflated)
        tooMuch();

    zip_file_t *file = zip_fopen_index(archive_, zip_uint64_t(index), 0);
    if (!file) {
        const int code = zip_error_code_zip(zip_get_error(archive_));
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
            fail(u"部品 %1 が暗号化されています"_s.arg(partName));
        if (code == ZIP_ER_COMPNOTSUPP)
            fail(u"部品 %1 の圧縮方式に対応していません"_s.arg(partName));
        fail(u"部品 %1 を展開できません"_s.arg(partName));
    }
    const auto readFailed = [&] {
        zip_fclose(file);
        fail(u"部品 %1 の圧縮データが壊れています"_s.arg(partName));
    };
    // The buffer grows with the bytes that really arrive: a declared size may lie, and reserving it up
    // front would let a small file of many parts claim gigabytes (which Windows commits). The declared
    // size sizes a first allocation of a few megabytes; once the bytes have filled it, it is believed,
    // so that a large part is not copied again and again as it grows (holding it twice each time).
    const qint64 declared = (stat.valid & ZIP_STAT_SIZE) ? qint64(stat.size) : 0;
    QByteArray bytes;
    bytes.reserve(qsizetype(std::min(declared, qint64(16) << 20)));
    std::vector<char> chunk(std::size_t(1) << 16);
    for (;;) {
        const zip_int64_t got = zip_fread(file, chunk.data(), chunk.size());
        if (got < 0)
            readFailed();
        if (got == 0)
            break;
        if (bytes.size() + got > limits_.maxPartSize) {
            zip_fclose(file);
            tooLarge();
        }
        if (inflated + bytes.size() + got > limits_.maxTotalInflated) {
            zip_fclose(file);
            tooMuch();
        }
        if (bytes.size() + got > bytes.capacity() && declared > bytes.size() + got)
            bytes.reserve(qsizetype(declared));
        bytes.append(chunk.data(), qsizetype(got));
    }
    if (zip_fclose(file) != 0)
        fail(u"部品 %1 の圧縮データが壊れています"_s.arg(partName));
    // A part smaller than declared gives back what it did not use.
    if (bytes.capacity() > bytes.size())
        bytes.squeeze();
    inflated += bytes.size();
    return bytes;
}

QByteArray Package::readPrefix(const QString &partName, qsizetype size)
{
    const qint64 index = indexOf(partName);
    zip_file_t *file = index < 0 ? nullptr : zip_fopen_index(archive_, zip_uint64_t(index), 0);
    if (!file)
        return {};
    QByteArray bytes(size, '\0');
    const zip_int64_t got = zip_fread(file, bytes.data(), zip_uint64_t(size));
    zip_fclose(file);
    bytes.truncate(got < 0 ? 0 : qsizetype(got));
    return bytes;
}

void Package::checkDepth(const XmlPart &part) const
{
    // Walks the tree without recursion, so the check itself cannot exhaust the stack.
    int depth = 0;
    pugi::xml_node node = part.doc.first_child();
    while (node) {
        if (node.first_child()) {
            node = node.first_child();
            if (++depth > limits_.maxXmlDepth)
                failTooDeep(part.name);
            continue;
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
            --depth;
            if (node == part.doc)
                return;
        }
        if (node)
            node = node.next_sibling();
    }
}

void Package::failTooDeep(const QString &partName) const
{
    fail(u"部品 %1 の XML の入れ子が深すぎます（上限 %2 段）"_s.arg(partName).arg(limits_.maxXmlDepth));
}

XmlPart &Package::xml(const QString &partName)
{
    const QString partKey = key(partName);
    const auto found = parts_.find(partKey);
    if (found != parts_.end())
        return *found->second;

    auto part = std::make_unique<XmlPart>();
    part->name = partName;
    // A rewritten part is written in UTF-8, so it is held in UTF-8 with a declaration that says so.
    part->buffer = xmlAsUtf8(readPart(partName));
    // Keeps the declaration, so that a rewritten part says what the original said.
    parse(*part, pugi::parse_declaration, 0);
    checkDepth(*part);
    XmlPart &stored = *part;
    parts_.emplace(partKey, std::move(part));
    return stored;
}

void Package::parseFragment(XmlPart &part, qsizetype offset, bool partIsClean)
{
    part.cleanText = partIsClean || isCleanXml(std::string_view(part.buffer.constData(), size_t(part.buffer.size())));
    parse(part, pugi::parse_fragment, offset);
}

void Package::parse(XmlPart &part, unsigned flags, qsizetype offset)
{
    // Counted before parsing, at the speed of a byte search, so the tree is never built.
    budget_->xmlNodes += nodeCount(part.buffer);
    if (budget_->xmlNodes > limits_.maxXmlElements)
        fail(u"文書が大きすぎます。XML の要素が上限（%1 個）を超えています"_s.arg(limits_.maxXmlElements));
    // Keeps white space that stands alone in an element (<w:t> </w:t>), and comments and processing
    // instructions, which may hold text as well and would otherwise pass into a copy unseen.
    flags |= pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_comments | pugi::parse_pi;
    // The parser stands in its own sentinel for the buffer's last byte, which a fragment's closing text would
    // lose: a fragment is parsed with the terminating zero byte every QByteArray has.
    const size_t size = size_t(part.buffer.size()) + ((flags & pugi::parse_fragment) ? 1 : 0);
    const pugi::xml_parse_result result = part.doc.load_buffer_inplace(part.buffer.data(), size, flags, pugi::encoding_auto);
    if (result.status == pugi::status_out_of_memory)
        fail(u"メモリが不足しています（部品 %1 を読み込めません）"_s.arg(part.name));
    if (!result)
        fail(u"部品 %1 の XML が壊れています（位置 %2）"_s.arg(part.name).arg(qint64(offset + result.offset)));
}

XmlPart *Package::xmlIfPresent(const QString &partName)
{
    if (!contains(partName) && replaced_.find(partName) == replaced_.end())
        return nullptr;
    return &xml(partName);
}

void Package::releasePart(const QString &partName)
{
    const auto found = parts_.find(key(partName));
    if (found == parts_.end())
        return;
    if (!found->second->changed) {
        parts_.erase(found);
        return;
    }
    QString name = found->second->name;
    QByteArray bytes = serialize(found->second->doc);
    parts_.erase(found);
    toDeflateBytes_ += bytes.size();
    toDeflate_.emplace_back(std::move(name), std::move(bytes));
    if (toDeflateBytes_ < (qsizetype(1) << 18))
        return;
    // A few batches at a time, so that they never pile up in memory.
    finishDeflating(size_t(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 4)) - 1);
    deflating_.push_back(inBackground([parts = std::move(toDeflate_)] { return deflateAll(parts); }));
    toDeflate_.clear();
    toDeflateBytes_ = 0;
}

Package::DeflatedParts Package::deflateAll(const std::vector<std::pair<QString, QByteArray>> &parts)
{
    DeflatedParts deflated;
    for (const auto &[name, bytes] : parts)
        deflated.emplace_back(name, deflateInPieces(bytes, compressionLevel()));
    return deflated;
}

void Package::finishDeflating(size_t keep)
{
    const auto take = [this](DeflatedParts parts) {
        for (auto &[name, deflated] : parts) {
            if (!deflated)
                fail(u"メモリが不足しています（部品 %1 を書き込めません）"_s.arg(name));
            replaced_[name] = std::move(*deflated);
        }
    };
    while (deflating_.size() > keep) {
        std::future<DeflatedParts> running = std::move(deflating_.front());
        deflating_.pop_front();
        take(running.get());
    }
    if (keep == 0 && !toDeflate_.empty()) {
        take(deflateAll(toDeflate_));
        toDeflate_.clear();
        toDeflateBytes_ = 0;
    }
}

void Package::removePart(const QString &partName)
{
    finishDeflating(0);
    parts_.erase(key(partName));
    replaced_.erase(partName);
    if (contains(partName))
        removed_.append(partName);
}

void Package::replacePart(const QString &partName, const QByteArray &bytes)
{
    std::optional<DeflatedData> deflated = deflateInPieces(bytes, compressionLevel());
    if (!deflated)
        fail(u"メモリが不足しています（部品 %1 を書き込めません）"_s.arg(partName));
    replacePart(partName, std::move(*deflated));
}

void Package::replacePart(const QString &partName, DeflatedData deflated)
{
    finishDeflating(0);
    parts_.erase(key(partName));
    replaced_[partName] = std::move(deflated);
}

int Package::compressionLevel()
{
    // On large sheets and documents level 2 deflates in 60-70 % of level 4's time and 30-50 % of zlib's usual
    // 6's, for parts 10-20 % larger than level 4 makes them; level 1 is at most a tenth faster for parts another
    // 4-8 % larger, and level 3 is slower than 4 on sheets.
    return 2;
}

const QList<Relationship> &Package::relationships(const QString &partName)
{
    const QString partKey = key(partName);
    const auto cached = relationships_.constFind(partKey);
    if (cached != relationships_.constEnd())
        return *cached;

    QList<Relationship> list;
    if (XmlPart *rels = xmlIfPresent(relsPartOf(partName))) {
        for (pugi::xml_node node : rels->doc.child("Relationships").children("Relationship")) {
            Relationship relationship;
            relationship.id = QString::fromUtf8(node.attribute("Id").value());
            relationship.type = QString::fromUtf8(node.attribute("Type").value());
            relationship.external = QString::fromUtf8(node.attribute("TargetMode").value()) == u"External";
            const QString target = QString::fromUtf8(node.attribute("Target").value());
            relationship.target = relationship.external ? target : resolveTarget(partName, target);
            list.append(relationship);
        }
    }
    // Looked up by id once per slide, sheet or picture: a hash keeps a package of many of them linear.
    QHash<QString, QString> &targets = internalTargets_[partKey];
    for (const Relationship &relationship : list) {
        if (!relationship.external && !targets.contains(relationship.id))
            targets.insert(relationship.id, relationship.target);
    }
    return *relationships_.insert(partKey, list);
}

QString Package::relatedPart(const QString &partName, const QString &relId)
{
    relationships(partName);
    return internalTargets_.value(key(partName)).value(relId);
}

QStringList Package::relatedParts(const QString &partName, const QString &typeName)
{
    const QString suffix = u'/' + typeName;
    QStringList targets;
    for (const Relationship &relationship : relationships(partName)) {
        if (!relationship.external && relationship.type.endsWith(suffix))
            targets.append(relationship.target);
    }
    return targets;
}

QString Package::mainPart()
{
    const QStringList targets = relatedParts(QString(), u"officeDocument"_s);
    if (targets.isEmpty() || !contains(targets.first()))
        fail(u"本体の部品が見つかりません"_s);
    return targets.first();
}

QString Package::contentType(const QString &partName)
{
    if (!typesRead_) {
        typesRead_ = true;
        if (XmlPart *types = xmlIfPresent(u"[Content_Types].xml"_s)) {
            const pugi::xml_node root = types->doc.child("Types");
            for (pugi::xml_node node : root.children("Default"))
                defaultTypes_.insert(QString::fromUtf8(node.attribute("Extension").value()).toLower(),
                                     QString::fromUtf8(node.attribute("ContentType").value()));
            for (pugi::xml_node node : root.children("Override"))
                overrideTypes_.insert(key(QString::fromUtf8(node.attribute("PartName").value())),
                                      QString::fromUtf8(node.attribute("ContentType").value()));
        }
    }
    const auto override = overrideTypes_.constFind(key(partName));
    if (override != overrideTypes_.constEnd())
        return *override;
    const qsizetype dot = partName.lastIndexOf(u'.');
    if (dot < 0 || dot < partName.lastIndexOf(u'/'))
        return {};
    return defaultTypes_.value(partName.mid(dot + 1).toLower());
}

void Package::save(const QString &savePath)
{
    const auto cannotWrite = [&](const QString &reason) {
        throw Error(u"ファイルを保存できません（%1）: %2"_s.arg(reason, displayPath(savePath)));
    };
    finishDeflating(0);

    // Outlive the writer, which reads the parts until it is closed or discarded.
    std::vector<std::unique_ptr<DeflatedData>> rewritten;
    std::vector<std::unique_ptr<DeflatedSource>> sources;
    zip_error_t error;
    zip_error_init(&error);
    // The writer gets a copy that it owns: once it has written the new archive, libzip frees the buffer it
    // started from, which must not be raw_.
    void *copy = std::malloc(size_t(raw_.size()));
    if (!copy)
        cannotWrite(u"メモリが不足しています"_s);
    std::memcpy(copy, raw_.constData(), size_t(raw_.size()));
    zip_source_t *source = zip_source_buffer_create(copy, zip_uint64_t(raw_.size()), 1, &error);
    if (!source)
        std::free(copy);
    zip_t *writer = source ? zip_open_from_source(source, 0, &error) : nullptr;
    zip_error_fini(&error);
    if (!writer) {
        if (source)
            zip_source_free(source);
        cannotWrite(u"元のパッケージを開き直せません"_s);
    }
    // Keeps the buffer source alive past zip_close(), which leaves the new archive in it.
    zip_source_keep(source);
    ArchiveGuard guard{writer};
    auto sourceGuard = std::unique_ptr<zip_source_t, void (*)(zip_source_t *)>(source, zip_source_free);

    std::vector<std::pair<QString, const DeflatedData *>> changed;
    for (const auto &[name, deflated] : replaced_)
        changed.emplace_back(name, &deflated);
    for (const auto &[partKey, part] : parts_) {
        if (!part->changed)
            continue;
        std::optional<DeflatedData> deflated = deflateInPieces(serialize(part->doc), compressionLevel());
        if (!deflated)
            cannotWrite(u"メモリが不足しています"_s);
        rewritten.push_back(std::make_unique<DeflatedData>(std::move(*deflated)));
        changed.emplace_back(part->name, rewritten.back().get());
    }
    for (const QString &name : removed_) {
        if (zip_delete(writer, zip_uint64_t(indexOf(name))) != 0)
            cannotWrite(u"部品 %1 を取り除けません"_s.arg(name));
    }
    for (const auto &[name, deflated] : changed) {
        DeflatedSource &held = *sources.emplace_back(std::make_unique<DeflatedSource>(*deflated));
        zip_source_t *data = zip_source_function(writer, readDeflated, &held);
        if (!data)
            cannotWrite(u"メモリが不足しています"_s);
        qint64 index = indexOf(name);
        if (index >= 0)
            index = zip_file_replace(writer, zip_uint64_t(index), data, 0) == 0 ? index : -1;
        else
            index = zip_file_add(writer, name.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(data);
            cannotWrite(u"部品 %1 を書き込めません"_s.arg(name));
        }
        // The archive owns data from here on. With the default method libzip takes the deflated data as it is.
        if (zip_set_file_compression(writer, zip_uint64_t(index), ZIP_CM_DEFAULT, 0) != 0)
            cannotWrite(u"部品 %1 を書き込めません"_s.arg(name));
    }
    if (zip_close(writer) != 0)
        cannotWrite(u"ZIP を組み立てられません"_s);
    guard.archive = nullptr;

    // The new archive is read out at its own size (growing a buffer would hold it twice) and let go before the
    // file is written.
    zip_stat_t stat;
    zip_stat_init(&stat);
    QByteArray out;
    if (zip_source_stat(source, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
        out.reserve(qsizetype(stat.size));
    if (zip_source_open(source) != 0)
        cannotWrite(u"ZIP を組み立てられません"_s);
    constexpr qsizetype chunk = 1 << 20;
    for (;;) {
        const qsizetype used = out.size();
        const qsizetype room = out.capacity() > used ? out.capacity() - used : chunk;
        out.resize(used + room);
        const zip_int64_t got = zip_source_read(source, out.data() + used, zip_uint64_t(room));
        if (got < 0) {
            zip_source_close(source);
            cannotWrite(u"ZIP を組み立てられません"_s);
        }
        out.resize(used + qsizetype(got));
        if (got == 0)
            break;
    }
    zip_source_close(source);
    sourceGuard.reset();
    if (HeldPackage *held = heldPackage(savePath); held && held->isSavePath)
        held->saved = std::move(out);
    else
        writeFileAtomically(savePath, out);
}

} // namespace verindo
