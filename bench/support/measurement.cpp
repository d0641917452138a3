/*
 * Times work and commands in ms, and reads, trims and resets this process's memory figures in KB.
 * To see the memory of one call, use releaseFreedMemory(), resetPeakMemory(), the call itself,
 * then peakMemoryKb(), in that order. bestCommandMs() goes through timeRuns(), so a command gets
 * an untimed first run too. Outside Windows the figures come from /proc/self, and the peak alone
 * has getrusage() to fall back on.
 */
#include "support/measurement.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>
#include <vector>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;
#endif

namespace verindo::bench {

Timings timeRuns(const std::function<void()> &work, int runs, WarmUp warmUp)
{
    if (warmUp == WarmUp::Yes)
        work();
    std::vector<double> times;
    for (int i = 0; i < std::max(runs, 1); ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // After the sort the front is the best. The middle index is the true median for odd counts (5
    // runs give times[2]) and the upper of the two middle values for even ones (4 runs also give
    // times[2]).
    return {times.front(), times[times.size() / 2]};
}

#ifndef Q_OS_WIN
namespace {

// A size in KB from this process's status (Linux), as "VmRSS:"; -1 when there is none.
qint64 statusKb(const char *field)
{
    QFile status(u"/proc/self/status"_s);
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            // For a line such as "VmRSS:   1234 kB", cutting off the field and trimming leaves
            // "1234 kB", whose first word is the number.
            if (line.startsWith(field))
                return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

} // namespace
#endif

qint64 peakMemoryKb()
{
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return qint64(counters.PeakWorkingSetSize / 1024);
#else
    // VmHWM starts anew at exec, while getrusage() may report a parent's high-water mark.
    if (const qint64 peak = statusKb("VmHWM:"); peak >= 0)
        return peak;
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss);
#endif
}

qint64 residentKb()
{
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return qint64(counters.WorkingSetSize / 1024);
#else
    return statusKb("VmRSS:");
#endif
}

void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

bool resetPeakMemory()
{
#ifdef Q_OS_WIN
    return false;
#else
    // Linux starts the high-water mark anew from the current size when asked.
    QFile clear(u"/proc/self/clear_refs"_s);
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
#endif
}

double bestCommandMs(const QString &program, const QStringList &arguments, int runs)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return -1;
    bool failed = false;
    const Timings timings = timeRuns(
        [&] {
            // Once a run has failed the others return at once. Their near-zero times never show,
            // because a failure yields -1 instead of the timings.
            if (failed)
                return;
            QProcess process;
            process.setStandardOutputFile(QProcess::nullDevice());
            process.start(program, arguments);
            // A run may take up to ten minutes (600000 ms); a timeout, a crash and a non-zero exit
            // code all count as failure.
            failed = !process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit
                || process.exitCode() != 0;
        },
        runs);
    return failed ? -1 : timings.bestMs;
}

} // namespace verindo::bench
