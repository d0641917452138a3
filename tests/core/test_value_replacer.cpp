/*
 * Checks replacing many values in one text, where the order of the pairs settles overlaps and
 * placed replacements are not searched again. Fixed tables state the rules by example; random
 * rounds then compare ValueReplacer with replaceOneByOne, a slow model that applies the pairs in
 * turn. The occurrence search has its own model, a plain indexOf loop per value. The random tests
 * use fixed seeds, so a failing round comes back on the next run.
 */
#include "engine/value_replacer.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <map>

using namespace Qt::StringLiterals;

using namespace verindo;

using Pairs = std::vector<std::pair<QString, QString>>;
Q_DECLARE_METATYPE(Pairs)

namespace {

// The behaviour written the slow, obvious way: replace each value in turn in the pieces of original text that are
// still uncovered, keeping every placed replacement as an untouchable piece.
QString replaceOneByOne(const QString &text, const Pairs &pairs, qsizetype *count)
{
    // A stretch of the text under work; joined in order, the pieces give the current text. A
    // placed piece is a replacement and is passed on unsearched.
    struct Piece
    {
        QString text;
        bool placed;
    };
    std::vector<Piece> pieces{{text, false}};
    *count = 0;
    for (const auto &[value, replacement] : pairs) {
        // An empty value would be found at once and leave from where it was, so the inner loop
        // below would not end.
        if (value.isEmpty())
            continue;
        std::vector<Piece> next;
        for (const Piece &piece : pieces) {
            if (piece.placed) {
                next.push_back(piece);
                continue;
            }
            qsizetype from = 0;
            // Example: aaa with the value aa is found at 0, which stores an empty piece and the
            // replacement and moves from to 2. No further match follows, and the rest, a, is
            // stored after the loop.
            for (qsizetype at; (at = piece.text.indexOf(value, from)) >= 0; from = at + value.size()) {
                next.push_back({piece.text.mid(from, at - from), false});
                next.push_back({replacement, true});
                ++*count;
            }
            // Stores what follows the last match, or the whole piece when nothing matched. It may
            // be empty, which does no harm, as a value that is not empty cannot be found in it.
            next.push_back({piece.text.mid(from), false});
        }
        // The next value sees the pieces after a full pass. Because they are searched separately,
        // no match can reach across a replacement, not even across an empty one.
        pieces = std::move(next);
    }
    QString result;
    for (const Piece &piece : pieces)
        result += piece.text;
    return result;
}

QString randomText(QRandomGenerator &random, int maxLength)
{
    // A tiny alphabet makes overlaps and nested values common; 𠮟 (outside the BMP) checks surrogate pairs.
    static const QStringList letters{u"a"_s, u"b"_s, u"c"_s, u"\U00020B9F"_s};
    QString text;
    // bounded excludes its upper limit, so the + 1 lets maxLength occur, and 0 gives an empty
    // text. The length counts letters: with the two-unit one, size() can reach twice maxLength.
    const int length = int(random.bounded(maxLength + 1));
    for (int i = 0; i < length; ++i)
        text += letters.at(int(random.bounded(qsizetype(letters.size()))));
    return text;
}

} // namespace

class TestValueReplacer : public QObject
{
    Q_OBJECT

private slots:
    void replacesAsTheOrderSays_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Pairs>("pairs");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<qsizetype>("count");

