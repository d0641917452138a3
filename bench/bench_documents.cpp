// Text extraction speed and memory on generated documents (a Word document, a workbook, a
// Japanese PDF), next to the floors: `unzip -p` inflating the same package to /dev/null, and
// `pdftotext` on the same PDF.
//
//   bench_documents [work-folder]      generates the inputs (kept when a folder is given) and
//                                      prints one line per document
//   bench_documents --measure <path>   (used by the above) reads one file in a fresh process
#include "support/document_generators.h"
#include "support/measurement.h"
#include "support/reading_figures.h"
#include "support/work_folder.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

void report(const QString &label, const QString &path, qint64 inflatedXml, const QString &floorName, double floorMs)
{
    QString error;
    const std::optional<bench::ReadingFigures> figures = bench::measureReading(path, &error);
    if (!figures) {
        std::printf("%-22s failed: %s\n", qPrintable(label), qPrintable(error));
        return;
    }
    const double budgetMb = 4.0 * double(std::max<qint64>(inflatedXml, 0) + figures->textBytes) / (1 << 20);
    std::printf("%-22s read_file %8.1f ms (median %8.1f) | %-10s %8.1f ms | ratio %5.2f | peak %7.1f MB "
                "(+%6.1f MB over start) | 4x(xml+text) %7.1f MB | file %6.1f MB\n",
                qPrintable(label), figures->bestMs, figures->medianMs, qPrintable(floorName), floorMs,
                floorMs > 0 ? figures->bestMs / floorMs : 0.0, double(figures->peakKb) / 1024,
                double(figures->peakKb - figures->startKb) / 1024, budgetMb,
                double(QFileInfo(path).size()) / (1 << 20));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (const std::optional<int> childExit = bench::runReadingChild(app.arguments()))
        return *childExit;
    const bench::WorkFolder folder(app.arguments());

    const QString word = folder.wordDocument();
    if (word.isEmpty())
        return 1;
    report(u"Word 20k para + 5k cells"_s, word, bench::inflatedXmlSize(word), u"unzip -p"_s,
           bench::bestCommandMs(u"unzip"_s, {u"-p"_s, word}));

    const QString workbook = folder.workbook();
    if (workbook.isEmpty())
        return 1;
    report(u"Workbook 200k cells"_s, workbook, bench::inflatedXmlSize(workbook), u"unzip -p"_s,
           bench::bestCommandMs(u"unzip"_s, {u"-p"_s, workbook}));

    const QString pdf = folder.filePath(u"bench_japanese.pdf"_s);
    QString error;
    if (!QFileInfo::exists(pdf) && !bench::writeJapanesePdf(pdf, 200, &error)) {
        std::printf("PDF skipped: %s\n", qPrintable(error));
        return 0;
    }
    report(u"PDF 200 pages Japanese"_s, pdf, 0, u"pdftotext"_s,
           bench::bestCommandMs(u"pdftotext"_s, {pdf, u"-"_s}));
    return 0;
}
