#include "documents/table_analyzer.h"
#include "engine/error.h"
#include "engine/name_column_rules.h"
#include "workbook_builder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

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

const QStringList workbookNames = { u"サトウ ハナコ"_s, u"ヤマダ\u3000タロウ"_s, u"会議室"_s, u"佐藤花子"_s, u"備品"_s,
    u"山田太郎"_s, u"木下二郎"_s, u"木村一郎"_s, u"東京都"_s, u"渡辺"_s, u"田中"_s, u"鈴木一郎"_s, u"高橋"_s,
    u"\uFF7B\uFF84\uFF73"_s, u"\U00020BB7田一郎"_s };

const QStringList wordNames = { u"中村二郎"_s, u"井上\n四郎"_s, u"佐藤花子"_s, u"小林一郎"_s, u"山田太郎"_s,
    u"松本三郎"_s, u"田中三郎"_s, u"鈴木一郎"_s, u"高橋次郎"_s };

const QStringList presentationNames = { u"Smith"_s, u"さとう"_s, u"サトウ ハナコ"_s, u"ヤマダ タロウ"_s, u"佐藤"_s,
    u"佐藤\v花子"_s, u"小林"_s, u"山田"_s, u"山田太郎"_s, u"森下花子"_s, u"鈴木"_s, u"長谷川"_s };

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
        for (const QString &name : { u"斉藤"_s, u"斎藤"_s, u"齊藤"_s, u"中島"_s, u"中嶋"_s, u"菊地"_s, u"菊池"_s,
                 u"佐々木"_s, u"アベ"_s, u"ワタナベ"_s, u"関"_s })
            QVERIFY2(SURNAMES().contains(name), qPrintable(name));
        // No width or script folding: these are not members.
        for (const QString &name : { u"斉籐"_s, u"あべ"_s, u"ｱﾍﾞ"_s, u"佐佐木"_s, u"長谷部"_s })
            QVERIFY2(!SURNAMES().contains(name), qPrintable(name));
    }

    // --- header kinds ---

    void headerKind_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("kind");
        QTest::newRow("absent") << QString() << QString();
        QTest::newRow("empty") << u""_s << QString();
        QTest::newRow("white space only") << u" \u3000\n\t"_s << QString();
        QTest::newRow("氏名 padded") << u" \u3000氏名\u3000 "_s << u"fullname"_s;
        QTest::newRow("名") << u"名"_s << u"givenname"_s;
        QTest::newRow("下の名前 is exact before 名前") << u"下の名前"_s << u"givenname"_s;
        QTest::newRow("名前") << u"名前"_s << u"fullname"_s;
        QTest::newRow("名 padded is still exact") << u"\u3000名 "_s << u"givenname"_s;
        QTest::newRow("FirstName") << u"FirstName"_s << u"givenname"_s;
        QTest::newRow("firstname") << u"firstname"_s << u"givenname"_s;
        QTest::newRow("GivenName") << u"GivenName"_s << u"givenname"_s;
        QTest::newRow("First Name") << u"First Name"_s << u"fullname"_s;
        QTest::newRow("firstName") << u"firstName"_s << u"fullname"_s;
        QTest::newRow("Filename") << u"Filename"_s << u"fullname"_s;
        QTest::newRow("FIRSTNAME, case-sensitive") << u"FIRSTNAME"_s << QString();
        QTest::newRow("NAME, case-sensitive") << u"NAME"_s << QString();
        QTest::newRow("氏名（フリガナ）") << u"氏名（フリガナ）"_s << u"fullname"_s;
        QTest::newRow("カナ氏名") << u"カナ氏名"_s << u"fullname"_s;
        QTest::newRow("姓名") << u"姓名"_s << u"fullname"_s;
        QTest::newRow("宛名") << u"宛名"_s << u"fullname"_s;
        QTest::newRow("連絡先担当") << u"連絡先担当"_s << u"fullname"_s;
        QTest::newRow("ご担当者様") << u"ご担当者様"_s << u"fullname"_s;
        QTest::newRow("担当部署") << u"担当部署"_s << u"fullname"_s;
        QTest::newRow("姓") << u"姓"_s << u"surname"_s;
        QTest::newRow("名字") << u"名字"_s << u"surname"_s;
        QTest::newRow("苗字") << u"苗字"_s << u"surname"_s;
        QTest::newRow("姓（カナ）") << u"姓（カナ）"_s << u"surname"_s;
        QTest::newRow("LastName") << u"LastName"_s << u"fullname"_s;
        QTest::newRow("surname") << u"surname"_s << u"fullname"_s;
        QTest::newRow("名（カナ）") << u"名（カナ）"_s << u"kana"_s;
        QTest::newRow("フリガナ") << u"フリガナ"_s << u"kana"_s;
        QTest::newRow("読み仮名") << u"読み仮名"_s << u"kana"_s;
        QTest::newRow("会社名") << u"会社名"_s << QString();
        QTest::newRow("セイ") << u"セイ"_s << QString();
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

        const QString full = u"fullname"_s;
        QTest::newRow("full 山田太郎") << u"山田太郎"_s << full << true;
        QTest::newRow("full 田中 太郎") << u"田中 太郎"_s << full << true;
        QTest::newRow("full 佐々木 ideographic space 健") << u"佐々木\u3000健"_s << full << true;
        QTest::newRow("full 長谷川") << u"長谷川"_s << full << true;
        QTest::newRow("full タナカ タロウ") << u"タナカ\u3000タロウ"_s << full << true;
        QTest::newRow("full padded value is stripped") << u"\u3000 山田太郎\n"_s << full << true;
        QTest::newRow("full 森太郎, one-character surname") << u"森太郎"_s << full << false;
        QTest::newRow("full 林") << u"林"_s << full << false;
        QTest::newRow("full ワタナベ ケン, four-character reading") << u"ワタナベ\u3000ケン"_s << full << false;
        QTest::newRow("full Taro Yamada") << u"Taro Yamada"_s << full << false;
        QTest::newRow("full 東京都") << u"東京都"_s << full << false;

        const QString sur = u"surname"_s;
        QTest::newRow("surname 森 whole") << u"森"_s << sur << true;
        QTest::newRow("surname 山 whole") << u"山"_s << sur << true;
        QTest::newRow("surname ワタナベ whole") << u"ワタナベ"_s << sur << true;
        QTest::newRow("surname 山田様 by prefix") << u"山田様"_s << sur << true;
        QTest::newRow("surname 森様, one character only whole") << u"森様"_s << sur << false;

        const QString given = u"givenname"_s;
        QTest::newRow("given 太郎") << u"太郎"_s << given << true;
        QTest::newRow("given さくら") << u"さくら"_s << given << true;
        QTest::newRow("given 健一郎") << u"健一郎"_s << given << true;
        QTest::newRow("given 太郎 ideographic space") << u"太郎\u3000"_s << given << true;
        QTest::newRow("given 一二三四 four") << u"一二三四"_s << given << true;
        QTest::newRow("given アキラ katakana") << u"アキラ"_s << given << false;
        QTest::newRow("given 一二三四五 five") << u"一二三四五"_s << given << false;
        QTest::newRow("given 佐々 iteration mark") << u"佐々"_s << given << false;
        QTest::newRow("given 㐂 extension A") << u"\u3402"_s << given << false;
        QTest::newRow("given 﨑 compatibility") << u"\uFA11"_s << given << false;
        QTest::newRow("given 𠮷 beyond the BMP") << u"\U00020BB7"_s << given << false;
        QTest::newRow("given 太 郎 inner space") << u"太 郎"_s << given << false;

        const QString kana = u"kana"_s;
        QTest::newRow("kana ヤマダ タロウ") << u"ヤマダ\u3000タロウ"_s << kana << true;
        QTest::newRow("kana やまだ たろう") << u"やまだ たろう"_s << kana << true;
        QTest::newRow("kana ヴィクトリア") << u"ヴィクトリア"_s << kana << true;
        QTest::newRow("kana line feed inside") << u"ヤマダ\nタロウ"_s << kana << true;
        QTest::newRow("kana U+001C inside") << u"ヤマダ\u001Cタロウ"_s << kana << true;
        QTest::newRow("kana sound marks") << u"か゛き゜"_s << kana << true;
        QTest::newRow("kana 12 characters") << u"アイウエオカキクケコサシ"_s << kana << true;
        QTest::newRow("kana 13 characters") << u"アイウエオカキクケコサシス"_s << kana << false;
        QTest::newRow("kana ア one character") << u"ア"_s << kana << false;
        QTest::newRow("kana ぁいう small ぁ") << u"ぁいう"_s << kana << false;
        QTest::newRow("kana ヶ") << u"ヶヤマ"_s << kana << false;
        QTest::newRow("kana half-width") << u"ﾔﾏﾀﾞ"_s << kana << false;
        QTest::newRow("kana with kanji") << u"ヤマ田"_s << kana << false;

        const QString kinds[] = { full, sur, given, kana };
        for (const QString &placeholder : { u"None"_s, u"-"_s, u"\uFF0D"_s, u"\u2014"_s, u"N/A"_s, u" "_s }) {
            for (const QString &kind : kinds)
                QTest::addRow("placeholder %s under %s", qPrintable(placeholder), qPrintable(kind))
                    << placeholder << kind << false;
        }
        QTest::newRow("n/a lower case is no hit") << u"n/a"_s << kana << false;
        QTest::newRow("unknown kind") << u"山田太郎"_s << u"company"_s << false;
        QTest::newRow("no kind") << u"山田太郎"_s << QString() << false;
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
        QTest::newRow("empty and None left out, dash counted") << QStringList { u"山田太郎"_s, u"佐藤花子"_s, u""_s,
            u"None"_s, u"-"_s } << u"fullname"_s << 2.0 / 3.0;
        QTest::newRow("no cells") << QStringList {} << u"fullname"_s << 0.0;
        QTest::newRow("only blank and None")
            << QStringList { QString(), u""_s, u" \u3000"_s, u"None"_s, u" None\u3000"_s } << u"fullname"_s << 0.0;
        QTest::newRow("exactly three in five")
            << QStringList { u"山田"_s, u"鈴木"_s, u"田中"_s, u"会議室"_s, u"備品"_s } << u"fullname"_s << 0.6;
        QTest::newRow("N/A lowers the rate") << QStringList { u"太郎"_s, u"N/A"_s } << u"givenname"_s << 0.5;
        QTest::newRow("none is case-sensitive") << QStringList { u"森"_s, u"none"_s } << u"surname"_s << 0.5;
    }
    void hitRate()
    {
        QFETCH(QStringList, cells);
        QFETCH(QString, kind);
        QFETCH(double, rate);
        // Exact: 3/5 must compare equal to 0.6 so that it meets the threshold.
        QVERIFY2(hit_rate(cells, kind) == rate, qPrintable(QString::number(hit_rate(cells, kind), 'g', 17)));
    }

    // --- which cells of a taken line are proposed ---

    void candidateText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("proposed");
        QTest::newRow("kanji name") << u"山田太郎"_s << true;
        QTest::newRow("Latin name") << u"Smith"_s << true;
        QTest::newRow("half-width katakana") << u"\uFF7B\uFF84\uFF73"_s << true;
        QTest::newRow("beyond the BMP") << u"\U00020BB7田"_s << true;
        QTest::newRow("one letter among digits") << u"A-1"_s << true;
        QTest::newRow("lower-case n/a is no placeholder") << u"n/a"_s << true;
        QTest::newRow("empty") << u""_s << false;
        for (const QString &placeholder : { u"None"_s, u"-"_s, u"\uFF0D"_s, u"\u2014"_s, u"N/A"_s })
            QTest::addRow("placeholder %s", qPrintable(placeholder)) << placeholder << false;
        QTest::newRow("digit 0") << u"0"_s << false;
        QTest::newRow("year") << u"2024"_s << false;
        QTest::newRow("full-width digits") << u"\uFF12\uFF10\uFF12\uFF14"_s << false;
        QTest::newRow("phone number") << u"03-1234-5678"_s << false;
        QTest::newRow("circled number") << u"\u2460"_s << false;
        QTest::newRow("ideographic zero") << u"\u3007"_s << false;
        QTest::newRow("prolonged sound mark") << u"\u30FC"_s << false;
        QTest::newRow("half-width prolonged sound mark") << u"\uFF70"_s << false;
        QTest::newRow("marks and symbols") << u"\u3003\u30FB\uFF0A\u25CB"_s << false;
    }
    void candidateText()
    {
        QFETCH(QString, text);
        QFETCH(bool, proposed);
        QCOMPARE(is_candidate(text), proposed);
    }

    // --- candidates from documents ---

    void documentCandidates_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("expected");
        // Workbook: 氏名 hits 3 of 4 only because 0, 0.0, false and a zero duration read as empty
        // and the text "None" is left out (it is no candidate either); the formula gives its saved
        // result, the one saved without a result reads empty; 担当者 hits exactly 3 of 5; the text
        // 0 counts in the rate but is no candidate; a column under the threshold, one-row and
        // one-column sheets and the hidden half of a merged header give nothing; a row header takes
        // the names to its right; names met twice appear once; ｻﾄｳ sorts before 𠮷 by code point.
        QTest::newRow("workbook sheets") << u"names.xlsx"_s << workbookNames;
        // Word: a header merged over two grid columns heads both; a row header merged down heads
        // both rows; a cell's two paragraphs join with a line feed; "None" is no candidate; the
        // nested table is neither read into its cell nor examined; the one-row table is skipped.
        QTest::newRow("Word tables") << u"names.docx"_s << wordNames;
        // Presentation: a line break reads U+000B; a cell covered by a merge gives its own text;
        // a cell without a text frame reads empty; a row exactly at the threshold is taken; the
        // table in a group and the one-column table are not examined.
        QTest::newRow("presentation tables") << u"names.pptx"_s << presentationNames;
        // A name column where offices put -, －, —, ー, N/A, None, the text 0 and the number 2024 for a
        // missing name: they take part in the rate, yet proposing them would mask every 0 and every
        // dash of the document. The subject column beside it has no name header.
        QTest::newRow("placeholders in a name column")
            << u"placeholders.xlsx"_s
            << QStringList { u"中村六郎"_s, u"伊藤四郎"_s, u"佐藤花子"_s, u"加藤八郎"_s, u"小林七郎"_s, u"山田太郎"_s,
                   u"木村九郎"_s, u"渡辺五郎"_s, u"田中三郎"_s, u"鈴木一郎"_s, u"高橋次郎"_s };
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
        const QString path = workbook_builder::write(dir.filePath(u"grid.xlsx"_s), { { { "S", part } }, {}, {}, {}, {} });
        QCOMPARE(analyze_excel(path), (QStringList { u"佐藤花子"_s, u"山田太郎"_s, u"東京都"_s, u"鈴木一郎"_s }));
    }

    void thresholdIsPassedOn()
    {
        // The row 名字 | 佐藤 山田 鈴木 さとう Smith hits 3 of 5: taken at 0.6, not at 0.7.
        const QStringList names = analyze_file(fixture(u"names.pptx"_s), 0.7);
        QVERIFY(names.contains(u"山田"_s)); // also in a row that hits 4 of 4
        for (const QString &name : { u"Smith"_s, u"さとう"_s, u"佐藤"_s, u"鈴木"_s })
            QVERIFY2(!names.contains(name), qPrintable(name));
    }

    void pathChoosesTheAnalysis_data()
    {
        QTest::addColumn<QString>("fixtureName");
        QTest::addColumn<QString>("copyName");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("upper-case workbook extension") << u"names.xlsx"_s << u"Report.XLSX"_s << workbookNames;
        QTest::newRow("old workbook extension") << u"names.xlsx"_s << u"names.xls"_s << QStringList();
        QTest::newRow("upper-case extension") << u"names.pptx"_s << u"Slides.PPTX"_s << presentationNames;
        QTest::newRow("dots in the file name") << u"names.docx"_s << u"minutes.final.docx"_s << wordNames;
        QTest::newRow("dot only in a folder name") << u"names.docx"_s << u"work.2024/memo"_s << QStringList();
        QTest::newRow("other extension") << u"names.docx"_s << u"names.csv"_s << QStringList();
        QTest::newRow("trailing dot") << u"names.docx"_s << u"names.docx."_s << QStringList();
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
        QTest::newRow("Word row that starts late") << fixture(u"late_row.docx"_s);
        QTest::newRow("damaged Word document") << fixture(u"damaged.docx"_s);
        QTest::newRow("damaged workbook") << fixture(u"damaged.xlsx"_s);
        QTest::newRow("missing file") << fixture(u"no_such_file.pptx"_s);
    }
    void failureGivesNoCandidates()
    {
        QFETCH(QString, path);
        QCOMPARE(analyze_file(path), QStringList());
    }

    void analysisFunctionsReportTheirFailure()
    {
        QVERIFY_THROWS_EXCEPTION(Error, analyze_docx(fixture(u"late_row.docx"_s)));
        QVERIFY_THROWS_EXCEPTION(Error, analyze_docx(fixture(u"damaged.docx"_s)));
        QVERIFY_THROWS_EXCEPTION(Error, analyze_pptx(fixture(u"names.docx"_s)));
        QVERIFY_THROWS_EXCEPTION(Error, analyze_excel(fixture(u"damaged.xlsx"_s)));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY_THROWS_EXCEPTION(Error, analyze_excel(copyAs(dir, u"names.xlsx"_s, u"Old.XLS"_s)));
    }
};

QTEST_APPLESS_MAIN(TestTableAnalyzer)
#include "test_table_analyzer.moc"
