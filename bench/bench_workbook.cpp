// Workbook text extraction on a generated workbook of about 200,000 cells, next to the floor:
// `unzip -p` inflating the same package to /dev/null. Also times the writing path: opening with
// formulas, visiting every value, writing one cell and saving.
//
//   bench_workbook [work-folder]      generates the input (kept when a folder is given) and prints
//                                     the figures
//   bench_workbook --measure <path>   (used by the above) reads the file in a fresh process, so
//                                     that its peak memory is the reading's own
#include "documents/ooxml/xlsx.h"
#include "documents/readers.h"
#include "engine/error.h"
#include "support/document_generators.h"
#include "support/measurement.h"
#include "support/workbook_generator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace verindo;

namespace {

constexpr int cells = 200000;
constexpr int timedRuns = 5;

// The times of timedRuns runs after one that warms the caches, sorted, in ms.
std::vector<double> times(const std::function<void()> &run)
{
    run();
    std::vector<double> result;
    for (int i = 0; i < timedRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        result.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(result.begin(), result.end());
    return result;
}

// Prints "<best ms> <median ms> <peak KB> <baseline KB> <text bytes>" for read_file of path.
int measure(const QString &path)
{
    const qint64 baseline = bench::peakMemoryKb();
    qint64 textBytes = 0;
    try {
        const std::vector<double> read = times([&] { textBytes = read_file(path).size() * qint64(sizeof(QChar)); });
        std::printf("%.1f %.1f %lld %lld %lld\n", read.front(), read[read.size() / 2],
                    static_cast<long long>(bench::peakMemoryKb()), static_cast<long long>(baseline),
                    static_cast<long long>(textBytes));
    } catch (const Error &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments[1] == u"--measure")
        return measure(arguments[2]);

    QTemporaryDir temporary;
    const QString folder = arguments.size() > 1 ? arguments[1] : temporary.path();
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(u"bench_workbook.xlsx"_qs);
    if (!QFileInfo::exists(path) && !bench::writeWorkbook(path, cells)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {u"--measure"_qs, path});
    child.waitForFinished(-1);
    const QStringList fields = QString::fromLatin1(child.readAllStandardOutput()).trimmed().split(u' ');
    if (child.exitCode() != 0 || fields.size() != 5) {
        std::fprintf(stderr, "measuring failed: %s\n", child.readAllStandardError().constData());
        return 1;
    }
    const double best = fields[0].toDouble();
    const qint64 peakKb = fields[2].toLongLong();
    const qint64 baselineKb = fields[3].toLongLong();
    const qint64 textBytes = fields[4].toLongLong();
    const qint64 xmlBytes = bench::inflatedXmlSize(path);
    const double floorMs = bench::bestCommandMs(u"unzip"_qs, {u"-p"_qs, path});
    const double budgetMb = 4.0 * double(xmlBytes + textBytes) / (1 << 20);
    std::printf("Workbook %d cells: file %.1f MB, XML %.1f MB, text %.1f MB (UTF-16)\n", cells,
                double(QFileInfo(path).size()) / (1 << 20), double(xmlBytes) / (1 << 20),
                double(textBytes) / (1 << 20));
    std::printf("  read_file      %8.1f ms (median %.1f) | unzip -p %7.1f ms | ratio %.2f (target <= 3)\n", best,
                fields[1].toDouble(), floorMs, floorMs > 0 ? best / floorMs : 0.0);
    std::printf("  peak memory    %8.1f MB (+%.1f MB over start) | 4 x (XML + text) %.1f MB\n",
                double(peakKb) / 1024, double(peakKb - baselineKb) / 1024, budgetMb);

    try {
        const QString copy = QDir(folder).filePath(u"bench_workbook_copy.xlsx"_qs);
        const std::vector<double> write = times([&] {
            Workbook book(path, FormulaMode::Formulas);
            Worksheet &sheet = book.worksheet(0);
            qint64 values = 0;
            sheet.forEachValue([&](int, int, const CellValue &) { ++values; });
            sheet.setText(2, 2, u"≪仮N-001≫"_qs);
            book.save(copy);
        });
        std::printf("  open with formulas, visit every value, write one cell, save %8.1f ms (median %.1f) | "
                    "%.2f x read_file\n",
                    write.front(), write[write.size() / 2], write.front() / best);
    } catch (const Error &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
