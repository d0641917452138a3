#include "documents/ooxml/package.h"

#include "documents/ooxml/package_store.h"

#include "documents/file_io.h"
#include "documents/ooxml/deflate.h"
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

namespace packaging {

QString partKey(const QString &partName)
{
    QString name = partName;
    if (name.startsWith(u'/'))
        name.remove(0, 1);
    return name.toLower();
}

// Per thread, as each thread rewrites documents of its own. A plain pointer, made with the first package held and
// let go with the last: a thread_local with a destructor crashes MinGW-w64's builds, whose emulated thread storage
// is freed before the destructor runs when a worker thread ends.
static thread_local std::map<QString, HeldPackage> *heldPackages = nullptr;

HeldPackage *heldPackage(const QString &name)
{
    if (!heldPackages)
        return nullptr;
    const auto found = heldPackages->find(name);
    return found == heldPackages->end() ? nullptr : &found->second;
}

} // namespace packaging

using namespace packaging;

namespace {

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
        index_.insert(partKey(text), i);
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
    return index_.value(partKey(partName), -1);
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
    // pugixml's own walk, without recursion, so the check itself cannot exhaust the stack; it steps through the
    // tree inside the library, one call per node, which costs a third of stepping with the node handles.
    struct DepthCheck : pugi::xml_tree_walker
    {
        int limit = 0;
        bool tooDeep = false;
        bool for_each(pugi::xml_node &) override
        {
            // depth() counts from 0 at the document's children, as the limit does.
            tooDeep = depth() > limit;
            return !tooDeep;
        }
    } check;
    check.limit = limits_.maxXmlDepth;
    const_cast<pugi::xml_document &>(part.doc).traverse(check);
    if (check.tooDeep)
        failTooDeep(part.name);
}

void Package::failTooDeep(const QString &partName) const
{
    fail(u"部品 %1 の XML の入れ子が深すぎます（上限 %2 段）"_s.arg(partName).arg(limits_.maxXmlDepth));
}

void Package::failXml(const QString &partName, std::size_t offset, XmlStatus status) const
{
    fail(u"部品 %1 の XML が壊れています（位置 %2、%3）"_s.arg(partName)
             .arg(qint64(offset))
             .arg(QString::fromUtf8(xmlStatusText(status))));
}

namespace {

XmlStatus statusOf(pugi::xml_parse_status status)
{
    switch (status) {
    case pugi::status_unrecognized_tag:
    case pugi::status_bad_start_element:
    case pugi::status_bad_end_element:
        return XmlStatus::BadTag;
    case pugi::status_bad_attribute:
        return XmlStatus::BadAttribute;
    case pugi::status_end_element_mismatch:
        return XmlStatus::MismatchedEndTag;
    case pugi::status_no_document_element:
        return XmlStatus::NoRoot;
    default:
        return XmlStatus::Malformed;
    }
}

} // namespace

XmlPart &Package::xml(const QString &partName)
{
    const QString partKey = packaging::partKey(partName);
    const auto found = parts_.find(partKey);
    if (found != parts_.end())
        return *found->second;

    std::unique_ptr<XmlPart> part = loadXml(partName);
    parseLoaded(*part);
    XmlPart &stored = *part;
    parts_.emplace(partKey, std::move(part));
    return stored;
}

std::unique_ptr<XmlPart> Package::loadXml(const QString &partName)
{
    auto part = std::make_unique<XmlPart>();
    part->name = partName;
    // A rewritten part is written in UTF-8, so it is held in UTF-8 with a declaration that says so.
    part->buffer = xmlAsUtf8(readPart(partName));
    countNodes(part->buffer);
    return part;
}

void Package::parseLoaded(XmlPart &part) const
{
    // Keeps the declaration, so that a rewritten part says what the original said.
    parseCounted(part, pugi::parse_declaration, 0);
    checkDepth(part);
}

void Package::parseFragment(XmlPart &part, qsizetype offset, bool partIsClean)
{
    part.cleanText = partIsClean || isCleanXml(std::string_view(part.buffer.constData(), size_t(part.buffer.size())));
    parse(part, pugi::parse_fragment, offset);
}

void Package::countNodes(const QByteArray &xml)
{
    // Counted before parsing, at the speed of a byte search, so the tree is never built.
    budget_->xmlNodes += nodeCount(xml);
    if (budget_->xmlNodes > limits_.maxXmlElements)
        fail(u"文書が大きすぎます。XML の要素が上限（%1 個）を超えています"_s.arg(limits_.maxXmlElements));
}

void Package::parse(XmlPart &part, unsigned flags, qsizetype offset)
{
    countNodes(part.buffer);
    parseCounted(part, flags, offset);
}

void Package::parseCounted(XmlPart &part, unsigned flags, qsizetype offset) const
{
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
        failXml(part.name, std::size_t(offset + result.offset), statusOf(result.status));
}

XmlPart *Package::xmlIfPresent(const QString &partName)
{
    if (!contains(partName) && replaced_.find(partName) == replaced_.end())
        return nullptr;
    return &xml(partName);
}

const QList<Relationship> &Package::relationships(const QString &partName)
{
    const QString partKey = packaging::partKey(partName);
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
    return internalTargets_.value(partKey(partName)).value(relId);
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
                overrideTypes_.insert(partKey(QString::fromUtf8(node.attribute("PartName").value())),
                                      QString::fromUtf8(node.attribute("ContentType").value()));
        }
    }
    const auto override = overrideTypes_.constFind(partKey(partName));
    if (override != overrideTypes_.constEnd())
        return *override;
    const qsizetype dot = partName.lastIndexOf(u'.');
    if (dot < 0 || dot < partName.lastIndexOf(u'/'))
        return {};
    return defaultTypes_.value(partName.mid(dot + 1).toLower());
}

} // namespace verindo
