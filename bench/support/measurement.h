#pragma once

#include <QString>
#include <QStringList>

namespace verindo::bench {

// The peak resident memory of this process so far, in KB (VmHWM on Linux, the peak working set
// on Windows).
qint64 peakMemoryKb();

// The best of `runs` runs (after one that warms the caches) of a command whose standard output
// goes to the null device, in ms; -1 when the program is missing or fails.
double bestCommandMs(const QString &program, const QStringList &arguments, int runs = 5);

} // namespace verindo::bench
