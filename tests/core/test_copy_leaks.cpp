// Masked copies hold no mapped value in any entry of their package, whatever place of the document it stood in,
// and restoring them gives back the text of every place.

#include "copies_support.h"
#include "documents/file_decryptor.h"
#include "documents/file_masker.h"
#include "documents/ooxml/package.h"
#include "documents/readers.h"

#include <QFile>
#include <QRegularExpression>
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

// A paragraph of each kind of Word attribute that holds typed text, as Word writes them.
QByteArray typedAttributesXml()
{
    return QStringLiteral(
            "<w:sdt><w:sdtPr><w:alias w:val=\"担当 山田太郎\"/><w:tag w:val=\"山田太郎\"/><w:id w:val=\"91\"/></w:sdtPr>"
            "<w:sdtContent><w:p><w:r><w:t>内容</w:t></w:r></w:p></w:sdtContent></w:sdt>"
            "<w:p><w:bookmarkStart w:id=\"7\" w:name=\"山田太郎\"/><w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData>"
            "<w:name w:val=\"山田太郎\"/><w:enabled/><w:helpText w:type=\"text\" w:val=\"山田太郎に確認\"/>"
            "<w:statusText w:type=\"text\" w:val=\"担当 田中一郎\"/><w:textInput><w:default w:val=\"株式会社ABC商事\"/>"
            "</w:textInput></w:ffData></w:fldChar></w:r><w:r><w:instrText xml:space=\"preserve\"> FORMTEXT </w:instrText>"
            "</w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>入力</w:t></w:r><w:r>"
            "<w:fldChar w:fldCharType=\"end\"/></w:r><w:bookmarkEnd w:id=\"7\"/></w:p>"
            "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:name w:val=\"選択\"/><w:ddList>"
            "<w:listEntry w:val=\"田中一郎\"/><w:listEntry w:val=\"株式会社ABC商事\"/></w:ddList></w:ffData></w:fldChar></w:r>"
            "<w:r><w:instrText xml:space=\"preserve\"> FORMDROPDOWN </w:instrText></w:r><w:r>"
            "<w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
            "<w:p><w:hyperlink w:anchor=\"山田太郎\"><w:r><w:t>参照</w:t></w:r></w:hyperlink>"
            "<w:fldSimple w:instr=\" REF 山田太郎 \\h \"><w:r><w:t>参照先</w:t></w:r></w:fldSimple>"
            "<w:permStart w:id=\"5\" w:ed=\"taro@example.com\"/><w:r><w:t>編集可</w:t></w:r><w:permEnd w:id=\"5\"/></w:p>"
            "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"9525\" cy=\"9525\"/><wp:docPr id=\"9\" name=\"田中一郎の写真\"/>"
            "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData "
            "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
            "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr>"
            "<pic:cNvPr id=\"0\" name=\"田中一郎.png\"/><pic:cNvPicPr/></pic:nvPicPr></pic:pic></a:graphicData>"
            "</a:graphic></wp:inline></w:drawing></w:r></w:p>").toUtf8();
}

// Every attribute of every XML entry of the package at path, namespace declarations and xml:space left out.
QMap<QString, QStringList> attributesOf(const QString &path)
{
    Package package(path, u"test"_s);
    QMap<QString, QStringList> attributes;
    for (const QString &name : package.entryNames()) {
        if (!name.endsWith(u".xml") || name.startsWith(u"docProps/"))
            continue;
        const QByteArray bytes = package.readPart(name);
        pugi::xml_document doc;
        doc.load_buffer(bytes.constData(), size_t(bytes.size()));
        QStringList &list = attributes[name];
        for (const pugi::xpath_node &found : doc.select_nodes("//*")) {
            for (const pugi::xml_attribute attribute : found.node().attributes()) {
                const std::string_view attributeName = attribute.name();
                if (!attributeName.starts_with("xmlns") && attributeName != "xml:space")
                    list << QString::fromUtf8(found.node().name()) + u'@' + QString::fromUtf8(attribute.name()) + u'='
                                    + QString::fromUtf8(attribute.value());
            }
        }
    }
    return attributes;
}

// The first attribute of the package at path that differs from the package at original, with the original's;
// empty when all are the same.
QString attributeDifference(const QString &path, const QString &original)
{
    const QMap<QString, QStringList> attributes = attributesOf(path);
    const QMap<QString, QStringList> expected = attributesOf(original);
    if (attributes.keys() != expected.keys())
        return u"entries differ"_s;
    for (const QString &name : expected.keys()) {
        const QStringList &have = attributes.value(name);
        const QStringList &want = expected.value(name);
        for (qsizetype i = 0; i < std::max(have.size(), want.size()); ++i) {
            if (have.value(i) != want.value(i))
                return name + u": "_s + have.value(i) + u" | "_s + want.value(i);
        }
    }
    return {};
}

