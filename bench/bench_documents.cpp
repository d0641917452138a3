// Text extraction speed and memory on generated documents (a Word document, a workbook, a
// Japanese PDF), next to the floors: `unzip -p` inflating the same package to /dev/null, and
// `pdftotext` on the same PDF.
//
//   bench_documents [work-folder]      generates the inputs (kept when a folder is given) and
//                                      prints one line per document
//   bench_documents --measure <path>   (used by the above) reads one file in a fresh process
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
#include <vector>


using namespace verindo;

namespace {

constexpr int timedRuns = 5;

// Reads the file once to warm the caches, then timedRuns times; prints
// "<best ms> <median ms> <peak KB> <baseline KB> <text bytes>".
int measure(const QString &path)
{
    const qint64 baseline = bench::peakMemoryKb();
    std::vector<double> times;
    qint64 textBytes = 0;
    try {
        read_file(path);
        for (int i = 0; i < timedRuns; ++i) {
            QElapsedTimer timer;
            timer.start();
            const QString text = read_file(path);
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
            textBytes = text.size() * qint64(sizeof(QChar));
        }
    } catch (const Error &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::sort(times.begin(), times.end());
    std::printf("%.1f %.1f %lld %lld %lld\n", times.front(), times[times.size() / 2],
                static_cast<long long>(bench::peakMemoryKb()), static_cast<long long>(baseline),
                static_cast<long long>(textBytes));
    return 0;
}

void report(const QString &label, const QString &path, qint64 inflatedXml, const QString &floorName, double floorMs)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {u"--measure"_qs, path});
    child.waitForFinished(-1);
    const QStringList fields = QString::fromLatin1(child.readAllStandardOutput()).split(u' ');
    if (child.exitCode() != 0 || fields.size() != 5) {
        std::printf("%-22s failed: %s\n", qPrintable(label), child.readAllStandardError().constData());
        return;
    }
    const double best = fields[0].toDouble();
    const qint64 peakKb = fields[2].toLongLong();
    const qint64 baselineKb = fields[3].toLongLong();
    const qint64 textBytes = fields[4].toLongLong();
    const double budgetMb = 4.0 * double(std::max<qint64>(inflatedXml, 0) + textBytes) / (1 << 20);
    std::printf("%-22s read_file %8.1f ms (median %8.1f) | %-10s %8.1f ms | ratio %5.2f | peak %7.1f MB "
                "(+%6.1f MB over start) | 4x(xml+text) %7.1f MB | file %6.1f MB\n",
                qPrintable(label), best, fields[1].toDouble(), qPrintable(floorName), floorMs,
                floorMs > 0 ? best / floorMs : 0.0, double(peakKb) / 1024, double(peakKb - baselineKb) / 1024,
                budgetMb, double(QFileInfo(path).size()) / (1 << 20));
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

    const QString word = QDir(folder).filePath(u"bench_word.docx"_qs);
    if (!QFileInfo::exists(word) && !bench::writeWordDocument(word, 20000, 5000)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(word));
        return 1;
    }
    report(u"Word 20k para + 5k cells"_qs, word, bench::inflatedXmlSize(word), u"unzip -p"_qs,
           bench::bestCommandMs(u"unzip"_qs, {u"-p"_qs, word}));

    const QString workbook = QDir(folder).filePath(u"bench_workbook.xlsx"_qs);
    if (!QFileInfo::exists(workbook) && !bench::writeWorkbook(workbook, 200000)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(workbook));
        return 1;
    }
    report(u"Workbook 200k cells"_qs, workbook, bench::inflatedXmlSize(workbook), u"unzip -p"_qs,
           bench::bestCommandMs(u"unzip"_qs, {u"-p"_qs, workbook}));

    const QString pdf = QDir(folder).filePath(u"bench_japanese.pdf"_qs);
    QString error;
    if (!QFileInfo::exists(pdf) && !bench::writeJapanesePdf(pdf, 200, &error)) {
        std::printf("PDF skipped: %s\n", qPrintable(error));
        return 0;
    }
    report(u"PDF 200 pages Japanese"_qs, pdf, 0, u"pdftotext"_qs,
           bench::bestCommandMs(u"pdftotext"_qs, {pdf, u"-"_qs}));
    return 0;
}
