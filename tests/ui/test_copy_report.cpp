// What the box after saving a copy in its own format tells about what the copy still holds, and how its button
// mends it: values read over a border, numbers kept in number cells, the people the file names, unread embedded
// objects and sheet names masked whole.
#include "mask_fixture.h"

#include "../core/workbook_builder.h"
#include "documents/file_decryptor.h"
#include "documents/file_masker.h"
#include "documents/key_manager.h"
#include "documents/readers.h"
#include "documents/ooxml/package.h"
#include "documents/ooxml/xlsx.h"
#include "engine/engine.h"

#include <QFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

// A one-sheet workbook whose first row holds cells (raw <c> elements). The builder's zip library takes the
// system's 8-bit file names: path is ASCII.
QString rowBook(const QString &path, const QByteArray &title, const QByteArray &cells)
{
    workbook_builder::Book book;
    book.sheets.append({title, workbook_builder::rowSheet(cells)});
    return workbook_builder::write(path, book);
}

// An inline text cell.
QByteArray textCell(const QByteArray &ref, const QString &text)
{
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text.toUtf8() + "</t></is></c>";
}

// The Word fixture with parts replaced or added.
QString wordWith(const QString &path, const QList<QPair<QString, QByteArray>> &parts)
{
    Package package(MaskFixture::fixture(u"copies/word.docx"_s), u"test"_s);
    for (const auto &[name, bytes] : parts)
        package.replacePart(name, bytes);
    package.save(path);
    return path;
}

} // namespace

class TestCopyReport : public QObject
{
    Q_OBJECT

    // Opens src, adds words as free words, masks and saves the copy at out; the report or message shown.
    static ScriptedDialogs::Message saveCopy(MaskFixture &fx, const QString &src, const QStringList &words,
                                             const QString &out, bool pressButton = false)
    {
        fx.open(src);
        fx.tab()->set_free_words(words);
        fx.click(u"maskButton"_s);
        fx.dialogs->answers << out;
        fx.dialogs->reportActions << pressButton;
        fx.click(u"saveOriginalButton"_s);
        return fx.dialogs->messages.isEmpty() ? ScriptedDialogs::Message() : fx.dialogs->messages.last();
    }

