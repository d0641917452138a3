// Workbook text extraction on a generated workbook of about 200,000 cells, next to the floor:
// `unzip -p` inflating the same package to /dev/null. Also times the writing path: opening with
// formulas, visiting every value, writing one cell and saving.
//
//   bench_workbook [work-folder]      generates the input (kept when a folder is given) and prints
//                                     the figures
//   bench_workbook --measure <path>   (used by the above) reads the file in a fresh process, so
//                                     that its peak memory is the reading's own
#include "documents/ooxml/xlsx.h"
#include "engine/error.h"
#include "support/document_generators.h"
#include "support/measurement.h"
#include "support/reading_figures.h"
#include "support/work_folder.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

using namespace verindo;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (const std::optional<int> childExit = bench::runReadingChild(app.arguments()))
        return *childExit;
    const bench::WorkFolder folder(app.arguments());
    const QString path = folder.workbook();
    if (path.isEmpty())
        return 1;

    QString error;
    const std::optional<bench::ReadingFigures> read = bench::measureReading(path, &error);
    if (!read) {
        std::fprintf(stderr, "measuring failed: %s\n", qPrintable(error));
        return 1;
    }
    const qint64 xmlBytes = bench::inflatedXmlSize(path);
    const double floorMs = bench::bestCommandMs(u"unzip"_s, {u"-p"_s, path});
    const double budgetMb = 4.0 * double(xmlBytes + read->textBytes) / (1 << 20);
    std::printf("Workbook %d cells: file %.1f MB, XML %.1f MB, text %.1f MB (UTF-16)\n", bench::workbookCells,
                double(QFileInfo(path).size()) / (1 << 20), double(xmlBytes) / (1 << 20),
                double(read->textBytes) / (1 << 20));
    std::printf("  read_file      %8.1f ms (median %.1f) | unzip -p %7.1f ms | ratio %.2f (target <= 3)\n",
                read->bestMs, read->medianMs, floorMs, floorMs > 0 ? read->bestMs / floorMs : 0.0);
    std::printf("  peak memory    %8.1f MB (+%.1f MB over start) | 4 x (XML + text) %.1f MB\n",
                double(read->peakKb) / 1024, double(read->peakKb - read->startKb) / 1024, budgetMb);

    try {
        const QString copy = folder.filePath(u"bench_workbook_copy.xlsx"_s);
        const bench::Timings write = bench::timeRuns(
            [&] {
                Workbook book(path, FormulaMode::Formulas);
                Worksheet &sheet = book.worksheet(0);
                qint64 values = 0;
                sheet.forEachValue([&](int, int, const CellValue &) { ++values; });
                sheet.setText(2, 2, u"≪仮N-001≫"_s);
                book.save(copy);
            },
            5);
        std::printf("  open with formulas, visit every value, write one cell, save %8.1f ms (median %.1f) | "
                    "%.2f x read_file\n",
                    write.bestMs, write.medianMs, write.bestMs / read->bestMs);
    } catch (const Error &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
