/*
 * Checks the text that read_file extracts from plain text, Word, PowerPoint and PDF files, and the
 * error it throws for input it cannot read. Inputs are fixtures under the readers folder, copies
 * of them renamed in a temporary folder, or bytes written on the spot, because the suffix of the
 * path decides which reader runs. Expected texts are compared whole, so separators, blank lines
 * and line ends are part of what is fixed here. One test also edits a presentation package and
 * runs mask_file on it, comparing the result with that of the unedited file.
 */
#include "documents/file_io.h"
#include "documents/file_masker.h"
#include "documents/ooxml/package.h"
#include "documents/readers.h"
#include "engine/error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(VERINDO_FIXTURES) + u"/readers/"_s + name;
}

// Aborts the whole run when the file cannot be opened or is written short, since QVERIFY returns
// without a value and so cannot be used in a function that returns one. The QFile is closed and
// flushed when it goes out of scope, so the bytes are on disk before a reader opens the returned
// path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QString copyFixture(const QTemporaryDir &dir, const QString &fixtureName, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile::copy(fixture(fixtureName), path);
    return path;
}

// Called while data rows are being built, so a fixture that cannot be opened stops the run here
// instead of passing empty bytes on to rows that cut or rename them.
QByteArray fixtureBytes(const QString &name)
{
    QFile file(fixture(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

} // namespace

// Qt Test runs each private slot as a test and first calls the slot of the same name ending in
// _data, if there is one; the test then runs once per row, and QFETCH picks up the columns by
// name.
class TestReaders : public QObject
{
    Q_OBJECT

private slots:
    // The suffix comes back in lower case with its dot, and only a dot inside the last path
    // component counts. Backslash must separate folders as well as slash: otherwise
    // C:\work.2024\memo would give ".2024\memo" and not an empty suffix. A dot that starts or ends
    // the file name gives no suffix.
    void suffixIsTakenFromTheFileName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("upper case") << u"C:\\work\\REPORT.DOCX"_s << u".docx"_s;
        QTest::newRow("last dot counts") << u"/a/minutes.final.pptx"_s << u".pptx"_s;
        QTest::newRow("no dot") << u"/a/README"_s << QString();
        QTest::newRow("whole name is the suffix") << u"/a/.docx"_s << QString();
        QTest::newRow("dot at the end") << u"/a/name."_s << QString();
        QTest::newRow("dot only in a folder") << u"C:\\work.2024\\memo"_s << QString();
        QTest::newRow("dot only in a posix folder") << u"/work.2024/memo"_s << QString();
    }
    void suffixIsTakenFromTheFileName()
    {
        QFETCH(QString, path);
        QFETCH(QString, suffix);
        QCOMPARE(pathSuffix(path), suffix);
    }

    void suffixChoosesTheReader()
    {
        QTemporaryDir dir;
        // A suffix in capitals goes to its reader.
        QVERIFY(read_file(copyFixture(dir, u"rules.pptx"_s, u"SLIDES.PPTX"_s)).startsWith(u"=== スライド 1 ===\n"_s));
        // Unknown suffixes, no suffix and a bare ".docx" name are read as text.
        for (const QString &name : {u"notes.md"_s, u"README"_s, u".docx"_s, u"old.doc"_s})
            QCOMPARE(read_file(writeFile(dir, name, "plain\r\ntext")), u"plain\ntext"_s);
    }

    // The rows depend on the order in which encodings are tried. The bytes 93 FA cannot start
    // UTF-8 text, so that row falls through to CP932. In the EUC-JP row, C6 FC is not UTF-8
    // either, and read as CP932 the FC would pair with CB, which has no character there, so only
    // EUC-JP is left. When nothing fits, each bad byte becomes one U+FFFD and the readable "a"
    // stays. CRLF and a lone CR both become a line feed.
    void textFilesDecodeByTheFirstFittingEncoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("only a byte-order mark") << "\xEF\xBB\xBF"_qba << QString();
        QTest::newRow("utf-8 with bom and crlf") << "\xEF\xBB\xBF\xE6\x97\xA5\r\nb\r\n"_qba << u"日\nb\n"_s;
        QTest::newRow("cp932 with lone cr") << "\x93\xFA\x96\x7B\r\x87\x40"_qba << u"日本\n①"_s;
        QTest::newRow("euc-jp") << "\xC6\xFC\xCB\xDC\n"_qba << u"日本\n"_s;
        QTest::newRow("no encoding fits") << "a\xFF\xFE"_qba << u"a\uFFFD\uFFFD"_s;
        QTest::newRow("csv is not parsed") << "\"a,b\",c\r\n"_qba << u"\"a,b\",c\n"_s;
    }
    void textFilesDecodeByTheFirstFittingEncoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        // Every row uses the same .csv name, so what varies is the bytes alone and the quotes of
        // the last row must come through untouched.
        QCOMPARE(read_file(writeFile(dir, u"input.csv"_s, bytes)), expected);
    }

    void wordTextHasParagraphsThenTableRows()
    {
        // Hyperlink runs, tabs and breaks; no deleted, inserted, field, smart tag or content
        // control text; then rows with a two-column span, a vertical merge, a two-paragraph
        // cell, a nested table that gives nothing and a row that starts a column late.
        const QString expected = u"表題\n"
                                 u"詳細はサイトを参照\n"
                                 u"A\tB\nCDE\nF-G\tH\n"
                                 u"残る末尾\n"
                                 u"\n"
                                 u"  前後の空白  \n"
                                 u"表の後\n"
                                 u"\n"
                                 u"氏名\t会社\t会社\n"
                                 u"山田\tA社\t一\n二\n"
                                 u"山田\tB社\t備考\n\n"
                                 u"右\t端\n"
                                 u"x\ty\tz"_s;
        // Cells are joined by tabs and rows by line feeds, with no line feed after the last row. A
        // merged cell repeats its text in each column and row it covers: 会社 appears twice in the
        // header and 山田 heads two rows. Paragraphs inside a cell keep their own line feed, so 備考
        // followed by an empty paragraph gives two in a row.
        QCOMPARE(read_file(fixture(u"rules.docx"_s)), expected);
    }

    void wordTableBeforeTheFinalParagraphFromARealWriter()
    {
        // LibreOffice's table with a column span and a row span, and the empty paragraph it
        // puts after a table at the end of a document.
        const QString expected = u"\n"
                                 u"名前\t連絡先\t連絡先\n"
                                 u"佐藤\t電話\t03-1111-2222\n"
                                 u"佐藤\tメール\tsato@example.jp"_s;
        // The leading line feed is that empty paragraph: body paragraphs come out before table
        // rows, even when the table stands first in the document.
        QCOMPARE(read_file(fixture(u"writer_table.docx"_s)), expected);
    }

    void presentationTextHasMarkersAndTopLevelTextShapes()
    {
        // Slides in list order, not part order; a line break joins; blank paragraphs, fields,
        // tables, groups and connectors give nothing; a table-only slide gives its marker;
        // a hidden slide is read.
        const QString expected = u"=== スライド 1 ===\n"
                                 u"表題\n"
                                 u"AB\n"
                                 u" 前後 \n"
                                 u"頁\n"
                                 u"最後の図形\n"
                                 u"=== スライド 2 ===\n"
                                 u"=== スライド 3 ===\n"
                                 u"非表示のスライド"_s;
        // The number in a marker is the slide's place in the list, so a slide without text still
        // uses one up: slide 2 gives only its marker and the next is 3.
        QCOMPARE(read_file(fixture(u"rules.pptx"_s)), expected);
    }

    // A presentation that lists its first slide a hundred thousand times more, once under a relationship of
    // its own: each slide is read once, and masked once, so no token ends up inside another.
    void slideListedManyTimesCountsOnce()
    {
        QTemporaryDir dir;
        const QString original = QStringLiteral(VERINDO_FIXTURES) + u"/copies/slides.pptx"_s;
        const QString copy = dir.filePath(u"base.pptx"_s);
        QVERIFY(QFile::copy(original, copy));
        const QString listed = dir.filePath(u"listed.pptx"_s);
        {
            // The inner scope destroys the Package once the edited copy is saved, before that copy
            // is read and masked below.
            Package package(copy, u"プレゼンテーション"_s);
            QByteArray main = package.readPart(u"ppt/presentation.xml"_s);
            const qsizetype end = main.indexOf("</p:sldIdLst>");
            // indexOf gives -1 when the closing tag is absent, so the position is checked before
            // it is used for the insertion.
            QVERIFY(end > 0);
            // The repeated entries share one relationship id, while the last uses rId99. Skipping
            // ids already seen would catch the first kind only; the second needs a comparison of
            // the slide part that the id leads to.
            main.insert(end, QByteArray(R"(<p:sldId id="258" r:id="rId3"/>)").repeated(100000)
                                     + R"(<p:sldId id="259" r:id="rId99"/>)");
            package.replacePart(u"ppt/presentation.xml"_s, main);
            QByteArray rels = package.readPart(u"ppt/_rels/presentation.xml.rels"_s);
            // Replacing the closing tag by the new element plus the same tag puts the relationship
            // last inside the root. Without it the rId99 entry in the slide list would point
            // nowhere.
            rels.replace("</Relationships>",
                         "<Relationship Id=\"rId99\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                         "2006/relationships/slide\" Target=\"slides/slide1.xml\"/></Relationships>");
            package.replacePart(u"ppt/_rels/presentation.xml.rels"_s, rels);
            package.save(listed);
        }
        QCOMPARE(read_file(listed), read_file(original));

        Mapping mapping;
        mapping.insert(u"山田太郎"_s, u"≪仮N-001≫"_s);
        mapping.insert(u"佐藤花子"_s, u"≪仮N-002≫"_s);
        const ReplacementCount expected = mask_file(original, dir.filePath(u"expected.pptx"_s), mapping);
        // The replacement counts must match as well as the text: masking one slide part again for
        // each listing could raise the count.
        QCOMPARE(mask_file(listed, dir.filePath(u"masked.pptx"_s), mapping), expected);
        const QString masked = read_file(dir.filePath(u"masked.pptx"_s));
        QCOMPARE(masked, read_file(dir.filePath(u"expected.pptx"_s)));
        // Equal texts alone would also hold if neither file had been masked, so a token must be
        // present. The second pattern is what a token opened inside another would leave behind.
        QVERIFY(masked.contains(u"≪仮N-001≫"_s) && !masked.contains(u"≪仮≪"_s));
    }

    void pdfPagesEndWithFormFeeds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << u"two_pages.pdf"_s;
        QTest::newRow("encrypted, empty user password") << u"owner_only.pdf"_s;
    }
    void pdfPagesEndWithFormFeeds()
    {
        QFETCH(QString, name);
        // Every page ends with a form feed, the last one included. Both rows expect the same text,
        // so encryption with an empty user password must open without an error, unlike
        // password.pdf in the next test.
        QCOMPARE(read_file(fixture(name)), u"一ページ目の本文\n\n\f二ページ目 Page two\n\n\f"_s);
    }

    // A null QByteArray and an empty one mean different things here. With no fixture name, a null
    // value creates no file, which gives the not-found rows, while ""_qba is empty but not null
    // and creates a file of zero bytes.
    void badInputIsAnErrorNamingTheFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");    // written to name in a temporary folder
        QTest::addColumn<QString>("fixtureName"); // or copied from this fixture
        QTest::addColumn<QString>("reason");
        const QByteArray docx = fixtureBytes(u"rules.docx"_s);
        const QByteArray pdf = fixtureBytes(u"two_pages.pdf"_s);
        QTest::newRow("missing text file") << u"無い.txt"_s << QByteArray() << QString() << u"見つかりません"_s;
        QTest::newRow("missing Word file") << u"無い.docx"_s << QByteArray() << QString() << u"見つかりません"_s;
        QTest::newRow("missing PDF") << u"無い.pdf"_s << QByteArray() << QString() << u"見つかりません"_s;
        QTest::newRow("folder") << u"folder.docx"_s << QByteArray() << u"<dir>"_s << u"フォルダ"_s;
        QTest::newRow("folder read as text") << u"folder"_s << QByteArray() << u"<dir>"_s << u"フォルダ"_s;
        QTest::newRow("empty Word file") << u"empty.docx"_s << ""_qba << QString() << u"空"_s;
        QTest::newRow("old Word format") << u"old.docx"_s << QByteArray() << u"old_format.docx"_s
                                         << u"ZIP 形式のパッケージではありません"_s;
        // A ZIP archive keeps its directory at the end, so the first half still begins like a
        // package but has lost the list of its parts.
        QTest::newRow("truncated package") << u"cut.docx"_s << docx.left(docx.size() / 2) << QString()
                                           << u"途中で切れています"_s;
        QTest::newRow("Word file named as a presentation")
                << u"word.pptx"_s << docx << QString() << u"別の種類の文書"_s;
        QTest::newRow("malformed XML") << u"malformed.docx"_s << QByteArray() << u"malformed.docx"_s
                                       << u"XML が壊れています"_s;
        QTest::newRow("absurd nesting") << u"deep.docx"_s << QByteArray() << u"deep.docx"_s << u"入れ子が深すぎます"_s;
        QTest::newRow("zip bomb") << u"bomb.docx"_s << QByteArray() << u"bomb.docx"_s << u"圧縮爆弾"_s;
        // Expects the same reason as the row above, so a limit that relied only on the size an
        // entry declares would not be enough.
        QTest::newRow("zip bomb with a lying size")
                << u"lying.docx"_s << QByteArray() << u"lying_bomb.docx"_s << u"圧縮爆弾"_s;
        // The expected reason cannot be met by the file name, since old.xls does not contain
        // .xlsx: the message itself has to mention the newer format.
        QTest::newRow("old Excel format") << u"old.xls"_s << "\xD0\xCF\x11\xE0"_qba << QString() << u".xlsx"_s;
        QTest::newRow("truncated PDF") << u"cut.pdf"_s << pdf.left(pdf.size() / 3) << QString() << u"壊れて"_s;
        QTest::newRow("not a PDF") << u"text.pdf"_s << "just text"_qba << QString() << u"壊れて"_s;
        QTest::newRow("password-protected PDF") << u"password.pdf"_s << QByteArray() << u"password.pdf"_s
                                                << u"パスワード"_s;
    }
    void badInputIsAnErrorNamingTheFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fixtureName);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // The path stands as it is when no branch below applies, and then nothing exists there.
        // The order matters: "<dir>" is a marker in the fixture column and must be tested before
        // that column is taken as a file to copy.
        QString path = dir.filePath(name);
        if (fixtureName == u"<dir>")
            QVERIFY(QDir(dir.path()).mkdir(name));
        else if (!fixtureName.isEmpty())
            path = copyFixture(dir, fixtureName, name);
        else if (!bytes.isNull())
            path = writeFile(dir, name, bytes);
        // The catch takes Error alone, so an exception of another type is not accepted as a proper
        // report. QFAIL ends the test when read_file returns normally.
        try {
            read_file(path);
            QFAIL("no error");
        } catch (const Error &error) {
            // The path is looked for in the form displayPath gives it, not as the raw string. On
            // failure the whole message is printed, which shows what was reported instead.
            QVERIFY2(error.message().contains(displayPath(path)), qPrintable(error.message()));
            QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
        }
    }
};

// Creates no application object, so the reading and masking called here have to work without one.
// The moc file is included after it because the Q_OBJECT class is defined in this source and not
// in a header.
QTEST_APPLESS_MAIN(TestReaders)
#include "test_readers.moc"
