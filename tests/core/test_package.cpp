/*
 * Takes Word and PowerPoint packages through opening, editing, saving and reopening, and checks
 * the outcome at three levels: the text the document classes report, the bytes of each part, and
 * the compressed bytes in the zip itself. The helpers at the top read raw zip structures on their
 * own, so a package is not judged only by the code that wrote it. Further tests cover size and
 * nesting limits, the joined deflate stream, and the wording and offsets of errors. Fixtures are
 * only read; results go to temporary folders or stay in memory.
 */
#include "common/workbook_package.h"
#include "documents/file_io.h"
#include "documents/ooxml/docx.h"
#include "documents/ooxml/package.h"
#include "documents/ooxml/pptx.h"
#include "documents/ooxml/xml_scanner.h"
#include "engine/error.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <map>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

// VERINDO_FIXTURES must expand to a string literal, because QStringLiteral accepts nothing else.
QString fixture(const QString &name)
{
    return QStringLiteral(VERINDO_FIXTURES) + u"/readers/"_s + name;
}

// An unreadable file ends the whole run. Returning empty bytes instead would let a comparison of
// two unreadable files succeed.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// The compressed data of every entry, from the local headers in file order.
std::map<QByteArray, QByteArray> storedEntries(const QByteArray &zip)
{
    // Zip numbers are little-endian, so the loop starts at the highest byte: the bytes 34 12
    // become 0x1234. The cast to quint8 keeps bytes above 0x7F from being sign-extended into the
    // higher bits.
    const auto number = [&](qsizetype at, int size) {
        quint32 value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = (value << 8) | quint8(zip[at + i]);
        return qsizetype(value);
    };
    std::map<QByteArray, QByteArray> entries;
    qsizetype at = 0;
    // The walk ends at the first signature that is not a local header, normally the start of the
    // zip directory. At the end of the data mid returns fewer than four bytes, which ends it too.
    while (zip.mid(at, 4) == "PK\x03\x04") {
        // Within a local header the compressed size is at offset 18, the name length at 26 and the
        // extra field's length at 28; the name starts at 30. The walk depends on that size being
        // filled in here, since it is what leads to the next entry.
        const qsizetype compressed = number(at + 18, 4);
        const qsizetype nameLength = number(at + 26, 2);
        const qsizetype data = at + 30 + nameLength + number(at + 28, 2);
        // If a name occurs twice, the later entry replaces the earlier one in the map, so
        // comparing map sizes would not reveal duplicates.
        entries[zip.mid(at + 30, nameLength)] = zip.mid(data, compressed);
        at = data + compressed;
    }
    return entries;
}

// The package with the uncompressed size of every entry, in its local header and in the zip directory,
// set to size.
[[maybe_unused]] QByteArray withEveryEntryClaiming(QByteArray zip, quint32 size)
{
    // Writes the four bytes lowest first. The array was passed by value, so the caller's bytes
    // stay as they are.
    const auto put = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char(size >> (8 * i));
    };
    // The uncompressed size sits at offset 22 of a local header but at 24 of a directory record,
    // which has one more two-byte version field before it. Searching on from at + 4 keeps the loop
    // from finding the same signature again.
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0; at = zip.indexOf("PK\x03\x04", at + 4))
        put(at + 22);
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4))
        put(at + 24);
    return zip;
}

// CRC-32 as zip entries carry it, bit by bit.
quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        // The term 0u - (crc & 1u) is all ones when the lowest bit is set and zero otherwise, so
        // the polynomial is applied without a branch. Empty input leaves the start value, whose
        // complement is 0.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Returns the message of a thrown Error, or a null string when the action succeeds. Other
// exceptions pass through, so a failure of another kind cannot be mistaken for a refusal.
QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Error &error) {
        return error.message();
    }
    return QString();
}

} // namespace

class TestPackage : public QObject
{
    Q_OBJECT

private slots:
    void findsTheMainPartThroughRelationshipsAndContentTypes()
    {
        Package package(fixture(u"rules.pptx"_s), u"プレゼンテーション"_s);
        QCOMPARE(package.mainPart(), u"ppt/presentation.xml"_s);
        QCOMPARE(package.contentType(u"ppt/presentation.xml"_s),
                 u"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"_s);
        // The lookup accepts a leading slash and a different case, and falls back to the type
        // given for the extension when the part has no entry of its own.
        QCOMPARE(package.contentType(u"/PPT/_rels/presentation.xml.rels"_s),
                 u"application/vnd.openxmlformats-package.relationships+xml"_s); // default by extension
        // Targets resolve against the source part's folder, whatever their case in the zip.
        QCOMPARE(package.relatedParts(u"ppt/presentation.xml"_s, u"slide"_s),
                 QStringList({u"ppt/slides/slide1.xml"_s, u"ppt/slides/slide2.xml"_s, u"ppt/slides/slide3.xml"_s}));
        QVERIFY(package.contains(u"PPT/Slides/Slide1.xml"_s));
        // A part without relationships gives an empty list, not an error.
        QVERIFY(package.relationships(u"ppt/slides/slide1.xml"_s).isEmpty());

        Package word(fixture(u"rules.docx"_s), u"Word 文書"_s);
        const auto relationships = word.relationships(u"word/document.xml"_s);
        const auto link = std::find_if(relationships.begin(), relationships.end(),
                                       [](const Relationship &r) { return r.external; });
        // QVERIFY leaves the test function when it fails, so the iterator is not dereferenced
        // below if no external link was found.
        QVERIFY(link != relationships.end());
        QCOMPARE(link->target, u"https://example.com/"_s);
        QVERIFY(word.relatedPart(u"word/document.xml"_s, link->id).isEmpty()); // external: no part
    }

