#include "documents/ooxml/deflate.h"

#include "engine/background.h"

#include <QScopeGuard>

#include <zlib.h>

#include <algorithm>
#include <thread>

namespace verindo {

namespace {

constexpr qsizetype pieceSize = qsizetype(1) << 18;
constexpr qsizetype window = qsizetype(1) << 15;

// Pieces deflated at once: writing a part is slower than deflating it, so a few keep up, and they bound the
// memory pieces in flight take.
qsizetype maxRunning()
{
    return std::clamp<qsizetype>(std::thread::hardware_concurrency(), 1, 4);
}

// Deflates the bytes of input after its first `primed`, which serve as the dictionary. The piece ends on a
// byte boundary without a last block, so that pieces join into one stream.
DeflatingWriter::Piece deflatePiece(const QByteArray &input, qsizetype primed, int level)
{
    DeflatingWriter::Piece piece;
    piece.length = input.size() - primed;
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return piece;
    const auto end = qScopeGuard([&] { deflateEnd(&stream); });
    const auto *in = reinterpret_cast<const Bytef *>(input.constData());
    if (primed > 0 && deflateSetDictionary(&stream, in, uInt(primed)) != Z_OK)
        return piece;
    // The bound holds a whole stream; a flush adds at most an empty stored block.
    piece.data.resize(qsizetype(deflateBound(&stream, uLong(piece.length))) + 16);
    stream.next_in = const_cast<Bytef *>(in + primed);
    stream.avail_in = uInt(piece.length);
    stream.next_out = reinterpret_cast<Bytef *>(piece.data.data());
    stream.avail_out = uInt(piece.data.size());
    if (deflate(&stream, Z_SYNC_FLUSH) != Z_OK || stream.avail_in != 0)
        return piece;
    piece.data.resize(piece.data.size() - qsizetype(stream.avail_out));
    piece.data.squeeze();
    piece.crc = quint32(crc32(0, in + primed, uInt(piece.length)));
    piece.ok = true;
    return piece;
}

} // namespace

void DeflatingWriter::append(std::string_view bytes)
{
    while (!bytes.empty()) {
        const size_t room = size_t(primed_ + pieceSize - piece_.size());
        const std::string_view part = bytes.substr(0, room);
        if (piece_.capacity() < primed_ + pieceSize)
            piece_.reserve(primed_ + pieceSize);
        piece_.append(part.data(), qsizetype(part.size()));
        size_ += qint64(part.size());
        bytes.remove_prefix(part.size());
        if (piece_.size() == primed_ + pieceSize)
            submit();
    }
}

void DeflatingWriter::submit()
{
    if (qsizetype(running_.size()) >= maxRunning()) {
        done_.push_back(running_.front().get());
        running_.pop_front();
    }
    QByteArray input = std::move(piece_);
    const qsizetype primed = primed_;
    primed_ = std::min(window, input.size());
    piece_ = input.right(primed_);
    running_.push_back(inBackground([input = std::move(input), primed, level = level_] {
        return deflatePiece(input, primed, level);
    }));
}

std::optional<DeflatedData> DeflatingWriter::finish()
{
    for (std::future<Piece> &running : running_)
        done_.push_back(running.get());
    running_.clear();
    // The last piece is deflated here, as this thread would only wait for it; a small part needs no thread.
    if (piece_.size() > primed_ || done_.empty())
        done_.push_back(deflatePiece(piece_, primed_, level_));
    piece_ = QByteArray();
    DeflatedData deflated;
    deflated.size = size_;
    qsizetype total = 2;
    for (const Piece &piece : done_) {
        if (!piece.ok)
            return std::nullopt;
        total += piece.data.size();
    }
    deflated.data.reserve(total);
    uLong crc = 0;
    for (size_t i = 0; i < done_.size(); ++i) {
        deflated.data += done_[i].data;
        crc = i == 0 ? done_[i].crc : crc32_combine(crc, done_[i].crc, z_off_t(done_[i].length));
        done_[i].data = QByteArray();
    }
    done_.clear();
    // An empty last block ends the stream.
    deflated.data.append("\x03\x00", 2);
    deflated.crc = quint32(crc);
    return deflated;
}

std::optional<DeflatedData> deflateInPieces(const QByteArray &bytes, int level)
{
    DeflatingWriter writer(level);
    writer.append(std::string_view(bytes.constData(), size_t(bytes.size())));
    return writer.finish();
}

std::optional<QByteArray> inflateDeflated(const DeflatedData &data)
{
    QByteArray bytes(qsizetype(data.size), Qt::Uninitialized);
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK)
        return std::nullopt;
    const auto end = qScopeGuard([&] { inflateEnd(&stream); });
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data.constData()));
    stream.avail_in = uInt(data.data.size());
    stream.next_out = reinterpret_cast<Bytef *>(bytes.data());
    stream.avail_out = uInt(bytes.size());
    if (inflate(&stream, Z_FINISH) != Z_STREAM_END || stream.avail_out != 0)
        return std::nullopt;
    return bytes;
}

} // namespace verindo
