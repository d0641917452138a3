#pragma once

// The skeleton of a workbook package (content types, relationships, workbook, shared strings, styles) around
// worksheets given as XML, written as a zip file: for the tests' small workbooks and the benchmarks' big one.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

#include <zip.h>

namespace workbook_builder {

inline const char *mainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// The package relationships, pointing at the main part.
inline QByteArray packageRels(const QByteArray &mainPart)
{
    return R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
           R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target=")"
            + mainPart + R"("/></Relationships>)";
}

struct Book
{
    QList<QPair<QByteArray, QByteArray>> sheets; // title, part bytes
    QByteArray sharedStrings;                    // the <si> items; no part when empty
    QByteArray styles;                           // the inside of <styleSheet>; no part when empty
    QByteArray workbookPr;                       // e.g. <workbookPr date1904="1"/>
    QList<QPair<QByteArray, QByteArray>> extraParts;
};

// Writes entries (name, bytes) as a zip file; false when libzip fails.
inline bool writeZip(const QString &path, const QList<QPair<QByteArray, QByteArray>> &entries)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto &[name, bytes] : entries) {
        zip_source_t *source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!source || zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

// The package entries of a workbook: content types, relationships, workbook, sheets, shared
// strings and styles.
inline QList<QPair<QByteArray, QByteArray>> entries(const Book &book)
{
    const QByteArray relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    QByteArray sheets, rels;
    QList<QPair<QByteArray, QByteArray>> parts;
    for (int i = 0; i < book.sheets.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        sheets += "<sheet name=\"" + book.sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + relNs + "/worksheet\" Target=\"worksheets/sheet" + n
                + ".xml\"/>";
        parts.append({"xl/worksheets/sheet" + n + ".xml", book.sheets[i].second});
    }
    if (!book.sharedStrings.isEmpty()) {
        rels += "<Relationship Id=\"rIdS\" Type=\"" + relNs + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        parts.append({"xl/sharedStrings.xml", "<sst xmlns=\"" + QByteArray(mainNs) + "\">" + book.sharedStrings + "</sst>"});
    }
    if (!book.styles.isEmpty()) {
        rels += "<Relationship Id=\"rIdT\" Type=\"" + relNs + "/styles\" Target=\"styles.xml\"/>";
        parts.append({"xl/styles.xml", "<styleSheet xmlns=\"" + QByteArray(mainNs) + "\">" + book.styles + "</styleSheet>"});
    }
    QList<QPair<QByteArray, QByteArray>> all;
    all.append(QPair<QByteArray, QByteArray>("[Content_Types].xml",
                R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                R"(<Default Extension="xml" ContentType="application/xml"/>)"
                R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>)"));
    all.append(QPair<QByteArray, QByteArray>("_rels/.rels", packageRels("xl/workbook.xml")));
    all.append({"xl/workbook.xml", "<workbook xmlns=\"" + QByteArray(mainNs) + "\" xmlns:r=\"" + relNs + "\">"
                        + book.workbookPr + "<sheets>" + sheets + "</sheets></workbook>"});
    all.append({"xl/_rels/workbook.xml.rels",
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels
                        + "</Relationships>"});
    all.append(parts);
    all.append(book.extraParts);
    return all;
}

} // namespace workbook_builder
