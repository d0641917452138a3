#pragma once

#include <QByteArray>

#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

struct z_stream_s;

namespace verindo {

// Raw deflate data, as a zip entry holds it, with the CRC-32 and the size of what it inflates to.
struct DeflatedData
{
    QByteArray data;
    quint32 crc = 0;
    qint64 size = 0;
};

// Deflates a part as it is written: each 256 KB is deflated on a thread of its own while the next is
// written, so that a part is never held inflated whole and deflating takes a fraction of one thread's time.
// Each piece is primed with the 32 KB before it, so the result is about as small as one stream makes it.
class DeflatingWriter
{
public:
    explicit DeflatingWriter(int level) : level_(level) {}
    DeflatingWriter(const DeflatingWriter &) = delete;
    DeflatingWriter &operator=(const DeflatingWriter &) = delete;

    void append(std::string_view bytes);
    // The bytes appended so far.
    qint64 size() const { return size_; }
    // Everything appended, deflated as one stream; nothing when zlib ran out of memory.
    std::optional<DeflatedData> finish();

    // One piece as a thread deflated it; finish() joins the pieces in order.
    struct Piece
    {
        QByteArray data;      // raw deflate blocks ending in a sync flush, without a last block
        quint32 crc = 0;      // CRC-32 of the piece's own bytes, combined with the others' by finish()
        qsizetype length = 0; // the piece's bytes before deflating (its priming window not counted)
        bool ok = false;      // false when zlib failed, mostly for lack of memory: the whole part fails then
    };

private:
    void submit();

    int level_;
    QByteArray piece_;     // the 32 KB before the piece, then the piece as it is written
    qsizetype primed_ = 0; // the length of that window
    qint64 size_ = 0;
    std::deque<std::future<Piece>> running_;
    std::vector<Piece> done_;
};

// Deflates one part after another with one stream, set up once: for a small part, setting up a stream (a quarter
// of a megabyte of tables, taken from the system and given back) costs more than deflating it. A part of more than
// 256 KB goes through a DeflatingWriter. One thread at a time.
class PartDeflater
{
public:
    explicit PartDeflater(int level);
    ~PartDeflater();
    PartDeflater(const PartDeflater &) = delete;
    PartDeflater &operator=(const PartDeflater &) = delete;

    // bytes deflated as one stream; nothing when zlib ran out of memory.
    std::optional<DeflatedData> deflate(const QByteArray &bytes);

private:
    int level_;
    std::unique_ptr<z_stream_s> stream_; // set up on first use
};

// bytes deflated at level through a DeflatingWriter.
std::optional<DeflatedData> deflateInPieces(const QByteArray &bytes, int level);

// The bytes that data inflates to; nothing when it is damaged or memory runs out.
std::optional<QByteArray> inflateDeflated(const DeflatedData &data);

} // namespace verindo
