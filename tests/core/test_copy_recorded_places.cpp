// Masked copies of workbooks with cube pivot tables and of mail-merge letters, in transitional and Strict OOXML:
// no mapped value stays in any entry (the folder a workbook was saved in is left out), the merge fields' codes and
// the field map agree, restoring gives back every place, and the paths a copy still records are listed.

#include "copies_support.h"
#include "documents/file_decryptor.h"
#include "documents/file_masker.h"
#include "documents/readers.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace verindo;
using namespace copies_test;

namespace {

QString recordedFixture(const QString &name) { return QStringLiteral(VERINDO_FIXTURES "/leaks/") + name; }

Mapping recordedMapping()
{
    return mappingOf({ { u"山田太郎"_s, u"≪仮X-001≫"_s }, { u"株式会社ABC商事"_s, u"≪仮X-002≫"_s },
        { u"田中一郎"_s, u"≪仮X-003≫"_s }, { u"会員番号"_s, u"≪仮X-006≫"_s } });
}

// The entries whose inflated bytes hold a value of the mapping, as it is or percent-encoded, with the values
// each holds ("entry: value"); empty for a package that holds none of them.
QStringList valuesHeld(const QString &path, const Mapping &mapping)
{
    Package package(path, u"test"_s);
    QStringList held;
    for (const QString &name : package.entryNames()) {
        const QByteArray bytes = package.readPart(name);
        // The folder the workbook was saved in is left out of a copy whole, the login with it.
        if (bytes.contains("absPath"))
            held << name + u": absPath"_s;
        for (const auto &[value, token] : mapping) {
            if (bytes.contains(value.toUtf8()) || QUrl::fromPercentEncoding(bytes).contains(value))
                held << name + u": "_s + value;
        }
    }
    return held;
}

// An XML entry's elements in document order with their attributes and texts; the recalculation flag of a workbook
// (set by every copy whose cells changed) and the choice that holds the folder it was saved in (left out of masked
// copies) are left out.
QString outline(const QByteArray &bytes)
{
    pugi::xml_document doc;
    doc.load_buffer(bytes.constData(), size_t(bytes.size()));
    for (const char *query : { "//*[local-name()='calcPr']",
             "//*[local-name()='AlternateContent'][.//*[local-name()="
             "'absPath']]" }) {
        for (const pugi::xpath_node &found : doc.select_nodes(query))
            found.node().parent().remove_child(found.node());
    }
    QString text;
    for (const pugi::xpath_node &found : doc.select_nodes("//node()")) {
        const pugi::xml_node node = found.node();
        if (node.type() == pugi::node_pcdata) {
            text += QString::fromUtf8(node.value());
            continue;
        }
        text += u'\n' + QString::fromUtf8(node.name());
        for (const pugi::xml_attribute attribute : node.attributes())
            text += u' ' + QString::fromUtf8(attribute.name()) + u"=\""_s + QString::fromUtf8(attribute.value()) + u'"';
    }
    return text;
}

} // namespace

