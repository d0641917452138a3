// Name candidates from the tables of a generated workbook of about 200,000 cells, next to
// read_file of the same workbook (both open and decode the whole package, so extraction is the
// yardstick). Target: analyze_file <= 1.5 x read_file.
//
//   bench_table_analyzer [work-folder]   generates the input (kept when a folder is given) and
//                                        prints the figures
#include "documents/readers.h"
#include "engine/error.h"
#include "engine/table_analyzer.h"
#include "support/workbook_generator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <limits>

using namespace verindo;

namespace {

constexpr int cells = 200000;
constexpr int timedRuns = 5;

// The best time of timedRuns runs of work, in ms, after one run that warms the caches.
template <typename Work> double bestMs(const Work &work)
{
    work();
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < timedRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QTemporaryDir temporary;
    const QString folder = arguments.size() > 1 ? arguments[1] : temporary.path();
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(u"bench_workbook.xlsx"_qs);
    if (!QFileInfo::exists(path) && !bench::writeWorkbook(path, cells)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }

    try {
        // analyze_file hides every failure; a failure here must not pass for a fast empty result.
        const qsizetype candidates = analyze_excel(path).size();
        if (candidates == 0) {
            std::fprintf(stderr, "the workbook gave no candidates\n");
            return 1;
        }
        const double readMs = bestMs([&] { read_file(path); });
        const double analyzeMs = bestMs([&] { analyze_file(path); });
        std::printf("Workbook %d cells (%.1f MB): %lld name candidates\n", cells,
            double(QFileInfo(path).size()) / (1 << 20), static_cast<long long>(candidates));
        std::printf("  read_file     %8.1f ms (best of %d)\n", readMs, timedRuns);
        std::printf("  analyze_file  %8.1f ms (best of %d) | ratio %.2f (target <= 1.5)\n", analyzeMs, timedRuns,
            analyzeMs / readMs);
    } catch (const Error &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
