// Inputs on which fuzzing once caught the program breaking a promise, kept so that each fault stays
// mended. The documents of tests/fixtures/fuzz are the fuzzers' own inputs.

#include "documents/file_decryptor.h"
#include "documents/file_masker.h"
#include "documents/ooxml/package.h"
#include "documents/readers.h"
#include "engine/error.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

QString fixture(const QString &relative) { return QStringLiteral(VERINDO_FIXTURES "/") + relative; }

// A slide whose runs say "山田" and "見える", the second hiding "隠れた" behind an element inside its a:t.
const QByteArray SLIDE_WITH_HIDDEN_TEXT
    = R"(<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
      R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree><p:sp><p:txBody>)"
      R"(<a:bodyPr/><a:p><a:r><a:t>山田</a:t></a:r><a:r><a:t>見える<x/>隠れた</a:t></a:r></a:p>)"
      R"(</p:txBody></p:sp></p:spTree></p:cSld></p:sld>)";

// Package relationships in which the thumbnail's has the main document's id (and even its target).
const QByteArray THUMBNAIL_SHARING_AN_ID
    = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
      "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/package/"
      "2006/relationships/metadata/thumbnail\" Target=\"word/document.xml\"/></Relationships>";

// A Word document's main part holding one paragraph of the given runs.
QByteArray wordBodyOf(const QByteArray &runs)
{
    return R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p>)" + runs
        + "</w:p></w:body></w:document>";
}

// A slide holding one paragraph of the given runs.
QByteArray slideOf(const QByteArray &runs)
{
    return R"(<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
           R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree><p:sp>)"
           R"(<p:txBody><a:bodyPr/><a:p>)"
        + runs + "</a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

} // namespace

class TestFuzzRegressions : public QObject
{
    Q_OBJECT

private slots:
    // Masking and then restoring a document gives back the text it was read with. A damaged piece of
    // text that hides more text behind an element once let that hidden text surface, out of place,
    // in the rewritten copies.
    void maskedAndRestoredTextIsTheOriginal_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("values"); // masked in this order
        QTest::newRow("text hidden in a Word piece") << fixture(u"fuzz/text_hidden_behind_an_element.docx"_s) << QString()
                                                     << QByteArray() << QStringList { u"条（再委"_s };
        // A character XML cannot carry, dropped when its piece is first rewritten, once shifted every
        // later replacement in the piece by one.
        QTest::newRow("control character before matches")
            << fixture(u"fuzz/control_character_before_matches.docx"_s) << QString() << QByteArray()
            << QStringList { QString(6, QChar(0xFFFD)) };
        QTest::newRow("control character before matches in a Word run")
            << fixture(u"copies/word.docx"_s) << u"word/document.xml"_s
            << wordBodyOf("<w:r><w:t>前&#x3;山田山田後</w:t></w:r>") << QStringList { u"山田"_s };
        QTest::newRow("control character before matches in a slide run")
            << fixture(u"copies/slides.pptx"_s) << u"ppt/slides/slide2.xml"_s
            << slideOf("<a:r><a:t>前&#x3;山田山田後</a:t></a:r>") << QStringList { u"山田"_s };
        // Stray bytes at the end of one piece and the start of the next once read as one character in
        // the text but as two in the pieces, so replacements landed beside their matches.
        QTest::newRow("character split across Word pieces")
            << fixture(u"copies/word.docx"_s) << u"word/document.xml"_s
            << wordBodyOf("<w:r><w:t>山\xE7\x94</w:t><w:t>\xB0田</w:t></w:r>") << QStringList { u"田"_s };
        // QString::fromUtf8() drops a U+FEFF that begins a piece, so a piece made to begin with one
        // once counted a character less than it held.
        QTest::newRow("byte-order mark inside text")
            << fixture(u"fuzz/byte_order_mark_inside_text.docx"_s) << QString() << QByteArray()
            << QStringList { QString(QChar(0xFFFD)), QString(2, QChar(0xFFFD)) };
        QTest::newRow("byte-order mark after a match in a Word run")
            << fixture(u"copies/word.docx"_s) << u"word/document.xml"_s
            << wordBodyOf("<w:r><w:t>株\xEF\xBB\xBF山田</w:t></w:r>") << QStringList { u"株"_s, u"田"_s };
        QTest::newRow("byte-order mark after a match in a slide run")
            << fixture(u"copies/slides.pptx"_s) << u"ppt/slides/slide2.xml"_s
            << slideOf("<a:r><a:t>株</a:t></a:r><a:r><a:t>\xEF\xBB\xBF山田</a:t></a:r>")
            << QStringList { u"株"_s, u"田"_s };
        // A sheet name that already held a character Excel refuses once lost it when a value in it was
        // masked, as the renamed sheet was made valid as a whole, so restoring could not give it back.
        QTest::newRow("sheet name holding a character Excel refuses")
            << fixture(u"copies/book.xlsx"_s) << u"xl/workbook.xml"_s
            << QByteArray(R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                          R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
                          R"(<sheet name="190:" sheetId="1" r:id="rId1"/><sheet name="控え" sheetId="2" r:id="rId2"/>)"
                          R"(</sheets></workbook>)")
            << QStringList { u"190"_s, u"山田太郎"_s };
        // A thumbnail's relationship that shared its id with the main document's once took the main document's
        // relationship with it when masking left the thumbnail out, so the copy could not be opened.
        QTest::newRow("thumbnail sharing an id with the main part")
            << fixture(u"copies/word.docx"_s) << u"_rels/.rels"_s
            << THUMBNAIL_SHARING_AN_ID << QStringList { u"山田太郎"_s };
        QTest::newRow("text hidden in a slide piece")
            << fixture(u"copies/slides.pptx"_s) << u"ppt/slides/slide2.xml"_s << SLIDE_WITH_HIDDEN_TEXT
            << QStringList { u"田見える"_s };
    }
    void maskedAndRestoredTextIsTheOriginal()
    {
        QFETCH(QString, source);
        QFETCH(QString, part);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, values);
        QTemporaryDir dir;
        const QString suffix = source.mid(source.lastIndexOf(u'.'));
        const QString src = dir.filePath(u"source"_s + suffix);
        QVERIFY(QFile::copy(source, src));
        if (!part.isEmpty()) {
            Package package(source, u"test"_s);
            package.replacePart(part, bytes);
            QVERIFY(QFile::remove(src));
            package.save(src);
        }
        Mapping mapping;
        for (const QString &value : values)
            mapping.insert(value, u"≪仮X-%1≫"_s.arg(mapping.size() + 1, 3, 10, QChar(u'0')));

        const QString text = read_file(src);
        QVERIFY(mask_file(src, dir.filePath(u"masked"_s + suffix), mapping) > 0);
        QVERIFY(!read_file(dir.filePath(u"masked"_s + suffix)).contains(values.first()));
        decrypt_file(dir.filePath(u"masked"_s + suffix), dir.filePath(u"restored"_s + suffix), mapping);
        QCOMPARE(read_file(dir.filePath(u"restored"_s + suffix)), text);
    }
};

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "test_fuzz_regressions.moc"
