#pragma once

// Builds small workbook packages from a few lines of XML, and other help for the workbook tests.

#include "common/workbook_package.h"
#include "engine/error.h"

#include <QtGlobal>

namespace workbook_builder {

// The path of a workbook fixture.
inline QString fixture(const QString &name)
{
    return QStringLiteral(VERINDO_FIXTURES "/workbook/") + name;
}

// The message of the verindo::Error that f throws; empty when it throws none.
template<typename F>
QString errorOf(F f)
{
    try {
        f();
    } catch (const verindo::Error &error) {
        return error.message();
    }
    return {};
}

// A worksheet part whose <worksheet> holds body.
inline QByteArray sheet(const QByteArray &body)
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") + "<worksheet xmlns=\""
            + mainNs + "\">" + body + "</worksheet>";
}

// A worksheet part with one row of cells.
inline QByteArray rowSheet(const QByteArray &cells)
{
    return sheet("<sheetData><row r=\"1\">" + cells + "</row></sheetData>");
}

// Writes book as a workbook file at path and returns path; a test that cannot write stops.
inline QString write(const QString &path, const Book &book)
{
    if (!writeZip(path, entries(book)))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

} // namespace workbook_builder