// Where the texts of the package at path differ from those of the package at original: the first entry that
// differs, from a little before the place; empty when they are the same.
QString textDifference(const QString &path, const QString &original)
{
    const QMap<QString, QString> texts = entryTexts(path);
    QMap<QString, QString> expected = entryTexts(original);
    // A copy leaves out the thumbnail, a picture of the first page as it was.
    for (QString &text : expected)
        text.remove(u"\ndocProps/thumbnail.jpeg"_s);
    if (texts.keys() != expected.keys())
        return u"entries: "_s + texts.keys().join(u", ") + u" | "_s + expected.keys().join(u", ");
    for (const QString &name : expected.keys()) {
        if (texts.value(name) != expected.value(name))
            return name + u": "_s + firstDifference(texts.value(name), expected.value(name)) + u" | "_s
                   + firstDifference(expected.value(name), texts.value(name));
    }
    return {};
}

// The package at path with its main part declared as contentType (the kind Office gives a macro-enabled document or
// a template).
QByteArray withMainContentType(const QString &path, const QByteArray &contentType)
{
    QTemporaryDir dir;
    Package package(path, u"test"_s);
    QByteArray types = package.readPart(u"[Content_Types].xml"_s);
    static const QRegularExpression main(u"application/vnd[^\"]*\\.main\\+xml"_s);
    const QString replaced = QString::fromUtf8(types).replace(main, QString::fromUtf8(contentType));
    package.replacePart(u"[Content_Types].xml"_s, replaced.toUtf8());
    package.save(dir.filePath(u"typed"_s));
    return readBytes(dir.filePath(u"typed"_s));
}

QString nestedEntry()
{
    return u"word/embeddings/inner.docx"_s;
}

