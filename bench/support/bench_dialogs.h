#pragma once

// Dialogs for benchmarks that drive the real window: no dialog waits for anyone.

#include "ui/dialogs.h"

#include <cstdio>

namespace verindo::bench {

// Answers every open dialog with openPath and every save dialog with savePath (empty: cancel), a
// folder dialog with cancel, and reports every message box on stderr.
class BenchDialogs final : public Dialogs
{
public:
    QString openPath;
    QString savePath;

    QString openFile(const QList<FileType> &, const QString &) override { return openPath; }
    QString saveFile(const QList<FileType> &, const QString &, const QString &) override { return savePath; }
    QString chooseFolder(const QString &) override { return {}; }
    void warning(const QString &, const QString &text) override { report(text); }
    void error(const QString &, const QString &text) override { report(text); }
    void information(const QString &, const QString &text) override { report(text); }

private:
    static void report(const QString &text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
};

} // namespace verindo::bench
