// Masking with stretches of the text kept out of reach: every kept stretch comes back exactly,
// whatever the patterns and free words would have matched there.
#include "engine/engine.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace verindo;

using Pairs = std::vector<std::pair<QString, QString>>;
using Spans = std::vector<TextSpan>;
// The alias keeps the comma of the inner pair type out of the macro, which would read it as a
// second argument.
Q_DECLARE_METATYPE(Pairs)
Q_DECLARE_METATYPE(Spans)
Q_DECLARE_METATYPE(MaskingOptions)

class TestKeptStretches : public QObject
{
    Q_OBJECT

private slots:
    void keptStretchesComeBackExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<MaskingOptions>("options");
        QTest::addColumn<QStringList>("freeWords");
        QTest::addColumn<Spans>("kept");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<Pairs>("mapping");

        // 第1号 is kept (0..3); the digit elsewhere is masked.
        QTest::newRow("a single-digit free word")
            << u"第1号は1件"_s << MaskingOptions{} << QStringList{u"1"_s} << Spans{{0, 3}}
            << u"第1号は≪仮X-001≫件"_s << Pairs{{u"1"_s, u"≪仮X-001≫"_s}};
        // The address stops where the kept 山田ビル (16..20) begins.
        QTest::newRow("an address running into a kept word")
            << u"住所：東京都千代田区丸の内1-1山田ビル 3F"_s << MaskingOptions{false, false, false, true}
            << QStringList{} << Spans{{16, 20}} << u"住所：≪仮A-001≫山田ビル 3F"_s
            << Pairs{{u"東京都千代田区丸の内1-1"_s, u"≪仮A-001≫"_s}};
        // The kept 0..9 covers ¥1,000プラン, so ¥1,000 uses up no number and ¥2,000 gets 001.
        QTest::newRow("a pattern match inside a kept stretch is not collected")
            << u"¥1,000プランと¥2,000"_s << MaskingOptions{true, false, false, false} << QStringList{}
            << Spans{{0, 9}} << u"¥1,000プランと≪仮$-001≫"_s << Pairs{{u"¥2,000"_s, u"≪仮$-001≫"_s}};
        // Kept 2..4 covers only 太郎, yet the whole first 山田太郎 stays: a match that overlaps a
        // stretch is not masked in part.
        QTest::newRow("a free word across the end of a kept stretch")
            << u"山田太郎と山田太郎"_s << MaskingOptions{} << QStringList{u"山田太郎"_s} << Spans{{2, 4}}
            << u"山田太郎と≪仮X-001≫"_s << Pairs{{u"山田太郎"_s, u"≪仮X-001≫"_s}};
        // Limited to the six characters, the stretches join into 0..2 and 4..6, which leaves only
        // the 1 at index 3 to mask.
        QTest::newRow("unsorted, overlapping and outside stretches")
            << u"A1B1C1"_s << MaskingOptions{} << QStringList{u"1"_s} << Spans{{4, 6}, {-3, 1}, {0, 2}, {5, 40}}
            << u"A1B≪仮X-001≫C1"_s << Pairs{{u"1"_s, u"≪仮X-001≫"_s}};
        // The free word gets a token and a mapping entry although nothing is replaced, while the
        // amount pattern adds no entry.
        QTest::newRow("the whole text kept")
            << u"¥100"_s << MaskingOptions{true, false, false, false} << QStringList{u"¥100"_s} << Spans{{0, 4}}
            << u"¥100"_s << Pairs{{u"¥100"_s, u"≪仮X-001≫"_s}};
        // The position 2..2 lies inside ¥100 but must not split the match there.
        QTest::newRow("an empty stretch keeps nothing")
            << u"¥100"_s << MaskingOptions{true, false, false, false} << QStringList{} << Spans{{2, 2}}
            << u"≪仮$-001≫"_s << Pairs{{u"¥100"_s, u"≪仮$-001≫"_s}};
    }
    // Each row gets a new engine because token numbers and the mapping live in it; a shared one
    // could carry them over. The mapping is read after masking, and its order counts too.
    void keptStretchesComeBackExactly()
    {
        QFETCH(QString, text);
        QFETCH(MaskingOptions, options);
        QFETCH(QStringList, freeWords);
        QFETCH(Spans, kept);
        QFETCH(QString, expected);
        QFETCH(Pairs, mapping);
        MaskingEngine engine;
        QCOMPARE(engine.mask_text(text, options, freeWords, kept), expected);
        QCOMPARE(engine.get_mapping().pairs(), mapping);
    }

    // An explicit empty list must act like the omitted argument, in the text and in the mapping.
    // The free word 1 also occurs inside the address and the phone number, so the comparison
    // covers competing matches.
    void noStretchMasksAsUsual()
    {
        const QString text = u"送付先：東京都千代田区1-1 まで、費用は5万円、青葉 03-1234-5678"_s;
        const QStringList words{u"青葉"_s, u"1"_s};
        MaskingEngine plain;
        MaskingEngine kept;
        QCOMPARE(kept.mask_text(text, {true, true, true, true}, words, {}),
                 plain.mask_text(text, {true, true, true, true}, words));
        QCOMPARE(kept.get_mapping().pairs(), plain.get_mapping().pairs());
    }
};

// Only a QCoreApplication is created, so the test runs without a display.
QTEST_GUILESS_MAIN(TestKeptStretches)
#include "test_kept_stretches.moc"
