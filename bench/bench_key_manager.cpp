// Loading key files of growing size, up to the 256 MB a key file may have: the time should grow with the
// file, and the memory a load adds at its height should stay a small multiple of it.
//
//   bench_key_manager [work-folder]   writes the key files (removed after each) and prints one line per
//                                     size: rows, best load time of three, ms per MB, peak added (Linux)
//                                     and its ratio to the file
//
// Rows are as the program writes them: a token, a value of eight Japanese characters and seven digits, and a
// time stamp.
#include "documents/key_manager.h"
#include "support/measurement.h"
#include "support/work_folder.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

// A key file of about mb megabytes; returns its row count.
qint64 writeKeyFile(const QString &path, int mb)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    file.write("\xEF\xBB\xBF");
    file.write(u"仮名,元の値,変換日時\r\n"_s.toUtf8());
    qint64 rows = 0;
    QByteArray chunk;
    while (file.size() + chunk.size() < qint64(mb) << 20) {
        chunk += u"≪仮N-%1≫,架空商事株式会社%2,2026-01-02 09:05:07\r\n"_s.arg(rows, 7, 10, QLatin1Char('0'))
                         .arg(rows, 7, 10, QLatin1Char('0'))
                         .toUtf8();
        ++rows;
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    return rows;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bench::WorkFolder folder(app.arguments());
    const KeyManager keys(folder.filePath(QString()));
    for (const int mb : {16, 64, 250}) {
        const QString path = folder.filePath(u"k%1_key.csv"_s.arg(mb));
        const qint64 rows = writeKeyFile(path, mb);
        const double fileMb = double(QFile(path).size()) / (1 << 20);
        bench::releaseFreedMemory();
        const bool peakShown = bench::resetPeakMemory();
        const qint64 before = bench::residentKb();
        qsizetype loaded = keys.load_key(path).size();
        const double peakMb = double(bench::peakMemoryKb() - before) / 1024;
        const bench::Timings timings = bench::timeRuns([&] { loaded = keys.load_key(path).size(); }, 3,
                                                       bench::WarmUp::No);
        const QString peak = peakShown ? u"%1 MB (%2 x)"_s.arg(peakMb, 0, 'f', 0).arg(peakMb / fileMb, 0, 'f', 1)
                                       : u"not measured"_s;
        std::printf("key file %6.1f MB | %8lld rows (%8lld loaded) | load %8.1f ms | %5.1f ms/MB | peak added %s\n",
                    fileMb, static_cast<long long>(rows), static_cast<long long>(loaded), timings.bestMs,
                    timings.bestMs / fileMb, qPrintable(peak));
        std::fflush(stdout);
        QFile::remove(path);
    }
    return 0;
}