// The leak fixture with itself embedded in it, depth times over; returns its path.
QString nested(const QTemporaryDir &dir, int depth)
{
    QString inner = leakFixture(u"word_places.docx"_s);
    for (int level = 1; level <= depth; ++level) {
        const QString outer = dir.filePath(u"nested%1.docx"_s.arg(level));
        Package package(leakFixture(u"word_places.docx"_s), u"test"_s);
        package.replacePart(nestedEntry(), readBytes(inner));
        package.save(outer);
        inner = outer;
    }
    return inner;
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
        const auto [masked, restored] = roundTrip(dir, src, placesMapping());

        QCOMPARE(textDifference(restored, src), QString());
    }

    // A value over a line break of a slide table's cell comes back as the runs and the break it was, with no run
    // more or less.
    void restoringKeepsTheRunsOfSlides()
    {
        QTemporaryDir dir;
        const QString src = leakFixture(u"slide_places.pptx"_s);
        const auto [masked, restored] = roundTrip(dir, src, placesMapping());
        QVERIFY(!entryBytes(masked, u"ppt/slides/slide1.xml"_s).contains(u"次郎"_s.toUtf8()));
        const auto withBreak = [](const QString &path) {
            QList<QStringList> found;
            for (const QStringList &runs : paragraphRuns(path, u"ppt/slides/slide1.xml"_s)) {
                if (runs.join(QString()).contains(u"山田次郎"))
                    found << runs;
            }
            return found;
        };
        QCOMPARE(withBreak(src).size(), 1);
        QCOMPARE(withBreak(restored), withBreak(src));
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
        const MaskedCopy copy = maskCopy(src, dir.filePath(u"masked_"_s + fixture), mapping);
        QCOMPARE(copy.shown, ReplacementCount(shown));
        QVERIFY(copy.unmasked.isEmpty());
    }

    // A chart's data or a pasted document is embedded as a package of its own, which holds its values as well. It
    // is told by its content, whatever its name: Office names macro-enabled documents and templates by their kind.
    void embeddedDocumentsAreMasked_data()
    {
        QTest::addColumn<QString>("embedded");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("Word document") << u"word.docx"_s << u"word.docx"_s << QByteArray();
        QTest::newRow("presentation") << u"slides.pptx"_s << u"slides.pptx"_s << QByteArray();
        QTest::newRow("workbook, as a chart's data") << u"book.xlsx"_s << u"book.xlsx"_s << QByteArray();
        QTest::newRow("macro-enabled workbook")
                << u"book.xlsx"_s << u"Microsoft_Excel_Macro-Enabled_Worksheet.xlsm"_s
                << QByteArray("application/vnd.ms-excel.sheet.macroEnabled.main+xml");
        QTest::newRow("macro-enabled Word document")
                << u"word.docx"_s << u"Microsoft_Word_Macro-Enabled_Document.docm"_s
                << QByteArray("application/vnd.ms-word.document.macroEnabled.main+xml");
        QTest::newRow("macro-enabled presentation")
                << u"slides.pptx"_s << u"Microsoft_PowerPoint_Macro-Enabled_Presentation.pptm"_s
                << QByteArray("application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml");
        QTest::newRow("Word template") << u"word.docx"_s << u"template.dotx"_s
                                       << QByteArray("application/vnd.openxmlformats-officedocument."
                                                     "wordprocessingml.template.main+xml");
        QTest::newRow("workbook under another name") << u"book.xlsx"_s << u"package1.bin"_s << QByteArray();
    }
    void embeddedDocumentsAreMasked()
    {
        QFETCH(QString, embedded);
        QFETCH(QString, entry);
        QFETCH(QByteArray, contentType);
        QTemporaryDir dir;
        const QString inside = dir.filePath(u"inside_"_s + embedded);
        QVERIFY(QFile::copy(fixture(embedded), inside));
        if (!contentType.isEmpty())
            QVERIFY(writeBytes(inside, withMainContentType(inside, contentType)));
        const QString src = dir.filePath(u"with_embedding.docx"_s);
        entry = u"word/embeddings/"_s + entry;
        {
            Package package(leakFixture(u"word_places.docx"_s), u"test"_s);
            package.replacePart(entry, readBytes(inside));
            package.save(src);
        }
        Mapping mapping = placesMapping();
        for (const auto &[value, token] : documentMapping())
            mapping.insert(value, token);
        const auto [masked, restored] = roundTrip(dir, src, mapping);

        const QString inner = dir.filePath(u"inner_"_s + embedded);
        QVERIFY(writeBytes(inner, entryBytes(masked, entry)));
        for (const auto &[value, token] : mapping) {
            // A number equal to a value is no text and stays.
            if (value != u"12345")
                QVERIFY2(entriesHolding(inner, value).isEmpty(), qPrintable(value));
        }
        const QString back = dir.filePath(u"back_"_s + embedded);
        QVERIFY(writeBytes(back, entryBytes(restored, entry)));
        QCOMPARE(textDifference(back, inside), QString());
    }

    // Documents embedded in embedded documents are masked at every depth, and restored.
    void nestedDocumentsAreMaskedAtEveryDepth()
    {
        QTemporaryDir dir;
        const QString src = nested(dir, 6);
        const auto [masked, restored] = roundTrip(dir, src, placesMapping());
        int depth = 0;
        for (QString copy = masked, back = restored, original = src;;) {
            QVERIFY2(entriesHolding(copy, u"山田太郎"_s).isEmpty(), qPrintable(QString::number(depth)));
            QCOMPARE(textDifference(back, original), QString());
            if (!entryNames(original).contains(nestedEntry()))
                break;
            ++depth;
            const QString level = dir.filePath(QString::number(depth));
            QVERIFY(writeBytes(level + u"copy.docx"_s, entryBytes(copy, nestedEntry())));
            QVERIFY(writeBytes(level + u"back.docx"_s, entryBytes(back, nestedEntry())));
            QVERIFY(writeBytes(level + u"original.docx"_s, entryBytes(original, nestedEntry())));
            copy = level + u"copy.docx"_s;
            back = level + u"back.docx"_s;
            original = level + u"original.docx"_s;
        }
        QCOMPARE(depth, 6);
    }

    // Attributes that Word shows or keeps as text: titles and tags of content controls, the entries, defaults and
    // help texts of form fields, bookmark names with the links and fields that name them, the names of pictures,
    // editors of ranges, and the attributes of custom XML. Masked, they hold no value; restored, every attribute
    // of every entry is as it was, and the links still name their bookmark.
    void typedAttributesAreMaskedAndRestored()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath(u"attributes.docx"_s);
        {
            Package package(leakFixture(u"word_places.docx"_s), u"test"_s);
            QByteArray document = package.readPart(u"word/document.xml"_s);
            document.replace("<w:body>", "<w:body>" + typedAttributesXml());
            package.replacePart(u"word/document.xml"_s, document);
            package.replacePart(u"customXml/item9.xml"_s,
                                u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><顧客 xmlns:x=\"urn:example\" "
                                u"担当=\"山田太郎\" x:メール=\"taro@example.com\"><x:名前>山田太郎</x:名前></顧客>"_s.toUtf8());
            package.save(src);
        }
        const auto [masked, restored] = roundTrip(dir, src, placesMapping());

        for (const auto &[value, token] : placesMapping())
            QVERIFY2(entriesHolding(masked, value).isEmpty(),
                     qPrintable(value + u" in "_s + entriesHolding(masked, value).join(u", ")));
        // The bookmark and what names it agree in the copy.
        const QByteArray document = entryBytes(masked, u"word/document.xml"_s);
        QVERIFY(document.contains("<w:bookmarkStart w:id=\"7\" w:name=\"≪仮X-001≫\"/>"));
        QVERIFY(document.contains("<w:hyperlink w:anchor=\"≪仮X-001≫\">"));
        QVERIFY(document.contains("w:instr=\" REF ≪仮X-001≫ \\h \""));
        QCOMPARE(attributeDifference(restored, src), QString());
        QCOMPARE(textDifference(restored, src), QString());
    }

    // A slide's shape names and the name of a custom show are typed as well; they are masked and come back.
    void shapeNamesOfSlidesAreMaskedAndRestored()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath(u"names.pptx"_s);
        {
            Package package(leakFixture(u"slide_places.pptx"_s), u"test"_s);
            QByteArray slide = package.readPart(u"ppt/slides/slide1.xml"_s);
            slide.replace("<p:cNvPr id=\"43\" name=\"\"", u"<p:cNvPr id=\"43\" name=\"山田太郎の図\""_s.toUtf8());
            package.replacePart(u"ppt/slides/slide1.xml"_s, slide);
            QByteArray presentation = package.readPart(u"ppt/presentation.xml"_s);
            presentation.replace("</p:presentation>", u"<p:custShowLst><p:custShow name=\"田中一郎向け\" id=\"0\">"
                                                      u"<p:sldLst/></p:custShow></p:custShowLst></p:presentation>"_s.toUtf8());
            package.replacePart(u"ppt/presentation.xml"_s, presentation);
            package.save(src);
        }
        QVERIFY(entriesHolding(src, u"山田太郎"_s).contains(u"ppt/slides/slide1.xml"_s));
        const auto [masked, restored] = roundTrip(dir, src, placesMapping());
        for (const QString &value : {u"山田太郎"_s, u"田中一郎"_s})
            QVERIFY2(entriesHolding(masked, value).isEmpty(), qPrintable(entriesHolding(masked, value).join(u", ")));
        QVERIFY(entryBytes(restored, u"ppt/slides/slide1.xml"_s).contains(u"name=\"山田太郎の図\""_s.toUtf8()));
        QVERIFY(entryBytes(restored, u"ppt/presentation.xml"_s).contains(u"name=\"田中一郎向け\""_s.toUtf8()));
    }

    // A part in UTF-16 or Latin-1 is written as UTF-8 with a declaration that says so (or none), and restoring
    // gives its text back.
    void partsInOtherEncodingsAreWrittenInUtf8_data()
    {
        QTest::addColumn<QByteArray>("comments");
        QTest::addColumn<QString>("value");
        const QByteArray head = "<w:comments xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                                "<w:comment w:id=\"0\" w:author=\"";
        const QString body = u"\"><w:p><w:r><w:t>Yamada と Müller と 山田太郎</w:t></w:r></w:p></w:comment>"
                             u"</w:comments>"_s;
        const QString utf16 = u"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?>"_s
                              + QString::fromUtf8(head) + u"山田太郎"_s + body;
        QTest::newRow("UTF-16 with a byte-order mark")
                << QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2)
                << u"山田太郎"_s;
        QByteArray bigEndian;
        for (const QChar c : utf16)
            bigEndian.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        QTest::newRow("UTF-16 big-endian without one") << bigEndian << u"山田太郎"_s;
        const QList<uint> points = (QChar(0xFEFF) + QString(utf16).replace(u"UTF-16"_s, u"UTF-32"_s)).toUcs4();
        QTest::newRow("UTF-32") << QByteArray(reinterpret_cast<const char *>(points.constData()), points.size() * 4)
                                << u"山田太郎"_s;
        QTest::newRow("Latin-1")
                << QByteArray("<?xml version='1.0' encoding='ISO-8859-1'?>") + head
                           + "Yamada\"><w:p><w:r><w:t>Yamada und M\xFCller</w:t></w:r></w:p></w:comment></w:comments>"
                << u"Müller"_s;
    }
    void partsInOtherEncodingsAreWrittenInUtf8()
    {
        QFETCH(QByteArray, comments);
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString src = dir.filePath(u"encoded.docx"_s);
        {
            Package package(leakFixture(u"word_places.docx"_s), u"test"_s);
            package.replacePart(u"word/comments.xml"_s, comments);
            package.save(src);
        }
        Mapping mapping = placesMapping();
        mapping.insert(u"Yamada"_s, u"≪仮X-011≫"_s);
        mapping.insert(u"Müller"_s, u"≪仮X-012≫"_s);
        const auto [masked, restored] = roundTrip(dir, src, mapping);

        const QByteArray copy = entryBytes(masked, u"word/comments.xml"_s);
        QVERIFY2(QUtf8StringView(copy).isValidUtf8(), copy.constData());
        const QByteArray declaration = copy.left(copy.indexOf("?>"));
        QVERIFY2(!declaration.contains("encoding") || declaration.contains("\"UTF-8\""), declaration.constData());
        const QString text = QString::fromUtf8(copy);
        QVERIFY2(!text.contains(value) && text.contains(u"≪仮X-01"_s), qPrintable(text));
        QVERIFY(entriesHolding(masked, value).isEmpty());
        QCOMPARE(textDifference(restored, src), QString());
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
        const auto [masked, restored] = roundTrip(dir, src, placesMapping());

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
        const MaskedCopy copy = maskCopy(source, dir.filePath(u"copy"_s + source.mid(source.lastIndexOf(u'.'))), mapping);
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
        QTest::newRow("workbook: a refresher in single quotes and a character reference")
                << u"pivot, written otherwise"_s << u"千賀 聡志"_s << QStringList{u"ピボットの更新者"_s};
        QTest::newRow("presentation: comment authors") << u"slides"_s << u"Antonio Vives"_s
                                                       << QStringList{u"コメントの作成者"_s};
        // A part the copy does not change stays as it came, here in UTF-16.
        QTest::newRow("presentation: comment authors in UTF-16") << u"slides, UTF-16"_s << u"Antonio Vives"_s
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
        } else if (kind.startsWith(u"pivot")) {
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
                                + QByteArray(kind == u"pivot" ? "refreshedBy=\"千賀 聡志\"" : "refreshedBy='&#x5343;賀 聡志'")
                                + " recordCount=\"0\"><cacheFields count=\"0\"/></pivotCacheDefinition>"));
            package.save(src);
        } else {
            src = dir.filePath(u"slides.pptx"_s);
            Package package(leakFixture(u"slide_places.pptx"_s), u"test"_s);
            const QString authors = u"<p:cmAuthorLst xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\">"
                                    "<p:cmAuthor id=\"0\" name=\"Antonio Vives\" initials=\"AV\" lastIdx=\"1\" clrIdx=\"0\"/>"
                                    "</p:cmAuthorLst>"_s;
            QByteArray bytes = authors.toUtf8();
            if (kind.endsWith(u"UTF-16"_s)) {
                const QString declared = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>"_s + authors;
                bytes = QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(declared.utf16()), declared.size() * 2);
            }
            package.replacePart(u"ppt/commentAuthors.xml"_s, bytes);
            package.save(src);
        }
        const QString suffix = src.mid(src.lastIndexOf(u'.'));
        const auto told = [&](const Mapping &mapping) {
            QStringList people;
            for (const FilePerson &p : maskCopy(src, dir.filePath(u"copy"_s + suffix), mapping).people) {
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
        const MaskedCopy copy = maskCopy(leakFixture(fixture), dir.filePath(u"masked_"_s + fixture),
                                          mappingOf({{u"山田太郎"_s, u"≪仮X-001≫"_s}}));
        for (const QString &value : expected)
            QVERIFY2(copy.unmasked.contains(value), qPrintable(copy.unmasked.join(u" | ")));
        for (const QString &value : copy.unmasked)
            QVERIFY2(!value.contains(u"仮"), qPrintable(value));
        // Listed from the texts the masking wrote, it is what reading the copy again finds.
        QCOMPARE(copy.unmasked, unshownValues(dir.filePath(u"masked_"_s + fixture)));
    }
};

QTEST_GUILESS_MAIN(TestCopyLeaks)
#include "test_copy_leaks.moc"
