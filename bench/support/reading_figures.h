#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace verindo::bench {

// read_file of one file, measured in a fresh process so that the peak memory is the reading's own.
struct ReadingFigures
{
    double bestMs = 0;
    double medianMs = 0;
    qint64 peakKb = 0;
    // The peak before the first reading: what the process needed to start.
    qint64 startKb = 0;
    // The extracted text in UTF-16.
    qint64 textBytes = 0;
};

// Runs this program again as "<program> --measure <path>" (see runReadingChild) and returns its
// figures; nullopt with *error set when the child fails.
std::optional<ReadingFigures> measureReading(const QString &path, QString *error);

// When the arguments are "<program> --measure <path>": times read_file of path (best and median of
// five after a warm-up), prints the figures for measureReading and returns the exit code (1 after
// the reading's error on stderr). Otherwise nullopt: this is not the child.
std::optional<int> runReadingChild(const QStringList &arguments);

} // namespace verindo::bench