    void unchangedSaveKeepsTheFileAsItWas()
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath(u"copy.docx"_s);
        Package package(fixture(u"rules.docx"_s), u"Word 文書"_s);
        package.xml(u"word/document.xml"_s); // parsed but not changed
        package.save(copy);
        // Parsing alone does not mark a part as changed. With nothing marked, the saved file must
        // equal the source byte for byte, zip headers included.
        QCOMPARE(fileBytes(copy), fileBytes(fixture(u"rules.docx"_s)));
    }

    void savedCopyChangesOnlyTheEditedPart()
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath(u"copy.docx"_s);
        {
            WordDocument document(fixture(u"rules.docx"_s));
            // The run is copied out of two temporary vectors, yet its edit reaches the saved file:
            // a run acts as a handle on the document's XML, not as a copy of its text.
            WordRun title = document.paragraphs().front().runs().front();
            title.setText(u"新しい\t表題\n二行目 "_s);
            document.save(copy);
        }
        Package original(fixture(u"rules.docx"_s), u"Word 文書"_s);
        Package saved(copy, u"Word 文書"_s);
        // Compares order as well as names, so a save must not move entries around.
        QCOMPARE(saved.entryNames(), original.entryNames());
        for (const QString &name : original.entryNames()) {
            if (name != u"word/document.xml")
                QVERIFY2(saved.readPart(name) == original.readPart(name), qPrintable(name));
        }
        // Untouched entries keep their compressed bytes; the edited one is new.
        const auto before = storedEntries(fileBytes(fixture(u"rules.docx"_s)));
        const auto after = storedEntries(fileBytes(copy));
        // Guards the loop below: if storedEntries found nothing, both maps would be empty and the
        // comparison would pass without checking anything.
        QVERIFY(before.size() > 5);
        QCOMPARE(after.size(), before.size());
        for (const auto &[name, data] : before) {
            if (name != "word/document.xml")
                QVERIFY2(after.at(name) == data, name.constData());
        }
        QVERIFY(after.at("word/document.xml") != before.at("word/document.xml"));

        WordDocument reread(copy);
        const std::vector<WordParagraph> paragraphs = reread.paragraphs();
        QCOMPARE(paragraphs[0].text(), u"新しい\t表題\n二行目 "_s);
        // White space standing alone or around text in untouched runs survives the rewrite.
        QCOMPARE(paragraphs[5].text(), u"  前後の空白  "_s);
        QCOMPARE(paragraphs[1].text(), u"詳細はサイトを参照"_s);
    }

    void packageStaysUsableAfterSaving()
    {
        // A saved package can be read and saved again; a replaced part it did not have is added.
        QTemporaryDir dir;
        Package package(fixture(u"rules.docx"_s), u"Word 文書"_s);
        XmlPart &document = package.xml(u"word/document.xml"_s);
        // Setting the flag is enough to have the part written anew, even though its content is the
        // same. The tests that edit XML directly must set it themselves.
        document.changed = true;
        package.save(dir.filePath(u"first.docx"_s));
        // The part was not read before the save, so this shows that the package can still fetch
        // entries afterwards; a freshly opened package supplies the expected bytes.
        QCOMPARE(package.readPart(u"word/styles.xml"_s),
                 Package(fixture(u"rules.docx"_s), u"Word 文書"_s).readPart(u"word/styles.xml"_s));
        package.replacePart(u"docProps/custom.xml"_s, "<x/>"_qba);
        package.save(dir.filePath(u"second.docx"_s));
        Package second(dir.filePath(u"second.docx"_s), u"Word 文書"_s);
        QCOMPARE(second.readPart(u"docProps/custom.xml"_s), "<x/>"_qba);
        // The open package goes on listing the entries it was opened with, without the added part,
        // while the reopened file lists one more.
        QCOMPARE(second.entryNames().size(), package.entryNames().size() + 1);
    }

    void releasedPartsAreSavedAsTheyWereLeft()
    {
        // Parts let go one after another, enough of them to be deflated in batches beside the caller: each changed
        // one is saved with its change, an unchanged one as it was, and a part released before another is replaced
        // keeps its own bytes.
        QTemporaryDir dir;
        const QString base = dir.filePath(u"base.docx"_s);
        constexpr int parts = 10;
        const auto partName = [](int i) { return u"custom/part%1.xml"_s.arg(i); };
        {
            Package package(fixture(u"rules.docx"_s), u"Word 文書"_s);
            for (int i = 0; i < parts; ++i) {
                QByteArray xml = "<r>";
                // Each part comes to roughly 200 KB. The products i * k make the attributes differ
                // from part to part, so the stored bytes of one cannot pass for those of another.
                for (int k = 0; k < 10000; ++k)
                    xml += "<v n=\"" + QByteArray::number(i * k) + "\">値" + QByteArray::number(k) + "</v>";
                package.replacePart(partName(i), xml + "</r>");
            }
            package.save(base);
        }
        const QString copy = dir.filePath(u"copy.docx"_s);
        {
            Package package(base, u"Word 文書"_s);
            for (int i = 0; i < parts; ++i) {
                XmlPart &part = package.xml(partName(i));
                // Part 3 is the control: it is parsed and released like the others but not marked,
                // and its compressed bytes are compared with the base file at the end.
                if (i != 3) {
                    // pugixml copies the text it is given, so the temporary byte array may go at
                    // the end of the statement. The reference to the part is not used again once
                    // the part is released.
                    part.doc.child("r").first_child().text().set(QByteArray("変更" + QByteArray::number(i)).constData());
                    part.changed = true;
                }
                package.releasePart(partName(i));
            }
            package.replacePart(u"docProps/custom.xml"_s, "<x/>"_qba);
            package.save(copy);
        }
        Package saved(copy, u"Word 文書"_s);
        for (int i = 0; i < parts; ++i) {
            const QString first = QString::fromUtf8(saved.xml(partName(i)).doc.child("r").first_child().child_value());
            QCOMPARE(first, i == 3 ? u"値0"_s : u"変更%1"_s.arg(i));
            // The last element was never edited; finding it shows that the changed part was
            // written out to its end.
            QCOMPARE(saved.xml(partName(i)).doc.child("r").last_child().child_value(), "値9999");
        }
        QCOMPARE(storedEntries(fileBytes(copy)).at("custom/part3.xml"), storedEntries(fileBytes(base)).at("custom/part3.xml"));
        QCOMPARE(saved.readPart(u"docProps/custom.xml"_s), "<x/>"_qba);
    }

    void wordRunTextRoundTripsThroughTabsAndBreaks()
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath(u"copy.docx"_s);
        {
            WordDocument document(fixture(u"rules.docx"_s));
            // The run of tabs, breaks, a hyphen and symbols: set it to what it reads.
            WordRun run = document.paragraphs()[2].runs().front();
            QCOMPARE(run.text(), u"A\tB\nCDE\nF-G\tH"_s);
            run.setText(u"\u0001A\rB"_s); // a control XML cannot hold is dropped; CR is a break
            // Hyperlink runs are the paragraph's runs too, in text order.
            std::vector<WordRun> runs = document.paragraphs()[1].runs();
            QCOMPARE(runs.size(), size_t(3));
            // runs() includes the run inside the hyperlink, directRuns() leaves it out: three
            // against two. The hyperlink's run is therefore runs[1], the one replaced next.
            QCOMPARE(document.paragraphs()[1].directRuns().size(), size_t(2));
            runs[1].setText(u"≪仮X-001≫"_s);
            document.save(copy);
        }
        WordDocument reread(copy);
        QCOMPARE(reread.paragraphs()[2].text(), u"A\nB"_s);
        QCOMPARE(reread.paragraphs()[1].text(), u"詳細は≪仮X-001≫を参照"_s);
    }

    // A text piece is edited in place as bytes when it is clean; the result must be what editing the decoded text
    // gives, wherever the edit falls: in a long ASCII stretch, after multibyte and four-byte characters, at either
    // end, and in a piece that is not clean (an ill-formed byte, a control XML cannot hold) or has edge blanks.
    void replaceElementTextEqualsEditingTheText_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        // The positions count UTF-16 units of the decoded text, not bytes, and the range excludes
        // its end: 6 to 12 covers the six characters 234567.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("text");
        // This text has 47 UTF-16 units but 71 UTF-8 bytes. The name fills units 21 to 25, the
        // four-byte character 27 and 28, 連絡先 30 to 32, and the closing blank is unit 46, which is
        // why 47 means the end.
        const QByteArray mixed = QStringLiteral("請求書 0123456789abcdef 山田太郎様 \U0001F600 連絡先 03-1234-5678 ").toUtf8();
        QTest::newRow("inside an ASCII stretch") << mixed << 6 << 12 << u"≪仮T-001≫"_s;
        QTest::newRow("after wide and before four-byte") << mixed << 21 << 26 << u"≪仮X-001≫"_s;
        QTest::newRow("after a four-byte character") << mixed << 30 << 33 << u"≪仮X-002≫"_s;
        QTest::newRow("up to the end") << mixed << 34 << 47 << u"x"_s;
        QTest::newRow("from the start") << mixed << 0 << 3 << u" 見積書"_s;
        QTest::newRow("a surrogate pair replaced") << mixed << 27 << 29 << u"☺"_s;
        // The literal is split because a hex escape takes every hex digit that follows; in one
        // piece, \xff would swallow the letters d, e and f.
        QTest::newRow("ill-formed byte") << QByteArray("abc\xff" "defghijklmnop") << 5 << 8 << u"Z"_s;
        QTest::newRow("control character") << QByteArray("abcdefghij\x01klmnop") << 11 << 13 << u"Z"_s;
        QTest::newRow("new text brings a blank to the end") << QByteArray("abcdefghijklmnop") << 12 << 16 << u"\u3000"_s;
    }

    void replaceElementTextEqualsEditingTheText()
    {
        QFETCH(QByteArray, utf8);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, text);
        pugi::xml_document doc;
        pugi::xml_node element = doc.append_child("w:t");
        element.text().set(utf8.constData());
        const QString before = xmlNodeText(element.child_value());
        const bool clean = cleanTextSize(element.child_value()) >= 0;
        // Clean means that decoding and encoding again gives the same bytes. The ill-formed byte
        // and the control character break this, and cleanTextSize must then answer with a negative
        // number.
        QCOMPARE(clean, before.toUtf8() == utf8);
        if (clean) {
            // The size is that of the decoded text in UTF-16 units: 47 for the mixed sample, not
            // its 71 bytes.
            QCOMPARE(cleanTextSize(element.child_value()), before.size());
            QCOMPARE(decodeCleanUtf8(element.child_value()), before);
        }
        replaceElementText(element, from, to, text, clean);
        // QString::replace changes its object, so it works on a copy, and it takes a length rather
        // than an end position, hence to - from.
        const QString expected = QString(before).replace(from, to - from, text);
        QCOMPARE(xmlNodeText(element.child_value()), expected);
        // The attribute must appear exactly when the new text begins or ends with white space, the
        // wide space U+3000 included. No row produces empty text, so front and back are valid
        // here.
        QCOMPARE(bool(element.attribute("xml:space")), expected.front().isSpace() || expected.back().isSpace());
    }

    // Parts are deflated in pieces of 256 KB that join into one stream; every size around the piece boundaries,
    // written whole or in odd slices, must inflate to the same bytes with the CRC of the whole.
    void deflatedPiecesJoinIntoOneStream_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("slice");
        constexpr int piece = 1 << 18;
        // With size 0 the writer receives no data at all, and finish must still yield a stream
        // that inflates to nothing.
        QTest::newRow("empty") << 0 << 1;
        QTest::newRow("small") << 1000 << 1000;
        QTest::newRow("one piece exactly") << piece << piece;
        QTest::newRow("one byte more") << piece + 1 << 4096;
        // 798777 bytes in slices of 77777 make ten full appends and a last one of 21007, so
        // appends and the 262144-byte pieces end at different places.
        QTest::newRow("several pieces in odd slices") << 3 * piece + 12345 << 77777;
        // One single append has to be split into 31 pieces, the last holding one byte.
        QTest::newRow("more pieces than run at once") << 30 * piece + 1 << 30 * piece + 1;
    }

    void deflatedPiecesJoinIntoOneStream()
    {
        QFETCH(int, size);
        QFETCH(int, slice);
        QByteArray bytes(size, Qt::Uninitialized);
        quint32 state = 12345;
        // Text and noise alternate every 5000 bytes. The sample text has 36 UTF-8 bytes, so i % 37
        // also reaches the literal's closing zero and stays in range.
        for (int i = 0; i < size; ++i) {
            // Unsigned arithmetic wraps by definition and the start value is fixed, so each run
            // gets the same noise. The top byte is used because the low bits of such a generator
            // repeat after short periods.
            state = state * 1103515245u + 12345u;
            // Half text that repeats, half noise, so that pieces both match earlier bytes and stay literal.
            bytes[i] = (i / 5000) % 2 ? char(state >> 24) : "請求書 山田太郎 03-1234-5678 "[i % 37];
        }
        DeflatingWriter writer(2);
        // The last slice is cut to what is left; without the min, the view would reach past the
        // end of the array.
        for (int at = 0; at < size; at += slice)
            writer.append(std::string_view(bytes.constData() + at, size_t(std::min(slice, size - at))));
        const std::optional<DeflatedData> deflated = writer.finish();
        QVERIFY(deflated);
        QCOMPARE(deflated->size, qint64(size));
        // The checksum covers the uncompressed bytes as a whole, so checksums of single pieces
        // have to be combined correctly, not merely each be right.
        QCOMPARE(deflated->crc, crc32Of(bytes));
        const std::optional<QByteArray> inflated = inflateDeflated(*deflated);
        QVERIFY(inflated);
        QVERIFY(*inflated == bytes);
    }

    void wordRowsRepeatSpannedAndMergedCells()
    {
        WordDocument document(fixture(u"rules.docx"_s));
        const std::vector<WordTable> tables = document.tables();
        QCOMPARE(tables.size(), size_t(2)); // the nested table is not a body table
        QCOMPARE(tables[0].gridColumnCount(), 3);
        QCOMPARE(tables[0].rowCount(), 3);
        const std::vector<WordRow> rows = tables[0].rows();
        // Comparing cells asks whether both are the same cell of the document, not whether their
        // texts match. An edit made through one grid position therefore shows at the other.
        QVERIFY(rows[0].cells[1] == rows[0].cells[2]); // one cell spanning two grid columns
        QVERIFY(rows[2].cells[0] == rows[1].cells[0]); // the continuation is the merge's first cell
        QCOMPARE(rows[1].cells[2].paragraphs().size(), size_t(2));
        QCOMPARE(tables[1].rows()[0].cells.size(), size_t(2)); // a row starting a column late
    }

    void presentationShapesTablesAndRuns()
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath(u"copy.pptx"_s);
        {
            Presentation presentation(fixture(u"rules.pptx"_s));
            QCOMPARE(presentation.slides().size(), size_t(3));
            const std::vector<SlideShape> shapes = presentation.slides()[0].shapes();
            QCOMPARE(shapes.size(), size_t(6));
            QCOMPARE(shapes[2].kind(), SlideShape::Kind::GraphicFrame);
            QCOMPARE(shapes[3].kind(), SlideShape::Kind::Group);
            QCOMPARE(shapes[4].kind(), SlideShape::Kind::Connector);
            QVERIFY(!shapes[3].textFrame());
            const std::optional<SlideTable> table = shapes[2].table();
            // The optional must hold a table before it is dereferenced below; QVERIFY leaves the
            // test if it does not.
            QVERIFY(table);
            QCOMPARE(table->rowCount(), 1);
            QCOMPARE(table->columnCount(), 1);
            QCOMPARE(table->cell(0, 0)->text(), u"表の中"_s);
            QVERIFY(!table->cell(0, 1)); // no such cell
            QVERIFY(!table->cell(1, 0));

            const std::vector<TextParagraph> paragraphs = shapes[1].textFrame()->paragraphs();
            QCOMPARE(paragraphs[0].text(), u"AB"_s);
            QCOMPARE(paragraphs[0].shownText(), u"A\vB"_s); // a break reads as a vertical tab on screen
            QCOMPARE(paragraphs[5].shownText(), u"7頁"_s);  // with the field's shown text
            // Five line feeds join six paragraphs, indexes 0 to 5; the break inside the first
            // paragraph adds none.
            QCOMPARE(shapes[1].textFrame()->text().count(u'\n'), 5);

            std::vector<TextRun> runs = paragraphs[0].runs();
            runs[0].setText(u"≪仮X-001≫"_s);
            // Emptying a run removes its text only: the break between the two runs stays, which is
            // why the text read back below ends in a vertical tab.
            runs[1].setText(QString());
            table->cell(0, 0)->textFrame()->paragraphs()[0].runs()[0].setText(u"表は変わる"_s);
            presentation.save(copy);
        }
        Presentation reread(copy);
        const std::vector<SlideShape> shapes = reread.slides()[0].shapes();
        QCOMPARE(shapes[1].textFrame()->paragraphs()[0].shownText(), u"≪仮X-001≫\v"_s);
        QCOMPARE(shapes[2].table()->cell(0, 0)->text(), u"表は変わる"_s);
        Package original(fixture(u"rules.pptx"_s), u"プレゼンテーション"_s);
        Package saved(copy, u"プレゼンテーション"_s);
        // The edit went to slides()[0], yet slide1.xml is unchanged: slides come in the
        // presentation's order, which need not follow the numbers in the part names.
        QCOMPARE(saved.readPart(u"ppt/slides/slide1.xml"_s), original.readPart(u"ppt/slides/slide1.xml"_s));
    }

    // Elements nested exactly as deep as the limit allows are read; one level more is refused.
    void theDepthLimitIsExact_data()
    {
        QTest::addColumn<int>("nested");
        QTest::addColumn<bool>("refused");
        // The root counts as level 0. With a limit of 5, six nested elements reach levels 0 to 5
        // and pass, while a seventh would be at level 6. Six elements around a comment put the
        // comment at level 6, which is refused as well.
        QTest::newRow("the root and five levels under it") << 6 << false;
        QTest::newRow("one level more") << 7 << true;
        QTest::newRow("a comment one level more") << -6 << true;
    }
    void theDepthLimitIsExact()
    {
        QFETCH(int, nested);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"deep.docx"_s);
        // A negative count: that many elements with a comment inside the deepest, a node like any other.
        const int elements = std::abs(nested);
        const QByteArray xml = QByteArray("<a>").repeated(elements) + (nested < 0 ? "<!--x-->" : "")
                               + QByteArray("</a>").repeated(elements);
        QVERIFY(workbook_builder::writeZip(path, {{"[Content_Types].xml", "<Types/>"}, {"part.xml", xml}}));
        PackageLimits limits;
        limits.maxXmlDepth = 5;
        const QString message = errorOf([&] { Package(path, u"Word 文書"_s, limits).xml(u"part.xml"_s); });
        // Checks both directions at once: the phrase must be there when refusal is expected and
        // absent when it is not.
        QCOMPARE(message.contains(u"入れ子が深すぎます（上限 5 段）"_s), refused);
        // A different failure would lack the phrase too, so an accepted depth must give no message
        // at all.
        if (!refused)
            QVERIFY2(message.isEmpty(), qPrintable(message));
    }

    void limitsRefuseOversizedPackages_data()
    {
        QTest::addColumn<qint64>("maxPartSize");
        QTest::addColumn<qint64>("maxTotalInflated");
        QTest::addColumn<qint64>("maxEntries");
        QTest::addColumn<int>("maxXmlDepth");
        QTest::addColumn<qint64>("maxXmlElements");
        QTest::addColumn<QString>("reason");
        // Each row takes the default limits and lowers just one, so the reason in the message can
        // be traced to that limit.
        const PackageLimits generous;
        QTest::newRow("entries") << generous.maxPartSize << generous.maxTotalInflated << qint64(3)
                                 << generous.maxXmlDepth << generous.maxXmlElements << u"項目数が上限（3 個）"_s;
        QTest::newRow("one part") << qint64(1000) << generous.maxTotalInflated << generous.maxEntries
                                  << generous.maxXmlDepth << generous.maxXmlElements
                                  << u"部品 word/document.xml の展開後のサイズ"_s;
        QTest::newRow("all parts") << generous.maxPartSize << qint64(40000) << generous.maxEntries
                                   << generous.maxXmlDepth << generous.maxXmlElements << u"合計サイズが上限"_s;
        QTest::newRow("nesting") << generous.maxPartSize << generous.maxTotalInflated << generous.maxEntries << 5
                                 << generous.maxXmlElements << u"入れ子が深すぎます（上限 5 段）"_s;
        QTest::newRow("elements") << generous.maxPartSize << generous.maxTotalInflated << generous.maxEntries
                                  << generous.maxXmlDepth << qint64(50)
                                  << u"文書が大きすぎます。XML の要素が上限（50 個）"_s;
    }
    void limitsRefuseOversizedPackages()
    {
        QFETCH(qint64, maxPartSize);
        QFETCH(qint64, maxTotalInflated);
        QFETCH(qint64, maxEntries);
        QFETCH(int, maxXmlDepth);
        QFETCH(qint64, maxXmlElements);
        QFETCH(QString, reason);
        const QString path = fixture(u"rules.docx"_s);
        const QString message = errorOf([&] {
            // The limits are given by position, and four of the five are qint64, so swapping two
            // of those would still compile and test the wrong limit. Keep the order in step with
            // PackageLimits.
            Package package(path, u"Word 文書"_s,
                            {maxPartSize, maxTotalInflated, maxEntries, maxXmlDepth, maxXmlElements});
            package.xml(u"word/document.xml"_s);
            // Every entry is read so that the sum over all parts can reach its limit, which no
            // single part need exceed.
            for (const QString &name : package.entryNames())
                package.readPart(name);
        });
        QVERIFY2(message.contains(reason), qPrintable(message));
        QVERIFY2(message.contains(displayPath(path)), qPrintable(message));
    }

    // A package embedded in another is held in memory and shares its limits: what the outer package spent counts
    // against the embedded one, so that nesting multiplies no cost.
    void limitsHoldForEmbeddedPackagesTogether_data()
    {
        // The number selects one limit in the conditional expressions of the test: 0 for entries,
        // 1 for inflated bytes, 2 for XML nodes.
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("reason");
        QTest::newRow("entries") << 0 << u"項目数が上限"_s;
        QTest::newRow("inflated bytes") << 1 << u"合計サイズが上限"_s;
        QTest::newRow("XML nodes") << 2 << u"XML の要素が上限"_s;
    }
    void limitsHoldForEmbeddedPackagesTogether()
    {
        QFETCH(int, limit);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString inner = fixture(u"rules.docx"_s);
        const QString outer = dir.filePath(u"outer.docx"_s);
        const QString entry = u"word/embeddings/inner.docx"_s;
        {
            Package package(inner, u"Word 文書"_s);
            package.replacePart(entry, fileBytes(inner));
            package.save(outer);
        }
        // Parsing the document spends the budget for XML nodes, reading each entry spends the one
        // for inflated bytes.
        const auto readAll = [](Package &package) {
            package.xml(u"word/document.xml"_s);
            for (const QString &name : package.entryNames())
                package.readPart(name);
        };
        // Limits that the embedded package alone just keeps (and the outer one too, which has one entry more).
        PackageLimits limits;
        {
            Package alone(inner, u"Word 文書"_s);
            readAll(alone);
            // The conditional picks the field to assign to, the one on the right the matching
            // amount spent. Entries get one more because the outer package holds one extra;
            // without that, the outer one would be refused before the embedded one was opened.
            const PackageBudget &spent = *alone.budget();
            (limit == 0 ? limits.maxEntries : limit == 1 ? limits.maxTotalInflated : limits.maxXmlElements) =
                    limit == 0 ? spent.entries + 1 : limit == 1 ? spent.inflated : spent.xmlNodes;
        }
        {
            // Proves that the chosen limit lets the package through on its own. A refusal further
            // down must then come from counting both packages together.
            Package alone(inner, u"Word 文書"_s, limits);
            readAll(alone);
        }
        const QString message = errorOf([&] {
            Package package(outer, u"Word 文書"_s, limits);
            package.xml(u"word/document.xml"_s);
            const MemoryPackage held(package, entry, package.readPart(entry));
            // No limits are passed here: the embedded package gets them, and what is already
            // spent, through held, which was built from the outer package. Declared earlier, held
            // also outlives the package that reads from it.
            Package embedded(held.path(), u"Word 文書"_s);
            readAll(embedded);
        });
        QVERIFY2(message.contains(reason), qPrintable(message));

        // Saved by its name, the embedded package stays in memory.
        Package package(outer, u"Word 文書"_s);
        const MemoryPackage held(package, entry, package.readPart(entry));
        Package embedded(held.path(), u"Word 文書"_s);
        embedded.save(held.savePath());
        QCOMPARE(held.saved(), fileBytes(inner));
        // The save path is only a name for the package in memory, so no file may appear under it
        // on disk.
        QVERIFY(!QFile::exists(held.savePath()));
    }

    // Every entry of a small package claims 500 MiB. Reading and parsing them costs what they really
    // hold: reserving what they claim would take gigabytes of address space (which Windows commits), here
    // more than the limit the test sets.
    void claimedSizesAreNotReservedUpFront()
    {
#ifdef Q_OS_LINUX
        QTemporaryDir dir;
        const QString path = dir.filePath(u"claims.docx"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 500u << 20 is 524288000 and fits the 32-bit size field. Eight such entries claim about
        // 3.9 GiB, well beyond the 1 GiB of room left below.
        file.write(withEveryEntryClaiming(fileBytes(fixture(u"rules.docx"_s)), 500u << 20));
        file.close();

        rlimit previous;
        QCOMPARE(getrlimit(RLIMIT_AS, &previous), 0);
        QFile statm(u"/proc/self/statm"_s);
        QVERIFY(statm.open(QIODevice::ReadOnly));
        // The first number in statm is the process's total virtual size in pages, so it is
        // multiplied by the page size to get bytes.
        const qint64 used = statm.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
        rlimit limited = previous;
        // Only the soft limit is lowered. The hard limit stays, since an ordinary process could
        // not raise it again to restore the old state.
        limited.rlim_cur = rlim_t(used + (qint64(1) << 30));
        QCOMPARE(setrlimit(RLIMIT_AS, &limited), 0);
        // The guard also runs when a check below leaves the function early; otherwise the
        // remaining tests would go on under the lowered limit.
        const auto restore = qScopeGuard([&] { setrlimit(RLIMIT_AS, &previous); });

        Package package(path, u"Word 文書"_s);
        // A failed allocation throws std::bad_alloc, which is not an Error, so errorOf lets it
        // through and the test fails rather than taking it for a damaged part.
        for (const QString &name : package.entryNames()) {
            // The sizes disagree with the data: a part may be refused as damaged, never by running out.
            const QString message = errorOf([&] {
                if (name.endsWith(u".xml") || name.endsWith(u".rels"))
                    package.xml(name);
                else
                    package.readPart(name);
            });
            QVERIFY2(message.isEmpty() || message.contains(displayPath(path)), qPrintable(message));
        }
        QVERIFY(package.entryNames().size() >= 8);
#else
        QSKIP("The address space is limited through Linux's setrlimit");
#endif
    }

    void saveFailureNamesTheTargetAndKeepsItsFile()
    {
        QTemporaryDir dir;
        Package package(fixture(u"rules.docx"_s), u"Word 文書"_s);
        package.xml(u"word/document.xml"_s).changed = true;
        // plain.txt is an ordinary file, so a target beneath it cannot be created. The error must
        // name that target, and the file in the way must keep its four bytes.
        const QString intoFile = dir.filePath(u"plain.txt/copy.docx"_s);
        QFile plain(dir.filePath(u"plain.txt"_s));
        QVERIFY(plain.open(QIODevice::WriteOnly) && plain.write("keep") == 4);
        plain.close();
        const QString message = errorOf([&] { package.save(intoFile); });
        QVERIFY2(message.contains(displayPath(intoFile)), qPrintable(message));
        QCOMPARE(fileBytes(dir.filePath(u"plain.txt"_s)), "keep"_qba);
        // The second failure is of another kind: the target itself is an existing folder.
        const QString folder = errorOf([&] { package.save(dir.path()); });
        QVERIFY2(folder.contains(u"フォルダ"_s), qPrintable(folder));
    }

    // The scanner's faults say what was wrong and where, and a package's message says it in Japanese.
    void scannerSaysWhatWasWrong_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("status");
        // Offsets count bytes from 0 and mark where the fault shows: 6 is the start of the wrong
        // end tag in the first row, 5 the unquoted value in the second, and for cut-off input the
        // offset is its length.
        QTest::addColumn<int>("offset");
        QTest::newRow("end tag of another element") << QByteArray("<a><b></a>") << int(XmlStatus::MismatchedEndTag) << 6;
        QTest::newRow("attribute without quotes") << QByteArray("<a x=1/>") << int(XmlStatus::BadAttribute) << 5;
        QTest::newRow("attributes not apart") << QByteArray("<a x='1'y='2'/>") << int(XmlStatus::BadAttribute) << 8;
        // The scanner is built with a limit of 3, and here the root counts: three open elements
        // fit, and the fourth, starting at offset 9, is refused. The package limit tested above
        // does not count the root.
        QTest::newRow("too deep") << QByteArray("<a><a><a><a></a></a></a></a>") << int(XmlStatus::TooDeep) << 9;
        QTest::newRow("document type") << QByteArray("<!DOCTYPE a><a/>") << int(XmlStatus::DoctypeRefused) << 0;
        QTest::newRow("cut inside a tag") << QByteArray("<a><b x='1'") << int(XmlStatus::Truncated) << 11;
        QTest::newRow("elements left open") << QByteArray("<a><b>text") << int(XmlStatus::Truncated) << 10;
        QTest::newRow("second root") << QByteArray("<a/><b/>") << int(XmlStatus::SecondRoot) << 4;
        QTest::newRow("no element") << QByteArray("<?xml version='1.0'?>") << int(XmlStatus::NoRoot) << 21;
        QTest::newRow("tag without a name") << QByteArray("<a>< b/></a>") << int(XmlStatus::BadTag) << 4;
    }

    void scannerSaysWhatWasWrong()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, status);
        QFETCH(int, offset);
        // The scanner gets a view into the bytes of xml, which must stay alive and unchanged while
        // it runs.
        XmlScanner scanner(std::string_view(xml.constData(), size_t(xml.size())), false, 3);
        try {
            while (scanner.next() != XmlScanner::Token::End) {
            }
            // Reaching the end token means that the scanner accepted faulty input, so this counts
            // as a failure.
            QFAIL("no fault found");
        } catch (const XmlSyntaxError &error) {
            QCOMPARE(int(error.status), status);
            QCOMPARE(qint64(error.offset), qint64(offset));
        }
    }

    void damagedPartNamesTheFault()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"damaged.docx"_s);
        Package original(fixture(u"rules.docx"_s), u"Word 文書"_s);
        original.replacePart(u"word/document.xml"_s, QByteArray("<w:document><w:body></w:document>"));
        // The replaced bytes are saved without being parsed, so the fault only comes to light when
        // the part is read as XML from the reopened file.
        original.save(path);
        Package package(path, u"Word 文書"_s);
        const QString message = errorOf([&] { package.xml(u"word/document.xml"_s); });
        QVERIFY2(message.contains(u"XML が壊れています（位置 "_s) && message.contains(u"終了タグが開始タグと対応していません"_s),
                 qPrintable(message));
    }

    void missingPartIsAnError()
    {
        Package package(fixture(u"rules.docx"_s), u"Word 文書"_s);
        // Two ways to ask for a part: xmlIfPresent reports a missing one through its result,
        // readPart throws an Error that names it.
        QVERIFY(!package.xmlIfPresent(u"word/none.xml"_s));
        QVERIFY(errorOf([&] { package.readPart(u"word/none.xml"_s); }).contains(u"word/none.xml"_s));
    }
};

QTEST_APPLESS_MAIN(TestPackage)
#include "test_package.moc"
