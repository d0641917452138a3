/*
 * Measures read_file in a child process: the parent starts this same program with a flag, and the
 * child prints one line of five numbers, which the parent splits back into ReadingFigures. The
 * printf and the parent's field indexes must keep the same order. The program has to hand its
 * arguments to runReadingChild, or the child would behave like an ordinary start.
 */
#include "support/reading_figures.h"

#include "documents/readers.h"
#include "engine/error.h"
#include "support/measurement.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace verindo::bench {

namespace {

const QString childFlag = u"--measure"_s;

} // namespace

std::optional<ReadingFigures> measureReading(const QString &path, QString *error)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {childFlag, path});
    child.waitForFinished(-1);
    const QStringList fields = QString::fromLatin1(child.readAllStandardOutput()).trimmed().split(u' ');
    // A child that could not start prints nothing, and splitting empty text gives one field, so
    // the count of five catches that case as well.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || fields.size() != 5) {
        *error = QString::fromLocal8Bit(child.readAllStandardError()).trimmed();
        return std::nullopt;
    }
    return ReadingFigures{fields[0].toDouble(), fields[1].toDouble(), fields[2].toLongLong(), fields[3].toLongLong(),
                          fields[4].toLongLong()};
}

std::optional<int> runReadingChild(const QStringList &arguments)
{
    if (arguments.size() != 3 || arguments[1] != childFlag)
        return std::nullopt;
    const QString &path = arguments[2];
    // Has to be taken before the first read_file, since the peak only grows from there on.
    const qint64 startKb = peakMemoryKb();
    qint64 textBytes = 0;
    try {
        const Timings timings = timeRuns([&] { textBytes = read_file(path).size() * qint64(sizeof(QChar)); }, 5);
        std::printf("%.1f %.1f %lld %lld %lld\n", timings.bestMs, timings.medianMs,
                    static_cast<long long>(peakMemoryKb()), static_cast<long long>(startKb),
                    static_cast<long long>(textBytes));
    } catch (const Error &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

} // namespace verindo::bench
