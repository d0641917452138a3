#include "engine/error.h"
#include "engine/table_analyzer.h"
#include "workbook_builder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace verindo;

namespace {

QString fixture(const QString &name) { return QStringLiteral(VERINDO_FIXTURES "/tables/") + name; }

// A copy of a fixture under another name, for the tests of how a path picks the analysis.
QString copyAs(const QTemporaryDir &dir, const QString &fixtureName, const QString &relativePath)
{
    const QString target = dir.filePath(relativePath);
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (!QFile::copy(fixture(fixtureName), target))
        qFatal("cannot copy fixture %s", qPrintable(fixtureName));
    return target;
}

const QStringList workbookNames = { u"0"_qs, u"サトウ ハナコ"_qs, u"ヤマダ\u3000タロウ"_qs, u"会議室"_qs,
    u"佐藤花子"_qs, u"備品"_qs, u"山田太郎"_qs, u"木下二郎"_qs, u"木村一郎"_qs, u"東京都"_qs, u"渡辺"_qs, u"田中"_qs,
    u"鈴木一郎"_qs, u"高橋"_qs, u"\uFF7B\uFF84\uFF73"_qs, u"\U00020BB7田一郎"_qs };

const QStringList wordNames = { u"None"_qs, u"中村二郎"_qs, u"井上\n四郎"_qs, u"佐藤花子"_qs, u"小林一郎"_qs,
    u"山田太郎"_qs, u"松本三郎"_qs, u"田中三郎"_qs, u"鈴木一郎"_qs, u"高橋次郎"_qs };

const QStringList presentationNames = { u"None"_qs, u"Smith"_qs, u"さとう"_qs, u"サトウ ハナコ"_qs, u"ヤマダ タロウ"_qs,
    u"佐藤"_qs, u"佐藤\v花子"_qs, u"小林"_qs, u"山田"_qs, u"山田太郎"_qs, u"森下花子"_qs, u"鈴木"_qs, u"長谷川"_qs };

} // namespace

class TestTableAnalyzer : public QObject
{
    Q_OBJECT

private slots:
    // --- the surname dictionary ---

    void surnameDictionaryHasItsLengthsAndScripts()
    {
        QMap<int, int> byLength;
        QMap<int, int> kanjiByLength;
        QMap<int, int> katakanaByLength;
        for (const QString &name : SURNAMES()) {
            const int length = int(name.toUcs4().size());
            ++byLength[length];
            bool katakana = true;
            for (char32_t c : name.toUcs4())
                katakana = katakana && c >= 0x30A0 && c <= 0x30FF;
            ++(katakana ? katakanaByLength : kanjiByLength)[length];
        }
        QCOMPARE(SURNAMES().size(), 326);
        QCOMPARE(byLength, (QMap<int, int> { { 1, 32 }, { 2, 276 }, { 3, 12 }, { 4, 6 } }));
        QCOMPARE(kanjiByLength, (QMap<int, int> { { 1, 32 }, { 2, 275 }, { 3, 5 } }));
        QCOMPARE(katakanaByLength, (QMap<int, int> { { 2, 1 }, { 3, 7 }, { 4, 6 } }));
    }

    void surnameDictionaryKeepsLookAlikesApart()
    {
        for (const QString &name : { u"斉藤"_qs, u"斎藤"_qs, u"齊藤"_qs, u"中島"_qs, u"中嶋"_qs, u"菊地"_qs, u"菊池"_qs,
                 u"佐々木"_qs, u"アベ"_qs, u"ワタナベ"_qs, u"関"_qs })
            QVERIFY2(SURNAMES().contains(name), qPrintable(name));
        // No width or script folding: these are not members.
        for (const QString &name : { u"斉籐"_qs, u"あべ"_qs, u"ｱﾍﾞ"_qs, u"佐佐木"_qs, u"長谷部"_qs })
            QVERIFY2(!SURNAMES().contains(name), qPrintable(name));
    }

    // --- header kinds ---

