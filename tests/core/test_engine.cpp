/*
 * Tests text masking end to end: first the patterns that find amounts, phone numbers, mail
 * addresses, postal addresses and tokens, then the engine that replaces what they find, then the
 * way back. The table tests feed a text and its options through a new engine and compare both the
 * masked text and the ordered mapping. The restore tests hand such a mapping back, whole or in
 * pieces. Two random tests with fixed seeds check rules that hand-picked rows could miss, and the
 * last test checks that background work stays on its threads and delivers its results and
 * exceptions through futures.
 */
#include "engine/background.h"
#include "engine/engine.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QThread>

#include <stdexcept>

using namespace Qt::StringLiterals;

using namespace verindo;

using Pairs = std::vector<std::pair<QString, QString>>;
// Lets test columns hold the type in a QVariant. The alias is needed here: the comma inside the
// pair's template arguments would split the macro's argument in two.
Q_DECLARE_METATYPE(Pairs)
Q_DECLARE_METATYPE(MaskingOptions)

namespace {

// Collects the whole match of every hit, left to right and without overlaps, so an expected list
// also fixes the order and repeats. A text that is not valid UTF-16 yields nothing here, which is
// why the lone surrogate test goes through the engine instead.
QStringList matches(const QRegularExpression &pattern, const QString &text)
{
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found << it.next().captured(0);
    return found;
}

// Rows name their pattern by a string, so that a failing row shows which one was meant. A name
// that is not listed falls through to the token pattern; the "token" rows rely on that, and a
// misspelt name would silently test the wrong pattern.
const QRegularExpression &patternNamed(const QString &name)
{
    if (name == u"money"_s)
        return MONEY();
    if (name == u"phone"_s)
        return PHONE();
    if (name == u"email"_s)
        return EMAIL();
    if (name == u"address"_s)
        return ADDRESS();
    return PSEUDO_PAT();
}

// The fields are set by position, so a change of their order in MaskingOptions would quietly
// switch other patterns on in these tests.
MaskingOptions allOptions()
{
    return {true, true, true, true};
}

// Keeps the last two categories off, so that a row sees tokens only from amounts, phone numbers
// and its free words.
MaskingOptions only(bool money, bool phone = false)
{
    return {money, phone, false, false};
}

// Gives the pairs in the mapping's own order. Comparing this list, rather than single lookups,
// also tests the order in which tokens were issued.
Pairs pairsOf(const Mapping &mapping)
{
    return mapping.pairs();
}

// Inserts in list order, which matters where two values share one token: the restore test expects
// the later one to win.
Mapping mappingOf(const Pairs &pairs)
{
    Mapping mapping;
    for (const auto &[value, token] : pairs)
        mapping.insert(value, token);
    return mapping;
}

} // namespace

