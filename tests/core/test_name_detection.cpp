/*
 * Runs sample texts through detect_names and detect_companies and compares the complete result
 * lists. Each data function fills a table of text and expected list, and the test function of the
 * same name runs once per row. Order and duplicates count in the comparison: hits come grouped by
 * the kind of rule that found them, not by their place in the text. Several rows record deliberate
 * misses, so widening a rule can break them as well as narrowing it.
 */
#include "engine/engine.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace verindo;

class TestNameDetection : public QObject
{
    Q_OBJECT

private slots:
    void detectsPersonNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("さん") << u"山田さん"_s << QStringList{u"山田"_s};
        QTest::newRow("様 before hiragana, punctuation or the end")
            << u"山田様へ、佐藤様。鈴木様"_s << QStringList{u"山田"_s, u"佐藤"_s, u"鈴木"_s};
        QTest::newRow("様 before kanji, katakana or 々") << u"山田様子、山田様ビル、様々な"_s << QStringList{};
        // Before the second 様 stands と佐藤一郎. It begins with a kana, so the whole candidate goes;
        // 佐藤一郎 is not tried in its place.
        QTest::newRow("a kana start is dropped, not retried shorter")
            << u"山田太郎様と佐藤一郎様"_s << QStringList{u"山田太郎"_s};
        QTest::newRow("a particle drops the whole name") << u"担当の山田さんに"_s << QStringList{};
        QTest::newRow("names in kana") << u"ジョン様、担当者：やまだ"_s << QStringList{};
        QTest::newRow("々 is no name character") << u"佐々木さん"_s << QStringList{u"木"_s};
        // This character takes two UTF-16 units, a surrogate pair, and neither counts as kanji, so
        // the name begins after it.
        QTest::newRow("characters outside the BMP are none") << u"\U00020BB7田さん"_s << QStringList{u"田"_s};
        QTest::newRow("at most six before an honorific")
            << u"一二三四五六七八さん"_s << QStringList{u"三四五六七八"_s};
        QTest::newRow("any kanji before a title") << u"営業部長"_s << QStringList{u"営業"_s};
        // Both 代表取締役 and 取締役 would fit as the title; taking the longer name leaves the shorter
        // title.
        QTest::newRow("the longest name before a title") << u"田中代表取締役"_s << QStringList{u"田中代表"_s};
        // The same characters are hit twice: 様 yields 山田部長, then the title 部長 yields 山田.
        QTest::newRow("honorific names come before title names")
            << u"山田部長様"_s << QStringList{u"山田部長"_s, u"山田"_s};
        QTest::newRow("duplicates are kept") << u"山田先生、山田先生"_s << QStringList{u"山田"_s, u"山田"_s};
        QTest::newRow("label with a colon") << u"氏名：山田太郎"_s << QStringList{u"山田太郎"_s};
        QTest::newRow("a space ends a labelled name") << u"氏名：山田 太郎"_s << QStringList{u"山田"_s};
        QTest::newRow("label with a space") << u"名前 山田太郎"_s << QStringList{u"山田太郎"_s};
        QTest::newRow("label at a line end") << u"宛先\n山田太郎"_s << QStringList{u"山田太郎"_s};
        QTest::newRow("U+001C separates like a space") << u"署名\u001C山田"_s << QStringList{u"山田"_s};
        // The colon and two wide spaces make three separators, one over the limit.
        QTest::newRow("at most two separators") << u"氏名：\u3000\u3000山田"_s << QStringList{};
        QTest::newRow("the label must be followed by a separator") << u"担当者名：佐藤"_s << QStringList{};
        QTest::newRow("a labelled name runs on into the sentence") << u"氏名：山田太郎です"_s << QStringList{};
        // The result runs against the text here: the labelled 鈴木 stands first in the text but last
        // in the list.
        QTest::newRow("honorific, then title, then label")
            << u"氏名：鈴木\u3000田中部長\u3000佐藤さん"_s << QStringList{u"佐藤"_s, u"田中"_s, u"鈴木"_s};
        QTest::newRow("empty text") << QString() << QStringList{};
    }
    void detectsPersonNames()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(detect_names(text), expected);
    }

    void detectsCompanyNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("kana belong to the name, no particle filter")
            << u"株式会社テスト商事は本日"_s << QStringList{u"株式会社テスト商事は本日"_s};
        // The suffix form starts earlier in the text, yet the prefix hit is listed first.
        QTest::newRow("prefix form before suffix form")
            << u"本日はテスト株式会社の"_s << QStringList{u"株式会社の"_s, u"本日はテスト株式会社"_s};
        QTest::newRow("one legal form serves both forms")
            << u"テスト株式会社テスト"_s << QStringList{u"株式会社テスト"_s, u"テスト株式会社"_s};
        QTest::newRow("full-width letters are no company characters") << u"株式会社ＡＢＣ"_s << QStringList{};
        QTest::newRow("trailing spaces are stripped, inner ones kept")
            << u"株式会社テスト\u3000。株式会社\u3000テスト、株式会社ABC 。"_s
            << QStringList{u"株式会社テスト"_s, u"株式会社\u3000テスト"_s, u"株式会社ABC"_s};
        QTest::newRow("bracketed forms") << u"テスト（株）、テスト(株)、テスト(有)"_s
                                         << QStringList{u"テスト（株）"_s, u"テスト(株)"_s, u"テスト(有)"_s};
        QTest::newRow("no ASCII-bracket form for 合") << u"テスト商事(合)"_s << QStringList{};
        QTest::newRow("a legal form alone") << u"株式会社"_s << QStringList{};
        QTest::newRow("a name may swallow a legal form")
            << u"A株式会社B株式会社"_s << QStringList{u"株式会社B株式会社"_s, u"A株式会社B株式会社"_s};
        QTest::newRow("ASCII and full-width digits, NPO法人")
            << u"NPO法人テスト１２3"_s << QStringList{u"NPO法人テスト１２3"_s};
        // Of the 25 ア after the legal form 20 are kept; the legal form itself is not counted.
        QTest::newRow("at most twenty after the legal form")
            << u"合同会社"_s + QString(25, u'ア') << QStringList{u"合同会社"_s + QString(20, u'ア')};
        QTest::newRow("empty text") << QString() << QStringList{};
    }
    void detectsCompanyNames()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(detect_companies(text), expected);
    }
};

QTEST_APPLESS_MAIN(TestNameDetection)
#include "test_name_detection.moc"
