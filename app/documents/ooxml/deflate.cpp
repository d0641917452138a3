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

bool setUp(z_stream &stream, int level)
{
    return deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

// Deflates the bytes of input after its first `primed`, which serve as the dictionary, with a stream set up or
// reset. The piece ends on a byte boundary without a last block, so that pieces join into one stream.
DeflatingWriter::Piece deflatePiece(z_stream &stream, const QByteArray &input, qsizetype primed)
{
    DeflatingWriter::Piece piece;
    piece.length = input.size() - primed;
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

DeflatingWriter::Piece deflatePiece(const QByteArray &input, qsizetype primed, int level)
{
    z_stream stream{};
    if (!setUp(stream, level))
        return {};
    const auto end = qScopeGuard([&] { deflateEnd(&stream); });
    return deflatePiece(stream, input, primed);
}

// The pieces joined into one stream of size bytes; nothing when one of them failed.
std::optional<DeflatedData> joined(std::vector<DeflatingWriter::Piece> &pieces, qint64 size)
{
    DeflatedData deflated;
    deflated.size = size;
    qsizetype total = 2;
    for (const DeflatingWriter::Piece &piece : pieces) {
        if (!piece.ok)
            return std::nullopt;
        total += piece.data.size();
    }
    deflated.data.reserve(total);
    uLong crc = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        deflated.data += pieces[i].data;
        crc = i == 0 ? pieces[i].crc : crc32_combine(crc, pieces[i].crc, z_off_t(pieces[i].length));
        pieces[i].data = QByteArray();
    }
    pieces.clear();
    // An empty last block ends the stream.
    deflated.data.append("\x03\x00", 2);
    deflated.crc = quint32(crc);
    return deflated;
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
    return joined(done_, size_);
}

PartDeflater::PartDeflater(int level) : level_(level) {}

PartDeflater::~PartDeflater()
{
    if (stream_)
        deflateEnd(stream_.get());
}

std::optional<DeflatedData> PartDeflater::deflate(const QByteArray &bytes)
{
    if (bytes.size() > pieceSize)
        return deflateInPieces(bytes, level_);
    if (stream_) {
        if (deflateReset(stream_.get()) != Z_OK)
            return std::nullopt;
    } else {
        auto stream = std::make_unique<z_stream>();
        if (!setUp(*stream, level_))
            return std::nullopt;
        stream_ = std::move(stream);
    }
    std::vector<DeflatingWriter::Piece> pieces{deflatePiece(*stream_, bytes, 0)};
    return joined(pieces, bytes.size());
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
