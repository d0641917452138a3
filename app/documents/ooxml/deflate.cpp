#include "documents/ooxml/deflate.h"

#include <QScopeGuard>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace verindo {

namespace {

constexpr qsizetype pieceSize = qsizetype(1) << 20;
constexpr qsizetype window = qsizetype(1) << 15;

struct Piece
{
    QByteArray data;
    uLong crc = 0;
    bool ok = false;
};

// Deflates size bytes at begin, the `primed` bytes before them serving as the dictionary. The piece ends on a
// byte boundary without a last block, so that pieces join into one stream.
Piece deflatePiece(const char *begin, qsizetype size, qsizetype primed, int level)
{
    Piece piece;
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return piece;
    const auto end = qScopeGuard([&] { deflateEnd(&stream); });
    const auto *in = reinterpret_cast<const Bytef *>(begin);
    if (primed > 0 && deflateSetDictionary(&stream, in - primed, uInt(primed)) != Z_OK)
        return piece;
    // The bound holds a whole stream; a flush adds at most an empty stored block.
    piece.data.resize(qsizetype(deflateBound(&stream, uLong(size))) + 16);
    stream.next_in = const_cast<Bytef *>(in);
    stream.avail_in = uInt(size);
    stream.next_out = reinterpret_cast<Bytef *>(piece.data.data());
    stream.avail_out = uInt(piece.data.size());
    if (deflate(&stream, Z_SYNC_FLUSH) != Z_OK || stream.avail_in != 0)
        return piece;
    piece.data.resize(piece.data.size() - qsizetype(stream.avail_out));
    piece.data.squeeze();
    piece.crc = crc32(0, in, uInt(size));
    piece.ok = true;
    return piece;
}

} // namespace

std::optional<DeflatedData> deflateInPieces(const QByteArray &bytes, int level)
{
    const qsizetype count = std::max<qsizetype>(1, (bytes.size() + pieceSize - 1) / pieceSize);
    const auto length = [&](qsizetype i) { return std::min(pieceSize, bytes.size() - i * pieceSize); };
    std::vector<Piece> pieces(static_cast<size_t>(count));
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        for (qsizetype i; (i = next++) < count;) {
            const qsizetype at = i * pieceSize;
            pieces[size_t(i)] = deflatePiece(bytes.constData() + at, length(i), std::min(at, window), level);
        }
    };
    const qsizetype threads = std::min<qsizetype>(count, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> helpers;
    try {
        for (qsizetype i = 1; i < threads; ++i)
            helpers.emplace_back(work);
    } catch (const std::system_error &) {
        // Fewer threads only take longer.
    }
    work();
    for (std::thread &helper : helpers)
        helper.join();

    DeflatedData deflated;
    deflated.size = bytes.size();
    qsizetype total = 2;
    for (const Piece &piece : pieces) {
        if (!piece.ok)
            return std::nullopt;
        total += piece.data.size();
    }
    deflated.data.reserve(total);
    uLong crc = 0;
    for (qsizetype i = 0; i < count; ++i) {
        Piece &piece = pieces[size_t(i)];
        deflated.data += piece.data;
        crc = i == 0 ? piece.crc : crc32_combine(crc, piece.crc, z_off_t(length(i)));
        piece.data = QByteArray();
    }
    // An empty last block ends the stream.
    deflated.data.append("\x03\x00", 2);
    deflated.crc = quint32(crc);
    return deflated;
}

} // namespace verindo