class TestCopyRecordedPlaces : public QObject
{
    Q_OBJECT

private slots:
    void noValueStaysInAnyEntry_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("places");
        const QStringList book { u"xl/workbook.xml"_s, u"xl/pivotCache/pivotCacheDefinition1.xml"_s,
            u"xl/pivotTables/pivotTable1.xml"_s, u"xl/slicerCaches/slicerCache1.xml"_s, u"xl/slicers/slicer1.xml"_s,
            u"xl/metadata.xml"_s, u"xl/connections.xml"_s, u"docProps/custom.xml"_s };
        const QStringList letter { u"word/document.xml"_s, u"word/settings.xml"_s, u"word/_rels/settings.xml.rels"_s,
            u"docProps/app.xml"_s, u"docProps/custom.xml"_s };
        QTest::newRow("workbook: saved folder, cube cache, pivot table, slicer, cube formula, connection")
            << u"olap_book.xlsx"_s << book;
        QTest::newRow("Strict workbook") << u"olap_book_strict.xlsx"_s << book;
        QTest::newRow("Word: merge fields, field map, query, data source, template") << u"mail_merge.docx"_s << letter;
        QTest::newRow("Strict Word document") << u"mail_merge_strict.docx"_s << letter;
    }
    void noValueStaysInAnyEntry()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, places);
        QTemporaryDir dir;
        const QString src = recordedFixture(fixture);
        const QString masked = dir.filePath(fixture);
        const Mapping mapping = recordedMapping();

        const QStringList before = valuesHeld(src, mapping);
        for (const QString &place : places) {
            QVERIFY2(std::any_of(before.begin(), before.end(),
                         [&](const QString &held) { return held.startsWith(place + u':'); }),
                qPrintable(place));
        }
        mask_file(src, masked, mapping);
        const QStringList after = valuesHeld(masked, mapping);
        QVERIFY2(after.isEmpty(), qPrintable(after.join(u" | ")));
        // The copy still opens.
        QVERIFY(!read_file(masked).isEmpty());
    }

    void restoringGivesBackEveryPlace_data() { noValueStaysInAnyEntry_data(); }
    void restoringGivesBackEveryPlace()
    {
        QFETCH(QString, fixture);
        QTemporaryDir dir;
        const QString src = recordedFixture(fixture);
        const auto [masked, restored] = roundTrip(dir, src, recordedMapping());

        QCOMPARE(entryNames(restored), entryNames(src));
        for (const QString &name : entryNames(src)) {
            if (!name.endsWith(u".xml") && !name.endsWith(u".rels"))
                continue;
            QCOMPARE(name + outline(entryBytes(restored, name)), name + outline(entryBytes(src, name)));
        }
    }

    // A merge field's name gets the same token in the fields' codes and in the field map, so that the copy and
    // its restored copy merge with their data sources.
    void mergeFieldsAndFieldMapAgree_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("transitional") << u"mail_merge.docx"_s;
        QTest::newRow("Strict") << u"mail_merge_strict.docx"_s;
    }
    void mergeFieldsAndFieldMapAgree()
    {
        QFETCH(QString, fixture);
        QTemporaryDir dir;
        const QString masked = dir.filePath(fixture);
        mask_file(recordedFixture(fixture), masked, recordedMapping());

        const QString document = QString::fromUtf8(entryBytes(masked, u"word/document.xml"_s));
        QCOMPARE(document.count(u" MERGEFIELD ≪仮X-006≫ "_s), 2);
        const QString settings = QString::fromUtf8(entryBytes(masked, u"word/settings.xml"_s));
        QVERIFY(settings.contains(u"<w:name w:val=\"≪仮X-006≫\"/>"_s));
        QVERIFY(settings.contains(u"<w:name w:val=\"≪仮X-001≫の顧客\"/>"_s));
        QVERIFY(settings.contains(u"WHERE `担当` = '≪仮X-001≫'"_s));
        // Names of styles and fonts are no field names.
        QVERIFY(entryBytes(masked, u"word/styles.xml"_s).contains("<w:name w:val=\"Normal\"/>"));
    }

    // The captions of cube members are the labels Excel shows: they take the tokens their unique names take.
    void cubeCaptionsFollowTheirMembers()
    {
        QTemporaryDir dir;
        const QString masked = dir.filePath(u"olap_book.xlsx"_s);
        mask_file(recordedFixture(u"olap_book.xlsx"_s), masked, recordedMapping());
        const QString cache = QString::fromUtf8(entryBytes(masked, u"xl/pivotCache/pivotCacheDefinition1.xml"_s));
        QVERIFY(cache.contains(u"<s v=\"[Customer].[Company].&amp;[≪仮X-002≫]\" c=\"≪仮X-002≫\"/>"_s));
        QVERIFY(cache.contains(u"<query mdx=\"[Customer].[Company].&amp;[≪仮X-002≫]\">"_s));
        const QString pivot = QString::fromUtf8(entryBytes(masked, u"xl/pivotTables/pivotTable1.xml"_s));
        QVERIFY(pivot.contains(u"<member name=\"[Customer].[Company].&amp;[≪仮X-002≫]\"/>"_s));
        const QString slicer = QString::fromUtf8(entryBytes(masked, u"xl/slicerCaches/slicerCache1.xml"_s));
        QVERIFY(slicer.contains(u"<i n=\"[Customer].[Company].&amp;[≪仮X-002≫]\" c=\"≪仮X-002≫\"/>"_s));
        // References stay: the pivot table's and the slicer's own names.
        QVERIFY(pivot.contains(u"name=\"ピボットテーブル1\""_s));
    }

    // What a copy still records of where it was kept and what it was made from is listed after saving, as the
    // copy holds it: the login and the folders the mapping did not cover.
    void remainingRecordedPathsAreListed_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("expected");
        const QString server = u"\\\\fileserver\\案件\\≪仮X-002≫\\2024"_s;
        QTest::newRow("workbook") << u"olap_book.xlsx"_s
                                  << QStringList { u"C:\\Users\\taro\\Documents\\My Data Sources\\≪仮X-002≫ 売上.odc"_s,
                                         u"C:\\Users\\taro\\Documents\\≪仮X-002≫\\sales.cub"_s, server,
                                         u"C:\\Users\\taro\\Documents\\公開\\≪仮X-002≫ 売上.htm"_s,
                                         u"\\\\webserver\\公開\\≪仮X-002≫.htm"_s };
        QTest::newRow("Strict workbook") << u"olap_book_strict.xlsx"_s
                                         << QStringList { u"C:\\Users\\taro\\Documents\\≪仮X-002≫\\sales.cub"_s,
                                                server };
        const QString source = u"C:\\Users\\taro\\Documents\\≪仮X-002≫\\会員名簿.xlsx"_s;
        QTest::newRow("Word") << u"mail_merge.docx"_s
                              << QStringList { source, u"file:///"_s + source,
                                     u"file:///C:\\Users\\taro\\AppData\\Roaming\\Microsoft\\Templates\\"
                                     u"≪仮X-002≫ 案内状.dotm"_s,
                                     server };
        QTest::newRow("Strict Word document") << u"mail_merge_strict.docx"_s << QStringList { source, server };
    }
    void remainingRecordedPathsAreListed()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QString masked = dir.filePath(fixture);
        const MaskedCopy copy = maskCopy(recordedFixture(fixture), masked, recordedMapping());
        for (const QString &path : expected)
            QVERIFY2(copy.unmasked.contains(path), qPrintable(copy.unmasked.join(u" | ")));
        // The folder the workbook was saved in is not in the copy, so not in the list.
        for (const QString &listed : copy.unmasked)
            QVERIFY2(!listed.contains(u"Desktop"), qPrintable(listed));
        QCOMPARE(copy.unmasked, unshownValues(masked));
    }

    // Word may write a data source's address percent-encoded, its folders still parted by backslashes: the copy
    // encodes only what it masked, so restoring gives the address back as it was.
    void encodedDataSourceComesBackAsItWas()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath(u"encoded.docx"_s);
        const QByteArray source
            = QUrl::toPercentEncoding(u"C:\\Users\\taro\\My Documents\\株式会社ABC商事\\会員名簿.xlsx"_s, "\\:");
        {
            Package package(recordedFixture(u"mail_merge.docx"_s), u"test"_s);
            QByteArray rels = package.readPart(u"word/_rels/settings.xml.rels"_s);
            const qsizetype at = rels.indexOf("file:///C:\\Users\\taro\\Documents");
            rels.replace(at, rels.indexOf('"', at) - at, "file:///" + source);
            package.replacePart(u"word/_rels/settings.xml.rels"_s, rels);
            package.save(src);
        }
        const auto [masked, restored] = roundTrip(dir, src, recordedMapping());
        QVERIFY(entryBytes(masked, u"word/_rels/settings.xml.rels"_s)
                    .contains("file:///C:\\Users\\taro\\My%20Documents\\%E2%89%AA"));
        QVERIFY(entryBytes(restored, u"word/_rels/settings.xml.rels"_s).contains("file:///" + source + '"'));
    }

    // A Strict document differs from its transitional twin only in its namespaces and relationship types: its
    // masked copy differs in nothing else, so no place of it was passed by for its namespace.
    void strictCopiesMaskWhatTransitionalOnesDo_data()
    {
        QTest::addColumn<QString>("transitional");
        QTest::addColumn<QString>("strict");
        QTest::newRow("workbook") << u"olap_book.xlsx"_s << u"olap_book_strict.xlsx"_s;
        QTest::newRow("Word document") << u"mail_merge.docx"_s << u"mail_merge_strict.docx"_s;
    }
    void strictCopiesMaskWhatTransitionalOnesDo()
    {
        QFETCH(QString, transitional);
        QFETCH(QString, strict);
        QTemporaryDir dir;
        const QString transitionalCopy = dir.filePath(transitional);
        const QString strictCopy = dir.filePath(strict);
        mask_file(recordedFixture(transitional), transitionalCopy, recordedMapping());
        mask_file(recordedFixture(strict), strictCopy, recordedMapping());
        const std::pair<QByteArray, QByteArray> namespaces[]
            = { { "http://purl.oclc.org/ooxml/officeDocument/relationships/extendedProperties",
                    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" },
                  { "http://purl.oclc.org/ooxml/officeDocument/relationships/customProperties",
                      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties" },
                  { "http://purl.oclc.org/ooxml/officeDocument/relationships",
                      "http://schemas.openxmlformats.org/officeDocument/2006/relationships" },
                  { "http://purl.oclc.org/ooxml/spreadsheetml/main",
                      "http://schemas.openxmlformats.org/spreadsheetml/2006/main" },
                  { "http://purl.oclc.org/ooxml/wordprocessingml/main",
                      "http://schemas.openxmlformats.org/wordprocessingml/2006/main" },
                  { "http://purl.oclc.org/ooxml/officeDocument/extendedProperties",
                      "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" },
                  { "http://purl.oclc.org/ooxml/officeDocument/customProperties",
                      "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" },
                  { "http://purl.oclc.org/ooxml/officeDocument/docPropsVTypes",
                      "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes" },
                  { " conformance=\"strict\"", "" }, { " w:conformance=\"strict\"", "" } };
        QCOMPARE(entryNames(strictCopy), entryNames(transitionalCopy));
        for (const QString &name : entryNames(transitionalCopy)) {
            QByteArray xml = entryBytes(strictCopy, name);
            for (const auto &[purl, schemas] : namespaces)
                xml.replace(purl, schemas);
            QCOMPARE(name + outline(xml), name + outline(entryBytes(transitionalCopy, name)));
        }
    }

    // Strict OOXML names the relationship of the application properties apart: the sheet titles there still
    // follow a sheet that the copy renamed (cut to Excel's 31 characters).
    void strictSheetTitlesFollowRenamedSheets()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath(u"long_name.xlsx"_s);
        const QString longName = u"山田太郎の担当分_二〇二四年度_上期_確定版_社外秘扱い"_s;
        QVERIFY(longName.size() <= 31);
        {
            Package package(recordedFixture(u"olap_book_strict.xlsx"_s), u"test"_s);
            for (const QString &name : { u"xl/workbook.xml"_s, u"docProps/app.xml"_s }) {
                QByteArray xml = package.readPart(name);
                xml.replace(">売上<", ">" + longName.toUtf8() + "<").replace("\"売上\"", '"' + longName.toUtf8() + '"');
                package.replacePart(name, xml);
            }
            package.save(src);
        }
        const QString masked = dir.filePath(u"masked.xlsx"_s);
        mask_file(src, masked, recordedMapping());
        pugi::xml_document book;
        const QByteArray workbook = entryBytes(masked, u"xl/workbook.xml"_s);
        book.load_buffer(workbook.constData(), size_t(workbook.size()));
        const QString renamed
            = QString::fromUtf8(book.select_node("//*[local-name()='sheet']").node().attribute("name").value());
        QVERIFY(renamed.startsWith(u"≪仮X-001≫"_s));
        QCOMPARE(renamed.size(), 31);
        QVERIFY(QString::fromUtf8(entryBytes(masked, u"docProps/app.xml"_s)).contains(u'>' + renamed + u'<'));
    }
};

QTEST_GUILESS_MAIN(TestCopyRecordedPlaces)
#include "test_copy_recorded_places.moc"
