// Masked copies hold no mapped value in any entry of their package, whatever place of the document it stood in,
// and restoring them gives back the text of every place.

#include "copies_support.h"
#include "documents/file_decryptor.h"
#include "documents/file_masker.h"
#include "documents/ooxml/package.h"
#include "documents/readers.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace verindo;
using namespace copies_test;

Q_DECLARE_METATYPE(verindo::Mapping)

namespace {

QString leakFixture(const QString &name)
{
    return QStringLiteral(VERINDO_FIXTURES "/leaks/") + name;
}

// Every value of the fixtures, in every place an office suite writes it.
Mapping placesMapping()
{
    return mappingOf({{u"山田太郎"_s, u"≪仮X-001≫"_s},
                      {u"株式会社ABC商事"_s, u"≪仮X-002≫"_s},
                      {u"090-1234-5678"_s, u"≪仮T-001≫"_s},
                      {u"taro@example.com"_s, u"≪仮M-001≫"_s},
                      {u"東京都千代田区丸の内1-1-1"_s, u"≪仮A-001≫"_s},
                      {u"¥1,000,000"_s, u"≪仮$-001≫"_s},
                      {u"田中一郎"_s, u"≪仮X-003≫"_s},
                      {u"たなかいちろう"_s, u"≪仮X-004≫"_s},
                      {u"山田\v次郎"_s, u"≪仮X-005≫"_s}});
}

// An XML entry's texts in document order (text nodes and line breaks of slides), then the attributes that carry
// text, so that two packages can be compared place by place, however their runs are cut; empty for other entries.
QString entryText(Package &package, const QString &name)
{
    if (!name.endsWith(u".xml") && !name.endsWith(u".rels"))
        return {};
    const QByteArray bytes = package.readPart(name);
    pugi::xml_document doc;
    doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default | pugi::parse_ws_pcdata);
    static const QStringList textAttributes{u"descr"_s, u"title"_s, u"tooltip"_s, u"alt"_s, u"author"_s,
                                            u"initials"_s, u"userId"_s, u"displayName"_s, u"Target"_s,
                                            u"displayText"_s};
    // Attributes that carry text only on these elements.
    static const QStringList ownedAttributes{u"docVar val"_s, u"listItem value"_s, u"textpath string"_s};
    QString text;
    QString attributes;
    for (const pugi::xpath_node &found : doc.select_nodes("//node()")) {
        const pugi::xml_node node = found.node();
        // Indentation between elements is no text; a rewritten part does not keep it.
        if (node.type() == pugi::node_pcdata && (!QString::fromUtf8(node.value()).trimmed().isEmpty()
                                                 || node.parent().first_child() == node.parent().last_child()))
            text += QString::fromUtf8(node.value());
        else if (node.name() == std::string_view("a:br"))
            text += u'\v';
        for (const pugi::xml_attribute attribute : node.attributes()) {
            const QString attributeName = QString::fromUtf8(attribute.name());
            const QString local = attributeName.mid(attributeName.indexOf(u':') + 1);
            const QString owner = QString::fromUtf8(node.name()).section(u':', -1);
            if (textAttributes.contains(local) || ownedAttributes.contains(owner + u' ' + local))
                attributes += u'\n' + QString::fromUtf8(attribute.value());
        }
    }
    return text + u"\n--\n"_s + attributes;
}

// The entries of a package that hold the value: in their inflated bytes, or in their text read across the runs
// and line breaks that cut it.
QStringList entriesHolding(const QString &path, const QString &value)
{
    Package package(path, u"test"_s);
    QStringList holding;
    for (const QString &name : package.entryNames()) {
        if (package.readPart(name).contains(value.toUtf8()) || entryText(package, name).contains(value))
            holding << name;
    }
    return holding;
}

// The text from a little before where it first differs from other, so that a failure shows the place.
QString firstDifference(const QString &text, const QString &other)
{
    qsizetype at = 0;
    while (at < text.size() && at < other.size() && text[at] == other[at])
        ++at;
    return at == text.size() && at == other.size() ? QString() : text.mid(std::max<qsizetype>(0, at - 30), 90);
}

QMap<QString, QString> entryTexts(const QString &path)
{
    Package package(path, u"test"_s);
    QMap<QString, QString> texts;
    for (const QString &name : package.entryNames()) {
        if (name.endsWith(u".xml") || name.endsWith(u".rels"))
            texts.insert(name, entryText(package, name));
    }
    return texts;
}

} // namespace

