#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace verindo::bench {

// The best and the median of a series of timed runs, in ms.
struct Timings
{
    double bestMs = 0;
    double medianMs = 0;
};

enum class WarmUp { Yes, No };

// Runs work `runs` times (at least once) under the timer, after one untimed run that warms the
// caches unless warmUp is No (for work whose first run differs, such as filling an empty pane).
Timings timeRuns(const std::function<void()> &work, int runs, WarmUp warmUp = WarmUp::Yes);

// The peak resident memory of this process so far, in KB (VmHWM on Linux, the peak working set
// on Windows).
qint64 peakMemoryKb();

// The resident memory of this process now, in KB; -1 where it cannot be read.
qint64 residentKb();

// Hands memory the process freed back to the system where the allocator can (glibc), so that resident memory
// shows what is in use and a later peak what a call adds.
void releaseFreedMemory();

// Starts the peak that peakMemoryKb() reports anew from the current size, so that the peak of one call shows;
// false where the system cannot (then the peak stays the process's own).
bool resetPeakMemory();

// The best of `runs` runs (after one that warms the caches) of a command whose standard output
// goes to the null device, in ms; -1 when the program is missing or fails.
double bestCommandMs(const QString &program, const QStringList &arguments, int runs = 5);

} // namespace verindo::bench