    static void saveAgain(MaskFixture &fx, const QString &out)
    {
        fx.dialogs->answers << out;
        fx.click(u"saveOriginalButton"_s);
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The money pattern reads ￥100,000 and the 1 of the next cell as one amount, which the copy cannot place:
    // the box names the piece the copy holds, and once that piece is a free word, nothing is left to name.
    void aValueOverABorderClearsOnceItsPieceIsAdded()
    {
        MaskFixture fx;
        const QString src = rowBook(fx.path(u"ringi.xlsx"_s), "稟議",
                                    textCell("A1", u"￥100,000"_s) + textCell("B1", u"1"_s));
        const ScriptedDialogs::Message first = saveCopy(fx, src, {}, fx.path(u"copy.xlsx"_s), true);
        QCOMPARE(first.kind, u"report"_s);
        QVERIFY(first.text.contains(u"境目"_s));
        QVERIFY2(first.text.contains(u"・￥100,000\n"_s), qPrintable(first.text));
        QVERIFY(!first.text.contains(u"・1\n"_s));
        QVERIFY(readFile(fx.path(u"copy.xlsx"_s)).size() > 0);
        // The button made ￥100,000 a free word and masked again.
        QVERIFY(fx.tab()->get_free_words().contains(u"￥100,000"_s));
        saveAgain(fx, fx.path(u"again.xlsx"_s));
        QCOMPARE(fx.dialogs->messages.size(), 2);
        QCOMPARE(fx.dialogs->messages[1].kind, u"information"_s);
        QVERIFY(!read_file(fx.path(u"again.xlsx"_s)).contains(u"100,000"_s));
    }

    // A number cell equal to a masked value stays, so that formulas still compute; the box says where and why,
    // and offers no button when there is nothing a free word could mend.
    void aNumberCellKeptIsListedBySheetAndCell()
    {
        MaskFixture fx;
        const QString src = rowBook(fx.path(u"invoice.xlsx"_s), "請求書",
                                    textCell("A1", u"請求額"_s) + "<c r=\"B1\"><v>470000</v></c>");
        const ScriptedDialogs::Message message = saveCopy(fx, src, {u"470000"_s}, fx.path(u"copy.xlsx"_s));
        QCOMPARE(message.kind, u"report"_s);
        QVERIFY2(message.text.contains(u"・請求書!B1 470000\n"_s), qPrintable(message.text));
        QVERIFY(message.text.contains(u"数式が計算できるように、数値のセルは仮名化しません。"_s));
        QVERIFY(fx.dialogs->lastAction.isEmpty());
    }

    // The people the file itself names are listed under their fields' headings when the copy does not hold them
    // masked, whatever the name rules make of them; the button masks them too.
    void peopleTheFileNamesAreListedUnderTheirFields()
    {
        MaskFixture fx;
        const QByteArray core =
                R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
                R"(xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:creator>千賀 聡志</dc:creator>)"
                R"(<cp:lastModifiedBy>Antonio Vives</cp:lastModifiedBy></cp:coreProperties>)";
        const QByteArray app =
                R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">)"
                R"(<Company>千賀商店</Company><Manager>山田太郎</Manager></Properties>)";
        const QString src = wordWith(fx.path(u"報告.docx"_s),
                                     {{u"docProps/core.xml"_s, core}, {u"docProps/app.xml"_s, app}});
        // 山田太郎 is masked with the body, so his field is no longer named.
        const ScriptedDialogs::Message first =
                saveCopy(fx, src, {u"山田太郎"_s}, fx.path(u"copy.docx"_s), true);
        QCOMPARE(first.kind, u"report"_s);
        QVERIFY2(first.text.contains(u"【作成者】\n・千賀 聡志"_s), qPrintable(first.text));
        QVERIFY(first.text.contains(u"【最終更新者】\n・Antonio Vives"_s));
        QVERIFY(first.text.contains(u"【会社名】\n・千賀商店"_s));
        QVERIFY(!first.text.contains(u"【管理者】"_s));
        const QStringList words = fx.tab()->get_free_words();
        for (const QString &name : {u"千賀 聡志"_s, u"Antonio Vives"_s, u"千賀商店"_s})
            QVERIFY2(words.contains(name), qPrintable(name));
        saveAgain(fx, fx.path(u"again.docx"_s));
        QCOMPARE(fx.dialogs->messages.last().kind, u"information"_s);
        QVERIFY(!QString::fromUtf8(Package(fx.path(u"again.docx"_s), u"test"_s).readPart(u"docProps/core.xml"_s))
                         .contains(u"Vives"_s));
    }

    // Embedded objects that are not read keep their text as it was: they are named, by part and kind, last. An
    // embedded Office document is masked whatever its name, so it is not among them.
    void unreadObjectsAreTheLastLines()
    {
        MaskFixture fx;
        QFile document(MaskFixture::fixture(u"copies/word.docx"_s));
        QVERIFY(document.open(QIODevice::ReadOnly));
        // A zip that is no Office package, though a name in it says "[Content_Types].xml", is not masked either.
        QVERIFY(workbook_builder::writeZip(fx.path(u"archive.zip"_s), {{"data/[Content_Types].xml", "<Types/>"}}));
        QFile archive(fx.path(u"archive.zip"_s));
        QVERIFY(archive.open(QIODevice::ReadOnly));
        const QString src = wordWith(fx.path(u"発表.docx"_s), {{u"word/activeX/activeX1.bin"_s, "\xd0\xcf\x11\xe0"},
                                                               {u"word/embeddings/archive.zip"_s, archive.readAll()},
                                                               {u"word/embeddings/oleObject1.bin"_s, "\xd0\xcf\x11\xe0"},
                                                               {u"word/embeddings/package2.bin"_s, document.readAll()},
                                                               {u"word/media/image1.emf"_s, "EMF"}});
        const ScriptedDialogs::Message message = saveCopy(fx, src, {u"python-docx"_s}, fx.path(u"copy.docx"_s));
        QCOMPARE(message.kind, u"report"_s);
        QVERIFY2(message.text.endsWith(u"\n・word/activeX/activeX1.bin（ActiveX コントロール）"
                                       u"\n・word/embeddings/archive.zip（埋め込みファイル）"
                                       u"\n・word/embeddings/oleObject1.bin（OLE オブジェクト）"
                                       u"\n・word/media/image1.emf（EMF 画像）"_s),
                 qPrintable(message.text));
        QVERIFY(message.text.contains(u"埋め込みオブジェクト"_s));
    }

    // A sheet name that its tokens would make longer than 31 characters is masked whole with a token of its own,
    // which the key holds: restoring the copy gives every sheet its own name back, also the one whose cut name
    // would have collided with the first.
    void longSheetNamesComeBackExactly()
    {
        MaskFixture fx;
        workbook_builder::Book book;
        book.sheets.append({"山田・佐藤・鈴木・高橋", workbook_builder::rowSheet(textCell("A1", u"山田"_s))});
        book.sheets.append({"山田・佐藤・鈴木・高橋2", workbook_builder::rowSheet(textCell("A1", u"高橋"_s))});
        const QString src = workbook_builder::write(fx.path(u"members.xlsx"_s), book);
        const QString out = fx.path(u"copy.xlsx"_s);
        const ScriptedDialogs::Message message =
                saveCopy(fx, src, {u"山田"_s, u"佐藤"_s, u"鈴木"_s, u"高橋"_s}, out);
        QCOMPARE(message.kind, u"report"_s);
        QVERIFY2(message.text.contains(u"シート名「山田・佐藤・鈴木・高橋」"_s), qPrintable(message.text));
        QVERIFY(message.text.contains(u"≪仮X-005≫"_s));
        {
            const Workbook copy(out);
            QCOMPARE(copy.worksheet(0).title(), u"≪仮X-005≫"_s);
            QCOMPARE(copy.worksheet(1).title(), u"≪仮X-006≫"_s);
        }
        // No entry of the copy, inflated, holds a name.
        Package raw(out, u"test"_s);
        for (const QString &entry : raw.entryNames()) {
            const QString text = QString::fromUtf8(raw.readPart(entry));
            for (const QString &name : {u"山田"_s, u"佐藤"_s, u"鈴木"_s, u"高橋"_s})
                QVERIFY2(!text.contains(name), qPrintable(entry + u' ' + name));
        }
        const QStringList keys = fx.keyFiles();
        QCOMPARE(keys.size(), 1);
        const Mapping key = KeyManager(fx.keyDir).load_key(QDir(fx.keyDir).filePath(keys[0]));
        QCOMPARE(key.value(u"山田・佐藤・鈴木・高橋"_s), u"≪仮X-005≫"_s);
        QCOMPARE(key.value(u"山田"_s), u"≪仮X-001≫"_s);
        const QString restored = fx.path(u"restored.xlsx"_s);
        decrypt_file(out, restored, key);
        const Workbook back(restored);
        QCOMPARE(back.worksheet(0).title(), u"山田・佐藤・鈴木・高橋"_s);
        QCOMPARE(back.worksheet(1).title(), u"山田・佐藤・鈴木・高橋2"_s);
        QCOMPARE(back.worksheet(0).cell(1, 1).text, u"山田"_s);
    }

    // The button adds what a free word can mask: the pieces of a value read over a border, never a lone
    // character, each word once.
    void theButtonAddsWhatFreeWordsCanMask()
    {
        MaskedCopy copy;
        copy.unplaced = {{u"山田太郎"_s, u"12345"_s}};
        copy.unmasked = {u"￥100,000\n1"_s, u"株式会社ABC商事"_s, u"山田太郎"_s};
        copy.people = {{u"作成者"_s, u"千賀 聡志"_s}, {u"最終更新者"_s, u"千賀 聡志"_s}};
        copy.numbers = {{u"請求書"_s, u"F12"_s, u"470000"_s}};
        QCOMPARE(MaskTab::words_to_add(copy), (QStringList{u"山田太郎"_s, u"12345"_s, u"￥100,000"_s,
                                                           u"株式会社ABC商事"_s, u"千賀 聡志"_s}));
    }

    // Written over the open document, the masked text would destroy it: refused as a copy's save is, in the
    // same words, and nothing is written.
    void neitherSaveWritesOverTheOpenDocument_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("button");
        QTest::newRow("text save over a .txt") << u"契約.txt"_s << u"saveTextButton"_s;
        QTest::newRow("text save over a .csv") << u"名簿.csv"_s << u"saveTextButton"_s;
        QTest::newRow("copy over a .csv") << u"名簿.csv"_s << u"saveOriginalButton"_s;
    }
    void neitherSaveWritesOverTheOpenDocument()
    {
        QFETCH(QString, name);
        QFETCH(QString, button);
        MaskFixture fx;
        const QByteArray original = "氏名,電話\n山田太郎,03-1234-5678\n";
        writeFile(fx.path(name), original);
        fx.open(fx.path(name));
        fx.tab()->set_free_words({u"山田太郎"_s});
        fx.click(u"maskButton"_s);
        fx.dialogs->answers << fx.path(name);
        fx.click(button);
        QCOMPARE(fx.dialogs->messages.size(), 1);
        QCOMPARE(fx.dialogs->messages[0].kind, u"error"_s);
        QCOMPARE(fx.dialogs->messages[0].text,
                 u"保存先が元のファイルと同じです。元のファイルを残すため、別の名前で保存してください: "_s
                         + QDir::toNativeSeparators(fx.path(name)));
        QCOMPARE(readFile(fx.path(name)), original);
        QVERIFY(fx.keyFiles().isEmpty());
    }
};

QTEST_MAIN(TestCopyReport)
#include "test_copy_report.moc"
