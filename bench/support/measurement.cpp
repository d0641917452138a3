#include "support/measurement.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

namespace verindo::bench {

qint64 peakMemoryKb()
{
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return qint64(counters.PeakWorkingSetSize / 1024);
#else
    // VmHWM starts anew at exec, while getrusage() may report a parent's high-water mark.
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

double bestCommandMs(const QString &program, const QStringList &arguments, int runs)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return -1;
    double best = -1;
    for (int i = 0; i <= runs; ++i) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        process.start(program, arguments);
        if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return -1;
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        if (i > 0 && (best < 0 || elapsed < best))
            best = elapsed;
    }
    return best;
}

} // namespace verindo::bench