// QTest calls every private slot as a test, and runs a slot once per row when a slot of the same
// name with "_data" exists. Helpers therefore stay outside the class. The tests share no engine,
// so their order does not matter.
class TestEngine : public QObject
{
    Q_OBJECT

private slots:
    // Each row pins one edge of a pattern: what starts a match, what ends it and what must be
    // passed over. Column names here must equal the names fetched in the test below.
    void patternsFindTheirValues_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        const QString money = u"money"_s;
        // An amount opened by a currency mark ends with its digits and does not take the unit:
        // ¥1,000円 gives ¥1,000 and leaves 円 in the text.
        QTest::newRow("money: 円 after a currency mark stays out") << money << u"¥1,000円"_s << QStringList{u"¥1,000"_s};
        QTest::newRow("money: full-width digits and comma")
            << money << u"１，２００円"_s << QStringList{u"１，２００円"_s};
        QTest::newRow("money: decimals and triangle")
            << money << u"12.5万円と△1,200円"_s << QStringList{u"12.5万円"_s, u"△1,200円"_s};
        QTest::newRow("money: currency code in capitals only") << money << u"usd 100"_s << QStringList{};
        QTest::newRow("money: a decimal point ends a marked amount") << money << u"$12.50"_s << QStringList{u"$12"_s};
        // The longer unit has to be tried first. Otherwise 5万円 would be cut to 5万 and a stray 円
        // would stay behind the token.
        QTest::newRow("money: 万円 before 万") << money << u"5万円と5万人"_s << QStringList{u"5万円"_s, u"5万"_s};
        // 千 alone is no unit: 3千 is passed over, while 1000千円 and 3千万円 are found in a later row.
        QTest::newRow("money: digits without a unit word") << money << u"3千と1000"_s << QStringList{};
        QTest::newRow("money: currency code stops at a point") << money << u"USD1.5"_s << QStringList{u"USD1"_s};
        // Commas and spaces may stand inside the run, but after a mark it must end on a digit: ",
        // 2" is taken in, 件 is not.
        QTest::newRow("money: commas and spaces inside the run")
            << money << u"¥ 1,000, 2件"_s << QStringList{u"¥ 1,000, 2"_s};
        QTest::newRow("money: trailing comma after a mark stays out")
            << money << u"¥1,000,"_s << QStringList{u"¥1,000"_s};
        // Unlike after a mark, the run after a currency code may end on a comma, so the same
        // "1,000," gives two different results in these neighbouring rows.
        QTest::newRow("money: trailing comma after a code stays in")
            << money << u"USD 1,000,"_s << QStringList{u"USD 1,000,"_s};
        QTest::newRow("money: a lone full-width comma before 円") << money << u"，円"_s << QStringList{u"，円"_s};
        QTest::newRow("money: unit words") << money << u"1000千円超、3千万円、1,234億円"_s
                                           << QStringList{u"1000千円"_s, u"3千万円"_s, u"1,234億円"_s};
        QTest::newRow("money: a line feed inside the run") << money << u"¥\n100"_s << QStringList{u"¥\n100"_s};
        QTest::newRow("money: U+001C is white space") << money << u"¥\u001C100"_s << QStringList{u"¥\u001C100"_s};
        QTest::newRow("money: zero-width space is not") << money << u"¥\u200B100"_s << QStringList{};
        QTest::newRow("money: digits of other scripts") << money << u"٣万円"_s << QStringList{u"٣万円"_s};
        QTest::newRow("money: empty text") << money << QString() << QStringList{};

        const QString phone = u"phone"_s;
        QTest::newRow("phone: separators may differ")
            << phone << u"012-345-6789、090ー0000ー0000、012-345ー6789、03・1234−5678"_s
            << QStringList{u"012-345-6789"_s, u"090ー0000ー0000"_s, u"012-345ー6789"_s, u"03・1234−5678"_s};
        // Only the leading zero has to be ASCII; the digits after it may be full-width. The next
        // row shows that a full-width zero is refused.
        QTest::newRow("phone: full-width digits after an ASCII zero")
            << phone << u"0１２-３４５-６７８９"_s << QStringList{u"0１２-３４５-６７８９"_s};
        QTest::newRow("phone: no full-width zero, hyphen or missing separators")
            << phone << u"０１２-３４５-６７８９ 012－345－6789 0123456789"_s << QStringList{};
        // The last group takes at most four digits, so 090-1234-56789 is masked as 090-1234-5678
        // and the 9 stays in the text.
        QTest::newRow("phone: a long last group is cut")
            << phone << u"090-1234-56789"_s << QStringList{u"090-1234-5678"_s};
        // The pattern does not look at what stands before the zero: in 1012-345-6789 the match
        // starts at the second character.
        QTest::newRow("phone: no boundary test") << phone << u"1012-345-6789"_s << QStringList{u"012-345-6789"_s};

        const QString email = u"email"_s;
        QTest::newRow("email: dotted local part and domain")
            << email << u"taro.yamada@example.co.jp"_s << QStringList{u"taro.yamada@example.co.jp"_s};
        QTest::newRow("email: a last label of one letter") << email << u"taro@example.c"_s << QStringList{};
        // The domain's last label takes letters only, so the full stop after the first address and
        // the 123 after the second both stay in the text.
        QTest::newRow("email: full stop and digits after it stay out")
            << email << u"taro@example.com. jiro@example.com123"_s
            << QStringList{u"taro@example.com"_s, u"jiro@example.com"_s};
        // The full-width ｙ stands directly before the @ and is not allowed there, so no local part
        // is left and nothing matches.
        QTest::newRow("email: full-width letters end the address") << email << u"taroｙ@example.com"_s << QStringList{};

