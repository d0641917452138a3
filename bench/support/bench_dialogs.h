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
    void warning(const QString &, const QString &text) override { print(text); }
    void error(const QString &, const QString &text) override { print(text); }
    void information(const QString &, const QString &text) override { print(text); }
    bool report(const QString &, const QString &text, const QString &) override
    {
        print(text);
        return false;
    }

private:
    static void print(const QString &text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
};

} // namespace verindo::bench
