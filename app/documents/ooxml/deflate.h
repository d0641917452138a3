#pragma once

#include <QByteArray>

#include <optional>

namespace verindo {

// Raw deflate data, as a zip entry holds it, with the CRC-32 and the size of what it inflates to.
struct DeflatedData
{
    QByteArray data;
    quint32 crc = 0;
    qint64 size = 0;
};

// Deflates bytes at level in pieces of a megabyte on as many threads as the machine runs at once. Each piece
// is primed with the 32 KB before it, so the result is about as small as one stream makes it; a large part
// is deflated in a fraction of the time one thread takes. Nothing when zlib runs out of memory.
std::optional<DeflatedData> deflateInPieces(const QByteArray &bytes, int level);

} // namespace verindo