class TestCopyLeaks : public QObject
{
    Q_OBJECT

private slots:
    void noValueStaysInAnyEntry_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("places");
        // Where the fixtures hold their values, so that a fixture that lost one fails here instead of passing.
        QTest::newRow("Word: headers, notes, comments, text boxes, controls, changes, fields, ruby, WordArt, properties")
                << u"word_places.docx"_s
                << QStringList{u"word/header1.xml"_s, u"word/footer1.xml"_s, u"word/footnotes.xml"_s,
                               u"word/endnotes.xml"_s, u"word/comments.xml"_s, u"word/people.xml"_s,
                               u"word/_rels/document.xml.rels"_s, u"docProps/core.xml"_s, u"word/document.xml"_s,
                               u"word/settings.xml"_s};
        QTest::newRow("presentation: groups, tables, notes, masters, charts, SmartArt, links, properties")
                << u"slide_places.pptx"_s
                << QStringList{u"ppt/slides/slide1.xml"_s, u"ppt/notesSlides/notesSlide1.xml"_s,
                               u"ppt/slideMasters/slideMaster1.xml"_s, u"ppt/charts/chart1.xml"_s,
                               u"ppt/diagrams/data1.xml"_s, u"ppt/slides/_rels/slide1.xml.rels"_s,
                               u"docProps/core.xml"_s};
    }
    void noValueStaysInAnyEntry()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, places);
        QTemporaryDir dir;
        const QString src = leakFixture(fixture);
        const QString masked = dir.filePath(u"masked_"_s + fixture);
        const Mapping mapping = placesMapping();

        QStringList before;
        for (const auto &[value, token] : mapping)
            before += entriesHolding(src, value);
        for (const QString &place : places)
            QVERIFY2(before.contains(place), qPrintable(place));

        mask_file(src, masked, mapping);
        for (const auto &[value, token] : mapping)
            QVERIFY2(entriesHolding(masked, value).isEmpty(),
                     qPrintable(value + u" in "_s + entriesHolding(masked, value).join(u", ")));
        // The copy still reads as a document of its kind.
        QVERIFY(!read_file(masked).isEmpty());
    }

    void restoringGivesBackEveryPlace_data() { noValueStaysInAnyEntry_data(); }
    void restoringGivesBackEveryPlace()
    {
        QFETCH(QString, fixture);
        QTemporaryDir dir;
        const QString src = leakFixture(fixture);
        const QString masked = dir.filePath(u"masked_"_s + fixture);
        const QString restored = dir.filePath(u"restored_"_s + fixture);
        mask_file(src, masked, placesMapping());
        decrypt_file(masked, restored, placesMapping());

        const QMap<QString, QString> original = entryTexts(src);
        const QMap<QString, QString> back = entryTexts(restored);
        QCOMPARE(back.keys(), original.keys());
        for (const QString &name : original.keys())
            QCOMPARE(name + u": "_s + firstDifference(back.value(name), original.value(name)),
                     name + u": "_s + firstDifference(original.value(name), back.value(name)));
    }

    // The count the user reviewed is what the preview shows: replacements elsewhere are counted apart.
    void countCoversOnlyWhatThePreviewShows_data() { noValueStaysInAnyEntry_data(); }
    void countCoversOnlyWhatThePreviewShows()
    {
        QFETCH(QString, fixture);
        QTemporaryDir dir;
        const QString src = leakFixture(fixture);
        const Mapping mapping = placesMapping();
        const QString preview = read_file(src);
        qsizetype shown = 0;
        for (const auto &[value, token] : mapping)
            shown += preview.count(value);
        const MaskedCopy copy = mask_copy(src, dir.filePath(u"masked_"_s + fixture), mapping);
        QCOMPARE(copy.shown, ReplacementCount(shown));
        QVERIFY(copy.unmasked.isEmpty());
    }

    // A chart's data or a pasted document is embedded as a package of its own, which holds its values as well.
    void embeddedDocumentsAreMasked_data()
    {
        QTest::addColumn<QString>("embedded");
        QTest::newRow("Word document") << u"word.docx"_s;
        QTest::newRow("presentation") << u"slides.pptx"_s;
        QTest::newRow("workbook, as a chart's data") << u"book.xlsx"_s;
    }
    void embeddedDocumentsAreMasked()
    {
        QFETCH(QString, embedded);
        QTemporaryDir dir;
        const QString entry = u"word/embeddings/"_s + embedded;
        const QString src = dir.filePath(u"with_embedding.docx"_s);
        {
            Package package(leakFixture(u"word_places.docx"_s), u"test"_s);
            package.replacePart(entry, readBytes(fixture(embedded)));
            package.save(src);
        }
        Mapping mapping = placesMapping();
        for (const auto &[value, token] : documentMapping())
            mapping.insert(value, token);
        const QString masked = dir.filePath(u"masked.docx"_s);
        const QString restored = dir.filePath(u"restored.docx"_s);
        mask_file(src, masked, mapping);
        decrypt_file(masked, restored, mapping);

        const QString inner = dir.filePath(u"inner_"_s + embedded);
        QVERIFY(writeBytes(inner, entryBytes(masked, entry)));
        for (const auto &[value, token] : mapping) {
            // A number equal to a value is no text and stays.
            if (value != u"12345")
                QVERIFY2(entriesHolding(inner, value).isEmpty(), qPrintable(value));
        }
        const QString back = dir.filePath(u"back_"_s + embedded);
        QVERIFY(writeBytes(back, entryBytes(restored, entry)));
        QCOMPARE(read_file(back), read_file(fixture(embedded)));
    }

    // A link that names a value percent-encoded is masked as it reads and stays a valid address.
    void encodedLinkTargetIsMaskedAndStaysAnAddress()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath(u"encoded.docx"_s);
        const QByteArray target = "https://example.com/%E5%B1%B1%E7%94%B0%E5%A4%AA%E9%83%8E/profile";
        {
            Package package(leakFixture(u"word_places.docx"_s), u"test"_s);
            QByteArray rels = package.readPart(u"word/_rels/document.xml.rels"_s);
            rels.replace("</Relationships>", "<Relationship Id=\"rIdEncoded\" Type=\"http://schemas.openxmlformats.org/"
                                             "officeDocument/2006/relationships/hyperlink\" Target=\"" + target
                                                     + "\" TargetMode=\"External\"/></Relationships>");
            package.replacePart(u"word/_rels/document.xml.rels"_s, rels);
            package.save(src);
        }
        const QString masked = dir.filePath(u"masked.docx"_s);
        const QString restored = dir.filePath(u"restored.docx"_s);
        mask_file(src, masked, placesMapping());
        decrypt_file(masked, restored, placesMapping());

        const QByteArray maskedRels = entryBytes(masked, u"word/_rels/document.xml.rels"_s);
        QVERIFY(!maskedRels.contains("%E5%B1%B1%E7%94%B0%E5%A4%AA%E9%83%8E"));
        QVERIFY(maskedRels.contains("https://example.com/%E2%89%AA%E4%BB%AEX-001%E2%89%AB/profile"));
        QVERIFY(entryBytes(restored, u"word/_rels/document.xml.rels"_s).contains(target));
    }

    // A thumbnail shows the first page as it was; the copy leaves it out, with its relationship and content type.
    void thumbnailIsLeftOut()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath(u"thumbnail.docx"_s);
        {
            Package package(leakFixture(u"word_places.docx"_s), u"test"_s);
            QByteArray rels = package.readPart(u"_rels/.rels"_s);
            rels.replace("</Relationships>", "<Relationship Id=\"rIdThumb\" Type=\"http://schemas.openxmlformats.org/"
                                             "package/2006/relationships/metadata/thumbnail\" "
                                             "Target=\"docProps/thumbnail.jpeg\"/></Relationships>");
            package.replacePart(u"_rels/.rels"_s, rels);
            QByteArray types = package.readPart(u"[Content_Types].xml"_s);
            types.replace("</Types>", "<Override PartName=\"/docProps/thumbnail.jpeg\" ContentType=\"image/jpeg\"/>"
                                      "</Types>");
            package.replacePart(u"[Content_Types].xml"_s, types);
            package.replacePart(u"docProps/thumbnail.jpeg"_s, QByteArray("\xFF\xD8\xFF\xE0 a picture of 山田太郎"));
            package.save(src);
        }
        const QString masked = dir.filePath(u"masked.docx"_s);
        mask_file(src, masked, placesMapping());
        QVERIFY(!entryNames(masked).contains(u"docProps/thumbnail.jpeg"_s));
        QVERIFY(!entryBytes(masked, u"_rels/.rels"_s).contains("thumbnail"));
        QVERIFY(!entryBytes(masked, u"[Content_Types].xml"_s).contains("thumbnail"));
        QVERIFY(read_file(masked).contains(u"≪仮X-001≫"_s));
    }

    // Older programs write legacy drawings that are not well-formed XML; their texts are masked all the same.
    void looseLegacyDrawingIsMasked()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath(u"legacy.docx"_s);
        {
            Package package(leakFixture(u"word_places.docx"_s), u"test"_s);
            package.replacePart(u"word/drawings/vmlDrawing1.vml"_s,
                                u"<xml><v:textbox><div>担当 山田太郎<br></div></v:textbox></xml>"_s.toUtf8());
            package.save(src);
        }
        const QString masked = dir.filePath(u"masked.docx"_s);
        mask_file(src, masked, placesMapping());
        QCOMPARE(QString::fromUtf8(entryBytes(masked, u"word/drawings/vmlDrawing1.vml"_s)),
                 u"<xml><v:textbox><div>担当 ≪仮X-001≫<br></div></v:textbox></xml>"_s);
    }

    // The preview joins cells with tabs and paragraphs with line feeds, so a value it finds may run over a border
    // where the copy has no single text that holds it: the user is told which of its pieces the copy still holds,
    // where they stood; a piece masked on its own (or a lone character) no longer counts.
    void valuesOverABorderAreReportedByTheirPieces_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("alsoMasked");
        QTest::addColumn<QStringList>("held");
        QTest::newRow("workbook: two cells") << fixture(u"book.xlsx"_s) << u"山田太郎\t12345"_s << QString()
                                             << QStringList{u"山田太郎"_s, u"12345"_s};
        QTest::newRow("workbook: one piece masked") << fixture(u"book.xlsx"_s) << u"山田太郎\t12345"_s
                                                    << u"山田太郎"_s << QStringList{u"12345"_s};
        QTest::newRow("workbook: both pieces masked") << fixture(u"book.xlsx"_s) << u"山田太郎\t12345"_s
                                                      << u"12345"_s << QStringList();
        QTest::newRow("Word: two paragraphs, one a lone character")
                << leakFixture(u"word_places.docx"_s) << u"様\n注記"_s << QString() << QStringList{u"注記"_s};
        QTest::newRow("Word: the piece that tells masked") << leakFixture(u"word_places.docx"_s) << u"様\n注記"_s
                                                           << u"注記"_s << QStringList();
    }
    void valuesOverABorderAreReportedByTheirPieces()
    {
        QFETCH(QString, source);
        QFETCH(QString, value);
        QFETCH(QString, alsoMasked);
        QFETCH(QStringList, held);
        QTemporaryDir dir;
        QVERIFY(read_file(source).contains(value));
        Mapping mapping = mappingOf({{value, u"≪仮X-001≫"_s}, {u"田中一郎"_s, u"≪仮X-002≫"_s}});
        if (!alsoMasked.isEmpty())
            mapping.insert(alsoMasked, u"≪仮X-003≫"_s);
        if (alsoMasked == u"12345"_s)
            mapping.insert(u"山田太郎"_s, u"≪仮X-004≫"_s);
        const MaskedCopy copy = mask_copy(source, dir.filePath(u"copy"_s + source.mid(source.lastIndexOf(u'.'))), mapping);
        QCOMPARE(copy.unplaced, held.isEmpty() ? QList<QStringList>() : QList<QStringList>{held});
    }

    // The people a package names in its own fields are told, under their fields, wherever the copy does not hold
    // them masked; masked, they are not.
    void peopleTheFileNamesAreToldUnlessMasked_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("person");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("Word: properties, comments, tracked changes")
                << u"word"_s << u"山田太郎"_s
                << QStringList{u"作成者"_s, u"最終更新者"_s, u"コメントの作成者"_s, u"変更履歴の作成者"_s};
        QTest::newRow("workbook: comment authors") << u"comments"_s << u"佐藤花子"_s
                                                   << QStringList{u"コメントの作成者"_s};
        QTest::newRow("workbook: who refreshed a pivot table") << u"pivot"_s << u"千賀 聡志"_s
                                                               << QStringList{u"ピボットの更新者"_s};
        QTest::newRow("presentation: comment authors") << u"slides"_s << u"Antonio Vives"_s
                                                       << QStringList{u"コメントの作成者"_s};
    }
    void peopleTheFileNamesAreToldUnlessMasked()
    {
        QFETCH(QString, kind);
        QFETCH(QString, person);
        QFETCH(QStringList, fields);
        QTemporaryDir dir;
        QString src;
        if (kind == u"word") {
            src = leakFixture(u"word_places.docx"_s);
        } else if (kind == u"comments") {
            src = QStringLiteral(VERINDO_FIXTURES "/workbook/copy_rich.xlsx");
        } else if (kind == u"pivot") {
            src = dir.filePath(u"pivot.xlsx"_s);
            Package package(fixture(u"book.xlsx"_s), u"test"_s);
            QByteArray rels = package.readPart(u"xl/_rels/workbook.xml.rels"_s);
            rels.replace("</Relationships>",
                         "<Relationship Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                         "pivotCacheDefinition\" Target=\"pivotCache/pivotCacheDefinition1.xml\" Id=\"rId9\"/>"
                         "</Relationships>");
            package.replacePart(u"xl/_rels/workbook.xml.rels"_s, rels);
            package.replacePart(u"xl/pivotCache/pivotCacheDefinition1.xml"_s,
                                QByteArray("<pivotCacheDefinition xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                "refreshedBy=\"千賀 聡志\" recordCount=\"0\"><cacheFields count=\"0\"/></pivotCacheDefinition>"));
            package.save(src);
        } else {
            src = dir.filePath(u"slides.pptx"_s);
            Package package(leakFixture(u"slide_places.pptx"_s), u"test"_s);
            package.replacePart(u"ppt/commentAuthors.xml"_s,
                                QByteArray("<p:cmAuthorLst xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\">"
                                "<p:cmAuthor id=\"0\" name=\"Antonio Vives\" initials=\"AV\" lastIdx=\"1\" clrIdx=\"0\"/>"
                                "</p:cmAuthorLst>"));
            package.save(src);
        }
        const QString suffix = src.mid(src.lastIndexOf(u'.'));
        const auto told = [&](const Mapping &mapping) {
            QStringList people;
            for (const FilePerson &p : mask_copy(src, dir.filePath(u"copy"_s + suffix), mapping).people) {
                if (p.name == person)
                    people.append(p.field);
            }
            people.sort();
            return people;
        };
        fields.sort();
        QCOMPARE(told(mappingOf({{u"無関係"_s, u"≪仮X-001≫"_s}})), fields);
        QCOMPARE(told(mappingOf({{person, u"≪仮X-001≫"_s}})), QStringList());
    }

    // Values that stand only where the preview never shows them are not in the mapping: the copy still holds
    // them, and the user is told which.
    void unshownValuesAreListed_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("Word") << u"word_places.docx"_s
                              << QStringList{u"株式会社ABC商事"_s, u"090-1234-5678"_s, u"taro@example.com"_s,
                                             u"東京都千代田区丸の内1-1-1"_s, u"¥1,000,000"_s};
        QTest::newRow("presentation") << u"slide_places.pptx"_s
                                      << QStringList{u"株式会社ABC商事"_s, u"090-1234-5678"_s,
                                                     u"taro@example.com"_s, u"¥1,000,000"_s,
                                                     u"東京都千代田区丸の内1-1-1"_s};
    }
    void unshownValuesAreListed()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        // Only the person's name is mapped: what the preview showed of the rest was not chosen.
        const MaskedCopy copy = mask_copy(leakFixture(fixture), dir.filePath(u"masked_"_s + fixture),
                                          mappingOf({{u"山田太郎"_s, u"≪仮X-001≫"_s}}));
        for (const QString &value : expected)
            QVERIFY2(copy.unmasked.contains(value), qPrintable(copy.unmasked.join(u" | ")));
        for (const QString &value : copy.unmasked)
            QVERIFY2(!value.contains(u"仮"), qPrintable(value));
        // Listed from the texts the masking wrote, it is what reading the copy again finds.
        QCOMPARE(copy.unmasked, unshown_values(dir.filePath(u"masked_"_s + fixture)));
    }
};

QTEST_GUILESS_MAIN(TestCopyLeaks)
#include "test_copy_leaks.moc"