        const QString address = u"address"_s;
        QTest::newRow("address: white space ends it")
            << address << u"東京都テスト区1-2-3 テストビル"_s << QStringList{u"東京都テスト区1-2-3"_s};
        QTest::newRow("address: punctuation ends it") << address << u"京都府京都市、"_s << QStringList{u"京都府京都市"_s};
        QTest::newRow("address: nothing after the prefecture") << address << u"大阪府。"_s << QStringList{};
        // A prefecture name needs at least two more allowed characters. This keeps a bare mention
        // of a prefecture from being masked.
        QTest::newRow("address: one allowed character is too few") << address << u"東京都あ テスト"_s << QStringList{};
        QTest::newRow("address: two are enough") << address << u"東京都あい テスト"_s << QStringList{u"東京都あい"_s};
        QTest::newRow("address: at most thirty after the prefecture")
            << address << u"北海道"_s + QString(40, u'一') << QStringList{u"北海道"_s + QString(30, u'一')};
        // 京都府 also starts inside this text, at its second character. The match from 東京都 begins
        // earlier and takes 府中市 as its rest, so only one address may come out.
        QTest::newRow("address: the scan goes on after a match")
            << address << u"東京都府中市"_s << QStringList{u"東京都府中市"_s};
        QTest::newRow("address: U+001C ends it") << address << u"沖縄県那覇市\u001C1"_s << QStringList{u"沖縄県那覇市"_s};
        // Thirty-one such characters follow the prefecture and thirty are taken. They fill sixty
        // UTF-16 units, so a limit that counted units would stop after fifteen.
        QTest::newRow("address: characters outside the BMP count once")
            << address << u"北海道"_s + u"\U00020B9F"_s.repeated(31)
            << QStringList{u"北海道"_s + u"\U00020B9F"_s.repeated(30)};

