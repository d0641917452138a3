#pragma once

// Small file helpers for the window tests.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

namespace verindo {

// Writes bytes to path, replacing the file; fails the test when the file cannot be opened.
inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The whole content of path; empty when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace verindo
