// Saving a package: changed parts deflated ahead on several threads, untouched entries copied byte for byte.
#include "documents/ooxml/package.h"

#include "documents/file_io.h"
#include "documents/ooxml/deflate.h"
#include "documents/ooxml/package_store.h"
#include "engine/background.h"
#include "engine/error.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <thread>

using namespace Qt::StringLiterals;

namespace verindo {

using namespace packaging;

namespace {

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

} // namespace

void Package::releasePart(const QString &partName)
{
    const auto found = parts_.find(partKey(partName));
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
    PartDeflater deflater(compressionLevel());
    for (const auto &[name, bytes] : parts)
        deflated.emplace_back(name, deflater.deflate(bytes));
    return deflated;
}

void Package::finishDeflating(size_t keep)
{
    const auto take = [this](DeflatedParts parts) {
        for (auto &[name, deflated] : parts) {
            if (!deflated)
                failOutOfMemory(name);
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
    parts_.erase(partKey(partName));
    replaced_.erase(partName);
    if (contains(partName))
        removed_.append(partName);
}

void Package::replacePart(const QString &partName, const QByteArray &bytes)
{
    std::optional<DeflatedData> deflated = deflatedHere(bytes);
    if (!deflated)
        failOutOfMemory(partName);
    replacePart(partName, std::move(*deflated));
}

void Package::failOutOfMemory(const QString &partName) const
{
    fail(u"メモリが不足しています（部品 %1 を書き込めません）"_s.arg(partName));
}

void Package::replacePart(const QString &partName, DeflatedData deflated)
{
    finishDeflating(0);
    parts_.erase(partKey(partName));
    replaced_[partName] = std::move(deflated);
}

std::optional<DeflatedData> Package::deflatedHere(const QByteArray &bytes)
{
    if (!deflater_)
        deflater_ = std::make_unique<PartDeflater>(compressionLevel());
    return deflater_->deflate(bytes);
}

int Package::compressionLevel()
{
    // On large sheets and documents level 2 deflates in 60-70 % of level 4's time and 30-50 % of zlib's usual
    // 6's, for parts 10-20 % larger than level 4 makes them; level 1 is at most a tenth faster for parts another
    // 4-8 % larger, and level 3 is slower than 4 on sheets.
    return 2;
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
        std::optional<DeflatedData> deflated = deflatedHere(serialize(part->doc));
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

    // The new archive is read out at the size libzip tells (growing a buffer would hold it twice) and let go before
    // the file is written.
    zip_stat_t stat;
    zip_stat_init(&stat);
    QByteArray out;
    if (zip_source_stat(source, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
        out.reserve(qsizetype(stat.size));
    if (zip_source_open(source) != 0)
        cannotWrite(u"ZIP を組み立てられません"_s);
    const auto readSome = [&](char *to, qsizetype length) {
        const zip_int64_t got = zip_source_read(source, to, zip_uint64_t(length));
        if (got < 0) {
            zip_source_close(source);
            cannotWrite(u"ZIP を組み立てられません"_s);
        }
        return qsizetype(got);
    };
    for (;;) {
        const qsizetype used = out.size();
        if (out.capacity() == used) {
            // Read up to the size told (or none was told): a few bytes of their own tell whether more follows, so
            // that the buffer grows, and is copied, only then.
            char more[4096];
            const qsizetype got = readSome(more, qsizetype(sizeof more));
            if (got == 0)
                break;
            out.append(more, got);
            continue;
        }
        out.resize(out.capacity());
        const qsizetype got = readSome(out.data() + used, out.size() - used);
        out.resize(used + got);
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
