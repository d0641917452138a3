// Name candidates from the tables of a generated workbook of about 200,000 cells, next to
// read_file of the same workbook (both open and decode the whole package, so extraction is the
// yardstick). Target: analyze_file <= 1.5 x read_file.
//
//   bench_table_analyzer [work-folder]   generates the input (kept when a folder is given) and
//                                        prints the figures
#include "documents/readers.h"
#include "documents/table_analyzer.h"
#include "engine/error.h"
#include "support/measurement.h"
#include "support/work_folder.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

using namespace verindo;

namespace {

constexpr int timedRuns = 5;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bench::WorkFolder folder(app.arguments());
    const QString path = folder.workbook();
    if (path.isEmpty())
        return 1;

    try {
        // analyze_file hides every failure; a failure here must not pass for a fast empty result.
        const qsizetype candidates = analyze_excel(path).size();
        if (candidates == 0) {
            std::fprintf(stderr, "the workbook gave no candidates\n");
            return 1;
        }
        const double readMs = bench::timeRuns([&] { read_file(path); }, timedRuns).bestMs;
        const double analyzeMs = bench::timeRuns([&] { analyze_file(path); }, timedRuns).bestMs;
        std::printf("Workbook %d cells (%.1f MB): %lld name candidates\n", bench::workbookCells,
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
