// Text extraction speed and memory on generated documents, next to the floors: `unzip -p`
// inflating the same package to /dev/null, and `pdftotext` on the same PDF.
//
//   bench_documents [work-folder]      generates the inputs (kept when a folder is given) and
//                                      prints one line per document
//   bench_documents --measure <path>   (used by the above) reads one file in a fresh process
#include "documents/readers.h"
#include "engine/error.h"
#include "support/document_generators.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

using namespace verindo;

namespace {

constexpr int timedRuns = 5;

qint64 peakMemoryKb()
{
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return qint64(counters.PeakWorkingSetSize / 1024);
#else
    // getrusage() keeps the high-water mark of the parent that forked us; VmHWM starts anew at exec.
    QFile status(u"/proc/self/status"_qs);
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss);
#endif
}

// Reads the file once to warm the caches, then timedRuns times; prints
// "<best ms> <median ms> <peak KB> <baseline KB> <text bytes>".
int measure(const QString &path)
{
    const qint64 baseline = peakMemoryKb();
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
                static_cast<long long>(peakMemoryKb()), static_cast<long long>(baseline),
                static_cast<long long>(textBytes));
    return 0;
}

// The best of timedRuns runs of a command whose output goes to the null device, in ms; -1
// when the command is missing or fails.
double bestCommandTime(const QString &program, const QStringList &arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return -1;
    double best = -1;
    for (int i = 0; i <= timedRuns; ++i) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        process.start(program, arguments);
        if (!process.waitForFinished(600000) || process.exitCode() != 0)
            return -1;
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        if (i > 0 && (best < 0 || elapsed < best)) // the first run only warms the caches
            best = elapsed;
    }
    return best;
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
           bestCommandTime(u"unzip"_qs, {u"-p"_qs, word}));

    const QString pdf = QDir(folder).filePath(u"bench_japanese.pdf"_qs);
    QString error;
    if (!QFileInfo::exists(pdf) && !bench::writeJapanesePdf(pdf, 200, &error)) {
        std::printf("PDF skipped: %s\n", qPrintable(error));
        return 0;
    }
    report(u"PDF 200 pages Japanese"_qs, pdf, 0, u"pdftotext"_qs,
           bestCommandTime(u"pdftotext"_qs, {pdf, u"-"_qs}));
    return 0;
}
