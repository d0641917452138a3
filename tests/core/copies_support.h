#pragma once

// Helpers shared by the tests of masked and restored copies: a look inside the packages they write.

#include "documents/file_decryptor.h"
#include "documents/file_masker.h"
#include "documents/ooxml/package.h"
#include "engine/mapping.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QString>
#include <QStringList>

#include <pugixml.hpp>

namespace copies_test {

inline QString fixture(const QString &name)
{
    return QStringLiteral(VERINDO_FIXTURES "/copies/") + name;
}

inline verindo::Mapping mappingOf(std::initializer_list<std::pair<QString, QString>> pairs)
{
    verindo::Mapping mapping;
    for (const auto &[value, token] : pairs)
        mapping.insert(value, token);
    return mapping;
}

// The values of the small documents in the fixture folder, with tokens.
inline verindo::Mapping documentMapping()
{
    return mappingOf({{QStringLiteral("山田太郎"), QStringLiteral("≪仮N-001≫")},
                      {QStringLiteral("佐藤花子"), QStringLiteral("≪仮N-002≫")},
                      {QStringLiteral("田中一郎"), QStringLiteral("≪仮N-003≫")},
                      {QStringLiteral("株式会社ABC商事"), QStringLiteral("≪仮C-001≫")},
                      {QStringLiteral("03-1234-5678"), QStringLiteral("≪仮T-001≫")},
                      {QStringLiteral("12345"), QStringLiteral("≪仮$-001≫")}});
}

// A masked copy of src and the copy restored from it with the same mapping, in dir, named after src.
struct RoundTrip
{
    QString masked;
    QString restored;
};
inline RoundTrip roundTrip(const QTemporaryDir &dir, const QString &src, const verindo::Mapping &mapping)
{
    const QString name = QFileInfo(src).fileName();
    RoundTrip trip{dir.filePath(QStringLiteral("masked_") + name), dir.filePath(QStringLiteral("restored_") + name)};
    verindo::mask_file(src, trip.masked, mapping);
    verindo::decrypt_file(trip.masked, trip.restored, mapping);
    return trip;
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The file's bytes; empty when it cannot be read.
inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QStringList entryNames(const QString &path)
{
    verindo::Package package(path, QStringLiteral("test"));
    return package.entryNames();
}

inline QByteArray entryBytes(const QString &path, const QString &name)
{
    verindo::Package package(path, QStringLiteral("test"));
    return package.readPart(name);
}

// The entries whose bytes differ between two packages, or that only one of them has.
inline QStringList changedEntries(const QString &a, const QString &b)
{
    verindo::Package first(a, QStringLiteral("test"));
    verindo::Package second(b, QStringLiteral("test"));
    QStringList changed;
    for (const QString &name : first.entryNames()) {
        if (!second.contains(name) || first.readPart(name) != second.readPart(name))
            changed << name;
    }
    for (const QString &name : second.entryNames()) {
        if (!first.contains(name))
            changed << name;
    }
    return changed;
}

// Every element of an XML part in document order with its attributes (namespace declarations included), text
// elements (w:t, a:t) left out: equal outlines mean that a rewrite changed nothing but text, so that no run lost its
// formatting, a picture, a field or a break, and no attribute or namespace was dropped.
inline QStringList partOutline(const QString &path, const QString &part)
{
    const QByteArray bytes = entryBytes(path, part);
    pugi::xml_document doc;
    doc.load_buffer(bytes.constData(), size_t(bytes.size()));
    QStringList outline;
    for (const pugi::xpath_node &found : doc.select_nodes("//*")) {
        const pugi::xml_node element = found.node();
        const QString name = QString::fromUtf8(element.name());
        if (name == u"w:t" || name == u"a:t")
            continue;
        QString line = name;
        for (const pugi::xml_attribute attribute : element.attributes())
            line += QStringLiteral(" %1=\"%2\"").arg(QString::fromUtf8(attribute.name()), QString::fromUtf8(attribute.value()));
        outline << line;
    }
    return outline;
}

// The texts of the runs of every paragraph (w:p or a:p) that holds a run, in document order.
inline QList<QStringList> paragraphRuns(const QString &path, const QString &part)
{
    const QByteArray bytes = entryBytes(path, part);
    pugi::xml_document doc;
    doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default | pugi::parse_ws_pcdata);
    QList<QStringList> paragraphs;
    for (const pugi::xpath_node &found : doc.select_nodes("//*[local-name()='p']")) {
        QStringList runs;
        for (const pugi::xpath_node &run : found.node().select_nodes(".//*[local-name()='r']")) {
            QString text;
            for (pugi::xml_node child : run.node().children()) {
                const QString name = QString::fromUtf8(child.name());
                if (name == u"w:t" || name == u"a:t")
                    text += QString::fromUtf8(child.child_value());
                else if (name == u"w:tab")
                    text += u'\t';
                else if (name == u"w:br" || name == u"w:cr")
                    text += u'\n';
            }
            runs << text;
        }
        if (!runs.isEmpty())
            paragraphs << runs;
    }
    return paragraphs;
}

} // namespace copies_test