        // The first token contains 仮, which is also the second value. That 仮 stays, while the one
        // in the original text is replaced, hence a count of 2.
        QTest::newRow("a later value never matches inside a placed token")
            << u"¥500と仮の話"_s << Pairs{{u"¥500"_s, u"≪仮$-001≫"_s}, {u"仮"_s, u"≪仮X-001≫"_s}}
            << u"≪仮$-001≫と≪仮X-001≫の話"_s << qsizetype(2);
        QTest::newRow("a replacement is not scanned again")
            << u"ab"_s << Pairs{{u"a"_s, u"b"_s}, {u"b"_s, u"c"_s}} << u"bc"_s << qsizetype(2);
        QTest::newRow("no match across an empty replacement")
            << u"abc"_s << Pairs{{u"b"_s, QString()}, {u"ac"_s, u"Y"_s}} << u"ac"_s << qsizetype(1);
        QTest::newRow("occurrences of one value do not overlap, leftmost first")
            << u"aaa"_s << Pairs{{u"aa"_s, u"X"_s}} << u"Xa"_s << qsizetype(1);
        // ab starts further left, but bc comes first in the list, so order beats position.
        QTest::newRow("the earlier value wins an overlap")
            << u"abc"_s << Pairs{{u"bc"_s, u"Y"_s}, {u"ab"_s, u"X"_s}} << u"aY"_s << qsizetype(1);
        // cd is placed first and blocks bc, which shares the c. As bc was not placed, its b is
        // still free, and ab can match.
        QTest::newRow("a chain of overlaps is settled by the order")
            << u"abcd"_s << Pairs{{u"cd"_s, u"Z"_s}, {u"bc"_s, u"Y"_s}, {u"ab"_s, u"X"_s}} << u"XZ"_s
            << qsizetype(2);
        QTest::newRow("a shorter value placed first blocks a longer one around it")
            << u"abcde"_s << Pairs{{u"c"_s, u"1"_s}, {u"abcde"_s, u"2"_s}} << u"ab1de"_s << qsizetype(1);
        QTest::newRow("a longer value first hides the shorter one inside it")
            << u"青葉商事と青葉"_s << Pairs{{u"青葉商事"_s, u"C"_s}, {u"青葉"_s, u"X"_s}} << u"CとX"_s
            << qsizetype(2);
        QTest::newRow("characters outside the BMP")
            << u"\U00020B9F\U00020B9Fa"_s << Pairs{{u"\U00020B9F"_s, u"X"_s}} << u"XXa"_s << qsizetype(2);
        QTest::newRow("empty value ignored") << u"abc"_s << Pairs{{QString(), u"X"_s}} << u"abc"_s << qsizetype(0);
        // The first pair has already covered both letters a, so the second finds nothing left.
        QTest::newRow("repeated value keeps its first replacement")
            << u"aba"_s << Pairs{{u"a"_s, u"1"_s}, {u"a"_s, u"2"_s}} << u"1b1"_s << qsizetype(2);
        QTest::newRow("empty text") << QString() << Pairs{{u"a"_s, u"1"_s}} << QString() << qsizetype(0);
        QTest::newRow("no values") << u"abc"_s << Pairs{} << u"abc"_s << qsizetype(0);
        QTest::newRow("value absent") << u"abc"_s << Pairs{{u"d"_s, u"1"_s}} << u"abc"_s << qsizetype(0);
    }
    void replacesAsTheOrderSays()
    {
        QFETCH(QString, text);
        QFETCH(Pairs, pairs);
        QFETCH(QString, expected);
        QFETCH(qsizetype, count);
        const ValueReplacer replacer(pairs);
        // Starts at a value no count can have, so a replace that fails to write it cannot pass for
        // a count of 0.
        qsizetype replaced = -1;
        QCOMPARE(replacer.replace(text, &replaced), expected);
        QCOMPARE(replaced, count);

        // The replacements handed out one by one rebuild the same text.
        QString rebuilt;
        qsizetype copied = 0;
        const std::vector<ValueReplacer::Match> matches = replacer.matches(text);
        for (const ValueReplacer::Match &match : matches) {
            // Matches must come in text order without overlap. One that starts before the end of
            // the previous one would make the rebuilt text repeat characters.
            QVERIFY(match.start >= copied);
            rebuilt += text.mid(copied, match.start - copied) + match.replacement;
            copied = match.start + match.length;
        }
        QCOMPARE(rebuilt + text.mid(copied), expected);
        QCOMPARE(qsizetype(matches.size()), count);
    }

    void agreesWithReplacingOneByOne_data()
    {
        QTest::addColumn<bool>("longestFirst");
        QTest::addColumn<int>("rounds");
        QTest::addColumn<int>("maxTextLength");
        QTest::addColumn<int>("maxValueLength");
        // The columns are the sorting of the pairs, the number of rounds, and the greatest length
        // of text and value in letters. The last row trades rounds for size: 20 texts of up to
        // 4000 letters.
        QTest::newRow("longest first") << true << 3000 << 30 << 4;
        QTest::newRow("any order") << false << 3000 << 30 << 4;
        QTest::newRow("long values sharing long beginnings") << true << 3000 << 40 << 12;
        QTest::newRow("long texts with many replacements") << true << 20 << 4000 << 4;
    }
    void agreesWithReplacingOneByOne()
    {
        QFETCH(bool, longestFirst);
        QFETCH(int, rounds);
        QFETCH(int, maxTextLength);
        QFETCH(int, maxValueLength);
        QRandomGenerator random(longestFirst ? 7 : 11);
        for (int round = 0; round < rounds; ++round) {
            // Half of the values are cut from the text itself, so that long values are found, and overlap.
            const QString text = randomText(random, maxTextLength);
            Pairs pairs;
            const int values = 1 + int(random.bounded(8));
            for (int i = 0; i < values; ++i) {
                QString value = randomText(random, maxValueLength);
                if (random.bounded(2) == 0 && !text.isEmpty()) {
                    // The index counts units, so a cut can begin or end inside a surrogate pair
                    // and yield a value with half a character. mid stops at the end of the text if
                    // the wanted length reaches past it.
                    const auto from = random.bounded(text.size());
                    value = text.mid(from, 1 + random.bounded(qsizetype(maxValueLength)));
                }
                // The number of the pair, written zero to two times: pair 3 gives nothing, 3 or
                // 33. Digits are not in the alphabet of the texts, so a wrong result shows which
                // pair was placed.
                pairs.emplace_back(value, QString::number(i).repeated(int(random.bounded(3))));
            }
            if (longestFirst) {
                // A stable sort keeps values of equal length in their given order, which matters
                // as the order decides between overlapping ones.
                std::stable_sort(pairs.begin(), pairs.end(),
                                 [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
            }
            qsizetype expectedCount = 0;
            const QString expected = replaceOneByOne(text, pairs, &expectedCount);
            qsizetype count = -1;
            const QString actual = ValueReplacer(pairs).replace(text, &count);
            // The count is compared too, since an empty replacement leaves no trace of its own in
            // the text.
            if (actual != expected || count != expectedCount) {
                QStringList described;
                for (const auto &[value, replacement] : pairs)
                    described << value + u"->"_s + replacement;
                // This form of arg fills the places in one pass, so nothing inside an inserted
                // text is taken for a place mark.
                QFAIL(qPrintable(u"text %1 with %2: got %3 (%4), expected %5 (%6)"_s.arg(
                    text, described.join(u", "_s), actual, QString::number(count), expected,
                    QString::number(expectedCount))));
            }
        }
    }

    void findsEveryOccurrenceOfEveryValue()
    {
        // Each value's overlapping occurrences too, whatever the others match, as one search per value finds them;
        // a value given twice is reported at its first place only.
        QRandomGenerator random(13);
        for (int round = 0; round < 3000; ++round) {
            const QString text = randomText(random, 40);
            Pairs pairs;
            const int values = 1 + int(random.bounded(8));
            for (int i = 0; i < values; ++i) {
                const bool cut = random.bounded(2) == 0 && !text.isEmpty();
                pairs.emplace_back(cut ? text.mid(random.bounded(text.size()), 1 + random.bounded(qsizetype(6)))
                                       : randomText(random, 4),
                                   QString());
            }
            std::vector<std::pair<qsizetype, int32_t>> expected;
            QSet<QString> seen;
            for (size_t v = 0; v < pairs.size(); ++v) {
                const QString &value = pairs[v].first;
                if (value.isEmpty() || seen.contains(value))
                    continue;
                seen.insert(value);
                // Steps by one unit instead of the length of the value, so overlapping places are
                // listed: aa in aaa gives 0 and 1.
                for (qsizetype at = text.indexOf(value); at >= 0; at = text.indexOf(value, at + 1))
                    expected.emplace_back(at, int32_t(v));
            }
            const ValueReplacer replacer(pairs);
            std::vector<std::pair<qsizetype, int32_t>> actual;
            for (const ValueReplacer::Occurrence &occurrence : replacer.occurrences(text)) {
                actual.emplace_back(occurrence.start, occurrence.value);
                QCOMPARE(replacer.length(occurrence.value), pairs[size_t(occurrence.value)].first.size());
            }
            // Each value's by start.
            std::map<int32_t, qsizetype> lastStart;
            for (const auto &[start, value] : actual) {
                // The starts of one value must rise strictly, which also rules out duplicates.
                // Nothing is asked about the order between different values, hence one last start
                // per value.
                QVERIFY2(!lastStart.contains(value) || lastStart[value] < start, qPrintable(text));
                lastStart[value] = start;
            }
            // With the order checked above, sorting both lists makes the comparison independent of
            // how the values are interleaved.
            std::sort(actual.begin(), actual.end());
            std::sort(expected.begin(), expected.end());
            QVERIFY2(actual == expected, qPrintable(text));
        }
    }

    void manyValuesSharingALongStart()
    {
        // Twelve values alike in their first eight units, differing in units from both sides of the surrogates.
        const QStringList endings{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s,
                                  u"g"_s, u"h"_s, u"\uE000"_s, u"\uFFFF"_s, u"\U00010000"_s, u"\U0010FFFF"_s};
        // The last two endings begin with surrogates, D800 and DBFF. As units these lie below E000
        // and FFFF, though their code points are higher, so ordering by unit and by code point
        // disagree here.
        Pairs pairs;
        QString text;
        QString expected;
        // Runs backwards, so the number in a replacement differs from the place of its pair: the
        // first pair gets <11>.
        for (qsizetype i = endings.size() - 1; i >= 0; --i) {
            const QString value = u"12345678"_s + endings.at(i) + u"z"_s;
            pairs.emplace_back(value, u"<%1>"_s.arg(i));
            text += value + u" "_s;
            expected += u"<%1> "_s.arg(i);
        }
        qsizetype count = 0;
        // The text ends in the shared beginning alone, which completes no value and has to stay as
        // it is.
        QCOMPARE(ValueReplacer(pairs).replace(text + u"12345678"_s, &count), expected + u"12345678"_s);
        QCOMPARE(count, endings.size());
    }

    void oneReplacerServesManyTexts()
    {
        const ValueReplacer replacer(Pairs{{u"山田"_s, u"≪仮X-001≫"_s}});
        QCOMPARE(replacer.replace(u"山田さん"_s), u"≪仮X-001≫さん"_s);
        // Starts with the first character of the value and then departs from it, so a
        // half-finished match must leave the text unchanged.
        QCOMPARE(replacer.replace(u"山本さん"_s), u"山本さん"_s);
        const ValueReplacer copy = replacer;
        QCOMPARE(copy.replace(u"山田"_s), u"≪仮X-001≫"_s);
    }
};

QTEST_APPLESS_MAIN(TestValueReplacer)
#include "test_value_replacer.moc"