        const QString token = u"token"_s;
        QTest::newRow("token: issued token") << token << u"≪仮X-001≫"_s << QStringList{u"≪仮X-001≫"_s};
        QTest::newRow("token: nothing between the marks") << token << u"≪仮≫"_s << QStringList{};
        // The match runs from the first opening mark to the first closing one, so a stray ≪仮 in
        // front of a token is taken into it.
        QTest::newRow("token: from the first opening mark")
            << token << u"≪仮≪仮X-001≫"_s << QStringList{u"≪仮≪仮X-001≫"_s};
        QTest::newRow("token: broken by a line feed") << token << u"≪仮X-\n001≫"_s << QStringList{u"≪仮X-\n001≫"_s};
    }
    void patternsFindTheirValues()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(matches(patternNamed(pattern), text), expected);
    }

    // Holds the hand-written address search to the pattern's results: both must report the same
    // spans, in the same order, on random texts. Whoever changes the pattern or the search has to
    // change both.
    void addressSearchAgreesWithTheScan()
    {
        // Pieces that make names, near-names, names inside names, stops and characters outside the BMP.
        static const QStringList pieces{u"東京都"_s, u"京都府"_s, u"府中市"_s, u"北海道"_s, u"神奈川県"_s,
                                        u"東京"_s,   u"都"_s,     u"あ"_s,     u"1-2"_s,    u" "_s,
                                        u"。"_s,     u"\n"_s,    u"\U00020B9F"_s, u"鹿児島"_s, u"県"_s};
        // The fixed seed makes a failing round come back on the next run. A round joins 0 to 39
        // pieces, so empty texts are covered too.
        QRandomGenerator random(47);
        for (int round = 0; round < 3000; ++round) {
            QString text;
            for (int i = int(random.bounded(40)); i > 0; --i)
                text += pieces.at(int(random.bounded(qsizetype(pieces.size()))));
            QStringList scanned;
            for (auto it = ADDRESS().globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                // Start and length are written as text, such as "3+8", so that two QStringLists
                // can be compared directly.
                scanned << u"%1+%2"_s.arg(match.capturedStart(0)).arg(match.capturedLength(0));
            }
            QStringList searched;
            for (const TextSpan &span : findAddresses(text))
                searched << u"%1+%2"_s.arg(span.start).arg(span.end - span.start);
            QVERIFY2(searched == scanned, qPrintable(text));
        }
        // Positions are in UTF-16 units while the limit counts characters: three units for 北海道,
        // then thirty characters of two units each, so the span ends at 63.
        QCOMPARE(findAddresses(u"北海道"_s + u"\U00020B9F"_s.repeated(40)).front().end, 3 + 60);
    }

    void prefectureListIsComplete()
    {
        // The names are alternatives parted by bars, so splitting gives one entry per prefecture.
        // The first, thirteenth and last entries are checked to catch a shifted or reordered list.
        const QStringList prefectures = PREFS().split(u'|');
        QCOMPARE(prefectures.size(), 47);
        QCOMPARE(prefectures.first(), u"北海道"_s);
        QCOMPARE(prefectures.at(12), u"東京都"_s);
        QCOMPARE(prefectures.last(), u"沖縄県"_s);
        // 中央 has exactly the two characters an address needs after the prefecture, so each name is
        // tried with the shortest rest that can match.
        for (const QString &prefecture : prefectures)
            QVERIFY2(ADDRESS().match(prefecture + u"中央"_s).hasMatch(), qPrintable(prefecture));
        QCOMPARE(pseudoPatternText(), PSEUDO_PAT().pattern());
    }

    // Numbers go by length, not by place in the text: ¥1,250,000 has ten characters and takes 001,
    // while 5万円 has three and takes 002 although it stands first. Free words are trimmed, empty
    // and repeated ones dropped, and 北斗 gets a token although the text does not hold it.
    void maskingFollowsTheExample()
    {
        MaskingEngine engine;
        const QString masked = engine.mask_text(u"青葉の見積は5万円、確定額は¥1,250,000です。青葉 03-1234-5678"_s,
                                                only(true, true), {u"青葉"_s, u" 北斗 "_s, QString(), u"青葉"_s});
        QCOMPARE(masked, u"≪仮X-001≫の見積は≪仮$-002≫、確定額は≪仮$-001≫です。≪仮X-001≫ ≪仮T-001≫"_s);
        QCOMPARE(pairsOf(engine.get_mapping()), (Pairs{{u"03-1234-5678"_s, u"≪仮T-001≫"_s},
                                                      {u"¥1,250,000"_s, u"≪仮$-001≫"_s},
                                                      {u"5万円"_s, u"≪仮$-002≫"_s},
                                                      {u"青葉"_s, u"≪仮X-001≫"_s},
                                                      {u"北斗"_s, u"≪仮X-002≫"_s}}));
    }

    // Rows give the masked text and the whole mapping in issuing order: longer values first, equal
    // lengths in the order they were collected. Each category counts for itself, so several tokens
    // can carry the number 001.
    void masksTextAndIssuesTokens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<MaskingOptions>("options");
        QTest::addColumn<QStringList>("freeWords");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<Pairs>("mapping");

        QTest::newRow("nothing to hide") << u"¥100"_s << MaskingOptions{} << QStringList{u"　"_s} << u"¥100"_s
                                         << Pairs{};
        QTest::newRow("empty text still issues the free word")
            << QString() << MaskingOptions{} << QStringList{u"青葉"_s} << QString()
            << Pairs{{u"青葉"_s, u"≪仮X-001≫"_s}};
        QTest::newRow("blank and repeated free words")
            << u"青葉"_s << MaskingOptions{}
            << QStringList{QString(), u"  "_s, u"\u3000"_s, u"\u001C\t"_s, u"青葉"_s, u"\u3000青葉 "_s}
            << u"≪仮X-001≫"_s << Pairs{{u"青葉"_s, u"≪仮X-001≫"_s}};
        // The number is both a free word and a phone number. It may get only one token, and the
        // free word's X token wins, so no T token appears in the mapping.
        QTest::newRow("a free word wins over a pattern")
            << u"TEL 03-1234-5678"_s << only(false, true) << QStringList{u"03-1234-5678"_s} << u"TEL ≪仮X-001≫"_s
            << Pairs{{u"03-1234-5678"_s, u"≪仮X-001≫"_s}};
        QTest::newRow("one value several times, equal lengths in text order")
            << u"¥100と¥200と¥100"_s << only(true) << QStringList{} << u"≪仮$-001≫と≪仮$-002≫と≪仮$-001≫"_s
            << Pairs{{u"¥100"_s, u"≪仮$-001≫"_s}, {u"¥200"_s, u"≪仮$-002≫"_s}};
        QTest::newRow("full-width forms are other values")
            << u"¥1,000と￥1,000、5万円と５万円"_s << only(true) << QStringList{}
            << u"≪仮$-001≫と≪仮$-002≫、≪仮$-003≫と≪仮$-004≫"_s
            << Pairs{{u"¥1,000"_s, u"≪仮$-001≫"_s},
                     {u"￥1,000"_s, u"≪仮$-002≫"_s},
                     {u"5万円"_s, u"≪仮$-003≫"_s},
                     {u"５万円"_s, u"≪仮$-004≫"_s}};
        // The list names the shorter word first, yet 青葉商事 must be replaced before 青葉. Otherwise
        // the longer name would be split into a token followed by 商事.
        QTest::newRow("a value inside a longer value")
            << u"青葉商事と青葉"_s << MaskingOptions{} << QStringList{u"青葉"_s, u"青葉商事"_s}
            << u"≪仮X-001≫と≪仮X-002≫"_s << Pairs{{u"青葉商事"_s, u"≪仮X-001≫"_s}, {u"青葉"_s, u"≪仮X-002≫"_s}};
        QTest::newRow("a value only inside a longer one keeps its token")
            << u"確定額は¥1,250,000です"_s << only(true) << QStringList{u"1,250,000"_s} << u"確定額は≪仮$-001≫です"_s
            << Pairs{{u"¥1,250,000"_s, u"≪仮$-001≫"_s}, {u"1,250,000"_s, u"≪仮X-001≫"_s}};
        // 仮 is also a part of every token. Replacing value after value in the text already masked
        // would turn it up inside ≪仮$-001≫ and ruin that token, so placed tokens must not be
        // searched again.
        QTest::newRow("a short free word never breaks a placed token")
            << u"¥500と仮の話"_s << only(true) << QStringList{u"仮"_s} << u"≪仮$-001≫と≪仮X-001≫の話"_s
            << Pairs{{u"¥500"_s, u"≪仮$-001≫"_s}, {u"仮"_s, u"≪仮X-001≫"_s}};
        // The same rule at its hardest: X, 00, 1 and ≫ all occur in token text. By length, ¥100
        // comes first, then 00, then the three single characters in list order.
        QTest::newRow("pieces of token text as free words")
            << u"¥100とXと00と1と≫"_s << only(true) << QStringList{u"X"_s, u"00"_s, u"1"_s, u"≫"_s}
            << u"≪仮$-001≫と≪仮X-002≫と≪仮X-001≫と≪仮X-003≫と≪仮X-004≫"_s
            << Pairs{{u"¥100"_s, u"≪仮$-001≫"_s},
                     {u"00"_s, u"≪仮X-001≫"_s},
                     {u"X"_s, u"≪仮X-002≫"_s},
                     {u"1"_s, u"≪仮X-003≫"_s},
                     {u"≫"_s, u"≪仮X-004≫"_s}};
        // 𠮟責 is two characters but three UTF-16 units, abc is three of both. Counting units would
        // make a tie, and list order would then give 𠮟責 the number 001 instead of 002.
        QTest::newRow("lengths count code points, not UTF-16 units")
            << u"\U00020B9F責とabc"_s << MaskingOptions{} << QStringList{u"\U00020B9F責"_s, u"abc"_s}
            << u"≪仮X-002≫と≪仮X-001≫"_s
            << Pairs{{u"abc"_s, u"≪仮X-001≫"_s}, {u"\U00020B9F責"_s, u"≪仮X-002≫"_s}};
        QTest::newRow("equal lengths keep the order of the list")
            << u"青葉と北斗"_s << MaskingOptions{} << QStringList{u"北斗"_s, u"青葉"_s}
            << u"≪仮X-002≫と≪仮X-001≫"_s << Pairs{{u"北斗"_s, u"≪仮X-001≫"_s}, {u"青葉"_s, u"≪仮X-002≫"_s}};
        QTest::newRow("every category")
            << u"送付先：東京都千代田区1-1 まで、費用は5万円、連絡は03-1234-5678 / taro@example.co.jp"_s
            << allOptions() << QStringList{}
            << u"送付先：≪仮A-001≫ まで、費用は≪仮$-001≫、連絡は≪仮T-001≫ / ≪仮M-001≫"_s
            << Pairs{{u"taro@example.co.jp"_s, u"≪仮M-001≫"_s},
                     {u"03-1234-5678"_s, u"≪仮T-001≫"_s},
                     {u"東京都千代田区1-1"_s, u"≪仮A-001≫"_s},
                     {u"5万円"_s, u"≪仮$-001≫"_s}};
        QTest::newRow("switched-off patterns collect nothing")
            << u"5万円 03-1234-5678"_s << MaskingOptions{false, false, true, true} << QStringList{}
            << u"5万円 03-1234-5678"_s << Pairs{};
    }
    void masksTextAndIssuesTokens()
    {
        QFETCH(QString, text);
        QFETCH(MaskingOptions, options);
        QFETCH(QStringList, freeWords);
        QFETCH(QString, expected);
        QFETCH(Pairs, mapping);
        MaskingEngine engine;
        QCOMPARE(engine.mask_text(text, options, freeWords), expected);
        QCOMPARE(pairsOf(engine.get_mapping()), mapping);
    }

    // Numbers are padded to three digits and grow beyond 999 instead of wrapping or being cut. The
    // thousand words have equal length, so they keep list order and w0042 gets 042. All of them
    // are in the mapping although the text holds only two.
    void tokenNumbersHaveAtLeastThreeDigits()
    {
        QStringList words;
        for (int i = 1; i <= 1000; ++i)
            words << u"w%1"_s.arg(i, 4, 10, QChar(u'0'));
        MaskingEngine engine;
        QCOMPARE(engine.mask_text(u"w0042 w1000"_s, {}, words), u"≪仮X-042≫ ≪仮X-1000≫"_s);
        const Mapping mapping = engine.get_mapping();
        QCOMPARE(mapping.size(), 1000);
        QCOMPARE(mapping.value(u"w0001"_s), u"≪仮X-001≫"_s);
        QCOMPARE(mapping.value(u"w0999"_s), u"≪仮X-999≫"_s);
        QCOMPARE(mapping.pairs().back(), (std::pair{u"w1000"_s, u"≪仮X-1000≫"_s}));
    }

    void everyRunStartsAfresh()
    {
        MaskingEngine engine;
        engine.mask_text(u"¥100と¥200"_s, only(true), {u"青葉"_s});
        // Keeps the first run's mapping to show that a later run leaves a mapping already handed
        // out unchanged: it must still hold its three pairs after the second call.
        const Mapping first = engine.get_mapping();
        // Numbering starts at 001 again without a call to reset, and the mapping that follows
        // holds nothing of the earlier run.
        QCOMPARE(engine.mask_text(u"¥300"_s, only(true), {}), u"≪仮$-001≫"_s);
        QCOMPARE(pairsOf(engine.get_mapping()), (Pairs{{u"¥300"_s, u"≪仮$-001≫"_s}}));
        QCOMPARE(first.size(), 3);
        QCOMPARE(first.value(u"¥200"_s), u"≪仮$-002≫"_s);
        engine.reset();
        QVERIFY(engine.get_mapping().isEmpty());
        engine.mask_text(u"¥300"_s, only(true), {});
        QCOMPARE(engine.get_mapping().value(u"¥300"_s), u"≪仮$-001≫"_s);
    }

    // The last column lists the token shapes still present after restoring, once each and sorted,
    // because the test sorts what the engine returns before comparing.
    void restoresTokens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Pairs>("mapping");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("remaining");

        const Pairs example{{u"03-1234-5678"_s, u"≪仮T-001≫"_s},
                            {u"¥1,250,000"_s, u"≪仮$-001≫"_s},
                            {u"5万円"_s, u"≪仮$-002≫"_s},
                            {u"青葉"_s, u"≪仮X-001≫"_s},
                            {u"北斗"_s, u"≪仮X-002≫"_s}};
        QTest::newRow("known and unknown tokens")
            << u"確定額≪仮$-001≫は≪仮X-001≫が承認。≪仮$-003≫は未定。"_s << example
            << u"確定額¥1,250,000は青葉が承認。≪仮$-003≫は未定。"_s << QStringList{u"≪仮$-003≫"_s};
        QTest::newRow("repeated tokens") << u"≪仮X-001≫と≪仮X-001≫、≪仮Q-7≫と≪仮Q-7≫"_s << example
                                         << u"青葉と青葉、≪仮Q-7≫と≪仮Q-7≫"_s << QStringList{u"≪仮Q-7≫"_s};
        QTest::newRow("empty mapping lists every token shape")
            << u"≪仮Z-9≫と≪仮X-001≫と≪仮X-001≫"_s << Pairs{} << u"≪仮Z-9≫と≪仮X-001≫と≪仮X-001≫"_s
            << QStringList{u"≪仮X-001≫"_s, u"≪仮Z-9≫"_s};
        QTest::newRow("the later value of a shared token wins")
            << u"≪仮X-001≫"_s << Pairs{{u"青葉"_s, u"≪仮X-001≫"_s}, {u"北斗"_s, u"≪仮X-001≫"_s}} << u"北斗"_s
            << QStringList{};
        // The value of the first token holds the text of the second. It must be put in as it is,
        // not restored to AB. Its token shape still counts as remaining, since that list describes
        // the restored text.
        QTest::newRow("a restored value is not scanned again")
            << u"≪仮X-001≫"_s << Pairs{{u"A≪仮X-002≫"_s, u"≪仮X-001≫"_s}, {u"B"_s, u"≪仮X-002≫"_s}}
            << u"A≪仮X-002≫"_s << QStringList{u"≪仮X-002≫"_s};
        // The token pattern would take the whole text as one unknown token. Restoring has to look
        // for the mapping's tokens themselves and so finds the one inside; what is left has no
        // closing mark and is not listed.
        QTest::newRow("a token inside a longer token shape")
            << u"≪仮≪仮X-001≫"_s << example << u"≪仮青葉"_s << QStringList{};
        QTest::newRow("brackets around and between tokens")
            << u"≪≪仮X-001≫≫ ≪仮X-002≫≪仮X-001≫ ≪ ≪仮$-002"_s << example << u"≪青葉≫ 北斗青葉 ≪ ≪仮$-002"_s
            << QStringList{};
        // A key file may hold tokens of any shape; one that is not ≪…≫ is found inside other text too.
        QTest::newRow("a token of another shape")
            << u"ID7と≪仮X-001≫とxID7x"_s << Pairs{{u"青葉"_s, u"≪仮X-001≫"_s}, {u"北斗"_s, u"ID7"_s}}
            << u"北斗と青葉とx北斗x"_s << QStringList{};
        // Both tokens end in the same characters. At the first place ≪a≪b≫ has to win over the ≪b≫
        // inside it, or the result would begin with ≪a北斗.
        QTest::newRow("a token with a bracket inside")
            << u"≪a≪b≫と≪b≫"_s << Pairs{{u"青葉"_s, u"≪a≪b≫"_s}, {u"北斗"_s, u"≪b≫"_s}} << u"青葉と北斗"_s
            << QStringList{};
        // An empty token would match at every position of the text, so it must be skipped.
        QTest::newRow("an empty token is ignored")
            << u"abc"_s << Pairs{{u"青葉"_s, QString()}} << u"abc"_s << QStringList{};
        QTest::newRow("empty text") << QString() << example << QString() << QStringList{};
    }
    void restoresTokens()
    {
        QFETCH(QString, text);
        QFETCH(Pairs, mapping);
        QFETCH(QString, expected);
        QFETCH(QStringList, remaining);
        MaskingEngine engine;
        auto [restored, left] = engine.decrypt_text(text, mappingOf(mapping));
        QCOMPARE(restored, expected);
        // Compared before sorting: looking for tokens in the restored text has to give the same
        // list in the same order as the engine's own answer.
        QCOMPARE(tokensLeft(restored).first, left);
        left.sort();
        QCOMPARE(left, remaining);
        // Restored in pieces, cut wherever they may be, the pieces join into the same text.
        for (const qsizetype size : {1, 2, 3, 7}) {
            QString joined;
            // The pieces are joined in the order they are returned, whichever is finished first.
            // Sizes this small put cuts inside tokens, so a token split between two pieces must
            // still be restored exactly once.
            for (const std::shared_future<QString> &piece : engine.restoreInPieces(text, mappingOf(mapping), size))
                joined += piece.get();
            QVERIFY2(joined == expected, qPrintable(u"pieces of %1: %2"_s.arg(size).arg(joined)));
        }
    }

    void aLoneSurrogateHidesNothing()
    {
        // QRegularExpression refuses a whole text that is not valid UTF-16; one stray half of a pair (from a broken
        // paste) must not let every amount, number and address through unmasked.
        const QString lone(QChar(0xD800));
        MaskingEngine engine;
        const QString text = u"¥100と"_s + lone + u"と03-1234-5678、東京都あ"_s + lone + u"い 以上"_s;
        // The stray half counts as an ordinary character: it stays where it is between two values,
        // and inside an address it is masked along with the rest.
        QCOMPARE(engine.mask_text(text, allOptions(), {}), u"≪仮$-001≫と"_s + lone + u"と≪仮T-001≫、≪仮A-001≫ 以上"_s);
        QCOMPARE(engine.get_mapping().value(u"東京都あ"_s + lone + u"い"_s), u"≪仮A-001≫"_s);

        const auto [restored, remaining] = engine.decrypt_text(u"≪仮X-"_s + lone + u"≫と≪仮$-001≫"_s, {});
        QCOMPARE(remaining, (QStringList{u"≪仮X-"_s + lone + u"≫"_s, u"≪仮$-001≫"_s}));
        QCOMPARE(detect_names(lone + u"山田さん"_s), QStringList{u"山田"_s});
        QCOMPARE(detect_companies(lone + u"テスト株式会社"_s), QStringList{u"テスト株式会社"_s});
        QCOMPARE(scannableText(u"a\U00020B9Fb"_s), u"a\U00020B9Fb"_s);
        // Each unpaired half becomes one U+FFFD, which is one unit for one unit. Positions found
        // in the scannable text therefore fit the original as well, while a proper pair, as in the
        // line before, is left alone.
        QCOMPARE(scannableText(lone + u"a"_s + QChar(0xDC00)), u"\uFFFDa\uFFFD"_s);
    }

    void maskedTextRestoresToTheOriginal()
    {
        // Any text without a token shape of its own comes back whole, whatever the free words hold: this is what
        // a user relies on, and it fails when a later value breaks a placed token or a restored value is rescanned.
        static const QStringList alphabet{u"≪"_s, u"≫"_s, u"仮"_s, u"X"_s, u"-"_s, u"0"_s,
                                          u"1"_s, u"¥"_s, u"万"_s, u"円"_s, u"$"_s, u" "_s};
        // The seed is fixed, so a failure can be repeated. The alphabet is made of the pieces of
        // tokens and amounts, which makes clashes between values and tokens frequent.
        QRandomGenerator random(2024);
        auto randomText = [&](int maxLength) {
            QString text;
            for (int i = int(random.bounded(maxLength + 1)); i > 0; --i)
                text += alphabet.at(int(random.bounded(qsizetype(alphabet.size()))));
            return text;
        };
        MaskingEngine engine;
        for (int round = 0; round < 2000; ++round) {
            const QString text = randomText(24);
            // The alphabet can spell a whole token such as ≪仮X-001≫. A text that already holds one
            // could not be told from a masked text, so the promise does not cover it and the round
            // is skipped.
            if (text.contains(PSEUDO_PREFIX))
                continue;
            QStringList words;
            // Up to four words of up to three pieces each; empty, blank and repeated words occur
            // and have to be coped with.
            for (int i = int(random.bounded(5)); i > 0; --i)
                words << randomText(3);
            const QString masked = engine.mask_text(text, allOptions(), words);
            const auto [restored, remaining] = engine.decrypt_text(masked, engine.get_mapping());
            if (restored != text)
                QFAIL(qPrintable(u"%1 with %2 masked to %3, restored to %4"_s.arg(text, words.join(u'|'), masked,
                                                                                      restored)));
            QVERIFY(remaining.isEmpty());
        }
    }

    void workLanesStayOnTheirThreads_data()
    {
        QTest::addColumn<int>("lanes");
        QTest::newRow("two lanes") << 2;
        QTest::newRow("no lane: on the calling thread") << 0;
    }

    // Adds forty jobs and reads their futures only after the lanes are destroyed, so jobs still
    // waiting at that moment must be finished rather than dropped.
    void workLanesStayOnTheirThreads()
    {
        QFETCH(int, lanes);
        std::vector<std::future<std::pair<int, QThread *>>> results;
        {
            WorkLanes threads(lanes);
            for (int i = 0; i < 40; ++i) {
                results.push_back(threads.add([i] {
                    // The short sleep makes adding jobs faster than doing them, so a queue builds
                    // up behind the lanes.
                    QThread::usleep(200);
                    return std::pair{i, QThread::currentThread()};
                }));
            }
        }
        QSet<QThread *> used;
        for (int i = 0; i < 40; ++i) {
            const auto [index, thread] = results[size_t(i)].get();
            // The futures are read in the order the jobs were added, so each one must carry the
            // result of its own job.
            QCOMPARE(index, i);
            used.insert(thread);
        }
        if (lanes == 0) {
            QCOMPARE(used, QSet<QThread *>{QThread::currentThread()});
        } else {
            // An upper bound only: how jobs spread over the lanes is up to the scheduler, and one
            // lane may do them all. The calling thread, however, must have done none.
            QVERIFY(used.size() <= lanes);
            QVERIFY(!used.contains(QThread::currentThread()));
        }
        // What work throws comes out of its future.
        WorkLanes threads(lanes);
        // With no lanes the job runs on the calling thread, yet its exception must not escape from
        // the call that adds it; it has to wait in the future, as it does with lanes.
        std::future<int> failing = threads.add([]() -> int { throw std::runtime_error("lost"); });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, failing.get());
    }
};

// Runs the tests without creating an application object, so nothing tested here may depend on an
// event loop.
QTEST_APPLESS_MAIN(TestEngine)
#include "test_engine.moc"