    void headerKind_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("kind");
        QTest::newRow("absent") << QString() << QString();
        QTest::newRow("empty") << u""_qs << QString();
        QTest::newRow("white space only") << u" \u3000\n\t"_qs << QString();
        QTest::newRow("氏名 padded") << u" \u3000氏名\u3000 "_qs << u"fullname"_qs;
        QTest::newRow("名") << u"名"_qs << u"givenname"_qs;
        QTest::newRow("下の名前 is exact before 名前") << u"下の名前"_qs << u"givenname"_qs;
        QTest::newRow("名前") << u"名前"_qs << u"fullname"_qs;
        QTest::newRow("名 padded is still exact") << u"\u3000名 "_qs << u"givenname"_qs;
        QTest::newRow("FirstName") << u"FirstName"_qs << u"givenname"_qs;
        QTest::newRow("firstname") << u"firstname"_qs << u"givenname"_qs;
        QTest::newRow("GivenName") << u"GivenName"_qs << u"givenname"_qs;
        QTest::newRow("First Name") << u"First Name"_qs << u"fullname"_qs;
        QTest::newRow("firstName") << u"firstName"_qs << u"fullname"_qs;
        QTest::newRow("Filename") << u"Filename"_qs << u"fullname"_qs;
        QTest::newRow("FIRSTNAME, case-sensitive") << u"FIRSTNAME"_qs << QString();
        QTest::newRow("NAME, case-sensitive") << u"NAME"_qs << QString();
        QTest::newRow("氏名（フリガナ）") << u"氏名（フリガナ）"_qs << u"fullname"_qs;
        QTest::newRow("カナ氏名") << u"カナ氏名"_qs << u"fullname"_qs;
        QTest::newRow("姓名") << u"姓名"_qs << u"fullname"_qs;
        QTest::newRow("宛名") << u"宛名"_qs << u"fullname"_qs;
        QTest::newRow("連絡先担当") << u"連絡先担当"_qs << u"fullname"_qs;
        QTest::newRow("ご担当者様") << u"ご担当者様"_qs << u"fullname"_qs;
        QTest::newRow("担当部署") << u"担当部署"_qs << u"fullname"_qs;
        QTest::newRow("姓") << u"姓"_qs << u"surname"_qs;
        QTest::newRow("名字") << u"名字"_qs << u"surname"_qs;
        QTest::newRow("苗字") << u"苗字"_qs << u"surname"_qs;
        QTest::newRow("姓（カナ）") << u"姓（カナ）"_qs << u"surname"_qs;
        QTest::newRow("LastName") << u"LastName"_qs << u"fullname"_qs;
        QTest::newRow("surname") << u"surname"_qs << u"fullname"_qs;
        QTest::newRow("名（カナ）") << u"名（カナ）"_qs << u"kana"_qs;
        QTest::newRow("フリガナ") << u"フリガナ"_qs << u"kana"_qs;
        QTest::newRow("読み仮名") << u"読み仮名"_qs << u"kana"_qs;
        QTest::newRow("会社名") << u"会社名"_qs << QString();
        QTest::newRow("セイ") << u"セイ"_qs << QString();
    }
    void headerKind()
    {
        QFETCH(QString, header);
        QFETCH(QString, kind);
        QCOMPARE(header_type(header), kind);
    }

    // --- hit test ---

    void hitTest_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("hit");

        const QString full = u"fullname"_qs;
        QTest::newRow("full 山田太郎") << u"山田太郎"_qs << full << true;
        QTest::newRow("full 田中 太郎") << u"田中 太郎"_qs << full << true;
        QTest::newRow("full 佐々木 ideographic space 健") << u"佐々木\u3000健"_qs << full << true;
        QTest::newRow("full 長谷川") << u"長谷川"_qs << full << true;
        QTest::newRow("full タナカ タロウ") << u"タナカ\u3000タロウ"_qs << full << true;
        QTest::newRow("full padded value is stripped") << u"\u3000 山田太郎\n"_qs << full << true;
        QTest::newRow("full 森太郎, one-character surname") << u"森太郎"_qs << full << false;
        QTest::newRow("full 林") << u"林"_qs << full << false;
        QTest::newRow("full ワタナベ ケン, four-character reading") << u"ワタナベ\u3000ケン"_qs << full << false;
        QTest::newRow("full Taro Yamada") << u"Taro Yamada"_qs << full << false;
        QTest::newRow("full 東京都") << u"東京都"_qs << full << false;

        const QString sur = u"surname"_qs;
        QTest::newRow("surname 森 whole") << u"森"_qs << sur << true;
        QTest::newRow("surname 山 whole") << u"山"_qs << sur << true;
        QTest::newRow("surname ワタナベ whole") << u"ワタナベ"_qs << sur << true;
        QTest::newRow("surname 山田様 by prefix") << u"山田様"_qs << sur << true;
        QTest::newRow("surname 森様, one character only whole") << u"森様"_qs << sur << false;

        const QString given = u"givenname"_qs;
        QTest::newRow("given 太郎") << u"太郎"_qs << given << true;
        QTest::newRow("given さくら") << u"さくら"_qs << given << true;
        QTest::newRow("given 健一郎") << u"健一郎"_qs << given << true;
        QTest::newRow("given 太郎 ideographic space") << u"太郎\u3000"_qs << given << true;
        QTest::newRow("given 一二三四 four") << u"一二三四"_qs << given << true;
        QTest::newRow("given アキラ katakana") << u"アキラ"_qs << given << false;
        QTest::newRow("given 一二三四五 five") << u"一二三四五"_qs << given << false;
        QTest::newRow("given 佐々 iteration mark") << u"佐々"_qs << given << false;
        QTest::newRow("given 㐂 extension A") << u"\u3402"_qs << given << false;
        QTest::newRow("given 﨑 compatibility") << u"\uFA11"_qs << given << false;
        QTest::newRow("given 𠮷 beyond the BMP") << u"\U00020BB7"_qs << given << false;
        QTest::newRow("given 太 郎 inner space") << u"太 郎"_qs << given << false;

        const QString kana = u"kana"_qs;
        QTest::newRow("kana ヤマダ タロウ") << u"ヤマダ\u3000タロウ"_qs << kana << true;
        QTest::newRow("kana やまだ たろう") << u"やまだ たろう"_qs << kana << true;
        QTest::newRow("kana ヴィクトリア") << u"ヴィクトリア"_qs << kana << true;
        QTest::newRow("kana line feed inside") << u"ヤマダ\nタロウ"_qs << kana << true;
        QTest::newRow("kana U+001C inside") << u"ヤマダ\u001Cタロウ"_qs << kana << true;
        QTest::newRow("kana sound marks") << u"か゛き゜"_qs << kana << true;
        QTest::newRow("kana 12 characters") << u"アイウエオカキクケコサシ"_qs << kana << true;
        QTest::newRow("kana 13 characters") << u"アイウエオカキクケコサシス"_qs << kana << false;
        QTest::newRow("kana ア one character") << u"ア"_qs << kana << false;
        QTest::newRow("kana ぁいう small ぁ") << u"ぁいう"_qs << kana << false;
        QTest::newRow("kana ヶ") << u"ヶヤマ"_qs << kana << false;
        QTest::newRow("kana half-width") << u"ﾔﾏﾀﾞ"_qs << kana << false;
        QTest::newRow("kana with kanji") << u"ヤマ田"_qs << kana << false;

        const QString kinds[] = { full, sur, given, kana };
        for (const QString &placeholder : { u"None"_qs, u"-"_qs, u"\uFF0D"_qs, u"\u2014"_qs, u"N/A"_qs, u" "_qs }) {
            for (const QString &kind : kinds)
                QTest::addRow("placeholder %s under %s", qPrintable(placeholder), qPrintable(kind))
                    << placeholder << kind << false;
        }
        QTest::newRow("n/a lower case is no hit") << u"n/a"_qs << kana << false;
        QTest::newRow("unknown kind") << u"山田太郎"_qs << u"company"_qs << false;
        QTest::newRow("no kind") << u"山田太郎"_qs << QString() << false;
    }
    void hitTest()
    {
        QFETCH(QString, value);
        QFETCH(QString, kind);
        QFETCH(bool, hit);
        QCOMPARE(is_hit(value, kind), hit);
    }

    // --- hit rate ---

    void hitRate_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("rate");
        QTest::newRow("empty and None left out, dash counted") << QStringList { u"山田太郎"_qs, u"佐藤花子"_qs, u""_qs,
            u"None"_qs, u"-"_qs } << u"fullname"_qs << 2.0 / 3.0;
        QTest::newRow("no cells") << QStringList {} << u"fullname"_qs << 0.0;
        QTest::newRow("only blank and None")
            << QStringList { QString(), u""_qs, u" \u3000"_qs, u"None"_qs, u" None\u3000"_qs } << u"fullname"_qs << 0.0;
        QTest::newRow("exactly three in five")
            << QStringList { u"山田"_qs, u"鈴木"_qs, u"田中"_qs, u"会議室"_qs, u"備品"_qs } << u"fullname"_qs << 0.6;
        QTest::newRow("N/A lowers the rate") << QStringList { u"太郎"_qs, u"N/A"_qs } << u"givenname"_qs << 0.5;
        QTest::newRow("none is case-sensitive") << QStringList { u"森"_qs, u"none"_qs } << u"surname"_qs << 0.5;
    }
    void hitRate()
    {
        QFETCH(QStringList, cells);
        QFETCH(QString, kind);
        QFETCH(double, rate);
        // Exact: 3/5 must compare equal to 0.6 so that it meets the threshold.
        QVERIFY2(hit_rate(cells, kind) == rate, qPrintable(QString::number(hit_rate(cells, kind), 'g', 17)));
    }

    // --- candidates from documents ---

    void documentCandidates_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("expected");
        // Workbook: 氏名 hits 3 of 4 only because 0, 0.0, false and a zero duration read as empty
        // and the text "None" is left out (it is no candidate either); the formula gives its saved
        // result, the one saved without a result reads empty; 担当者 hits exactly 3 of 5; the text
        // 0 counts and is a candidate; a column under the threshold, one-row and one-column sheets
        // and the hidden half of a merged header give nothing; a row header takes the names to its
        // right; names met twice appear once; ｻﾄｳ sorts before 𠮷 by code point.
        QTest::newRow("workbook sheets") << u"names.xlsx"_qs << workbookNames;
        // Word: a header merged over two grid columns heads both; a row header merged down heads
        // both rows; a cell's two paragraphs join with a line feed; "None" is a candidate; the
        // nested table is neither read into its cell nor examined; the one-row table is skipped.
        QTest::newRow("Word tables") << u"names.docx"_qs << wordNames;
        // Presentation: a line break reads U+000B; a cell covered by a merge gives its own text;
        // a cell without a text frame reads empty; a row exactly at the threshold is taken; the
        // table in a group and the one-column table are not examined.
        QTest::newRow("presentation tables") << u"names.pptx"_qs << presentationNames;
    }
    void documentCandidates()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, expected);
        QCOMPARE(analyze_file(fixture(file)), expected);
    }

    void sheetSpanningTheWholeGridIsReadByItsStoredCells()
    {
        // The sheet's size is the whole grid: a name in its last corner and a merged range reaching
        // its last row and column. Only stored cells may be read, yet blanks must weigh as before:
        // column A hits 2 of 3 because "None", the number 0 and a blank are no valid cells (counted,
        // 2 of 6 would leave it); the names under the merged range read empty, so column B hits 0 of
        // 1 (read, 2 of 3 would take it).
        const QByteArray cells = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>氏名</t></is></c>)"
                                 R"(<c r="B1" t="inlineStr"><is><t>氏名</t></is></c>)"
                                 R"(<c r="XFD1" t="inlineStr"><is><t>氏名</t></is></c></row>)"
                                 R"(<row r="2"><c r="A2" t="inlineStr"><is><t>山田太郎</t></is></c>)"
                                 R"(<c r="B2" t="inlineStr"><is><t>会議室</t></is></c></row>)"
                                 R"(<row r="3"><c r="A3" t="inlineStr"><is><t>佐藤花子</t></is></c>)"
                                 R"(<c r="B3" t="inlineStr"><is><t>田中一郎</t></is></c></row>)"
                                 R"(<row r="4"><c r="A4" t="inlineStr"><is><t>None</t></is></c>)"
                                 R"(<c r="B4" t="inlineStr"><is><t>中村二郎</t></is></c></row>)"
                                 R"(<row r="5"><c r="A5"><v>0</v></c></row>)"
                                 R"(<row r="6"><c r="A6" t="inlineStr"><is><t>　</t></is></c></row>)"
                                 R"(<row r="7"><c r="A7" t="inlineStr"><is><t>東京都</t></is></c></row>)"
                                 R"(<row r="1048576"><c r="XFD1048576" t="inlineStr"><is><t>鈴木一郎</t></is></c></row>)";
        const QByteArray part = workbook_builder::sheet(
            "<sheetData>" + cells + R"(</sheetData><mergeCells><mergeCell ref="B2:XFC1048576"/></mergeCells>)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = workbook_builder::write(dir.filePath(u"grid.xlsx"_qs), { { { "S", part } }, {}, {}, {}, {} });
        QCOMPARE(analyze_excel(path), (QStringList { u"佐藤花子"_qs, u"山田太郎"_qs, u"東京都"_qs, u"鈴木一郎"_qs }));
    }

    void thresholdIsPassedOn()
    {
        // The row 名字 | 佐藤 山田 鈴木 さとう Smith hits 3 of 5: taken at 0.6, not at 0.7.
        const QStringList names = analyze_file(fixture(u"names.pptx"_qs), 0.7);
        QVERIFY(names.contains(u"山田"_qs)); // also in a row that hits 4 of 4
        for (const QString &name : { u"Smith"_qs, u"さとう"_qs, u"佐藤"_qs, u"鈴木"_qs })
            QVERIFY2(!names.contains(name), qPrintable(name));
    }

    void pathChoosesTheAnalysis_data()
    {
        QTest::addColumn<QString>("fixtureName");
        QTest::addColumn<QString>("copyName");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("upper-case workbook extension") << u"names.xlsx"_qs << u"Report.XLSX"_qs << workbookNames;
        QTest::newRow("old workbook extension") << u"names.xlsx"_qs << u"names.xls"_qs << QStringList();
        QTest::newRow("upper-case extension") << u"names.pptx"_qs << u"Slides.PPTX"_qs << presentationNames;
        QTest::newRow("dots in the file name") << u"names.docx"_qs << u"minutes.final.docx"_qs << wordNames;
        QTest::newRow("dot only in a folder name") << u"names.docx"_qs << u"work.2024/memo"_qs << QStringList();
        QTest::newRow("other extension") << u"names.docx"_qs << u"names.csv"_qs << QStringList();
        QTest::newRow("trailing dot") << u"names.docx"_qs << u"names.docx."_qs << QStringList();
    }
    void pathChoosesTheAnalysis()
    {
        QFETCH(QString, fixtureName);
        QFETCH(QString, copyName);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QCOMPARE(analyze_file(copyAs(dir, fixtureName, copyName)), expected);
    }

    void failureGivesNoCandidates_data()
    {
        QTest::addColumn<QString>("path");
        // The first table of late_row.docx proposes 山田太郎, but the second one fails and the
        // whole file gives nothing.
        QTest::newRow("Word row that starts late") << fixture(u"late_row.docx"_qs);
        QTest::newRow("damaged Word document") << fixture(u"damaged.docx"_qs);
        QTest::newRow("damaged workbook") << fixture(u"damaged.xlsx"_qs);
        QTest::newRow("missing file") << fixture(u"no_such_file.pptx"_qs);
    }
    void failureGivesNoCandidates()
    {
        QFETCH(QString, path);
        QCOMPARE(analyze_file(path), QStringList());
    }

    void analysisFunctionsReportTheirFailure()
    {
        QVERIFY_THROWS_EXCEPTION(Error, analyze_docx(fixture(u"late_row.docx"_qs)));
        QVERIFY_THROWS_EXCEPTION(Error, analyze_docx(fixture(u"damaged.docx"_qs)));
        QVERIFY_THROWS_EXCEPTION(Error, analyze_pptx(fixture(u"names.docx"_qs)));
        QVERIFY_THROWS_EXCEPTION(Error, analyze_excel(fixture(u"damaged.xlsx"_qs)));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY_THROWS_EXCEPTION(Error, analyze_excel(copyAs(dir, u"names.xlsx"_qs, u"Old.XLS"_qs)));
    }
};

QTEST_APPLESS_MAIN(TestTableAnalyzer)
#include "test_table_analyzer.moc"
