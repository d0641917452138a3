/*
 * Checks a text map that remembers insertion order: storing under a known key replaces the value
 * but keeps the position, lookups match whole keys only, and a copy stays unaffected by later
 * changes to its source. Each test builds its own Mapping, so no state passes between tests.
 */
#include "engine/mapping.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace verindo;

class TestMapping : public QObject
{
    Q_OBJECT

private slots:
    void storingAgainKeepsThePosition()
    {
        Mapping mapping;
        mapping.insert(u"青葉"_s, u"≪仮X-001≫"_s);
        mapping.insert(u"北斗"_s, u"≪仮X-002≫"_s);
        mapping.insert(u"青葉"_s, u"≪仮X-003≫"_s);
        QCOMPARE(mapping.size(), 2);
        QCOMPARE(mapping.pairs().front(), (Mapping::Pair{u"青葉"_s, u"≪仮X-003≫"_s}));
        QCOMPARE(mapping.value(u"青葉"_s), u"≪仮X-003≫"_s);
        QVERIFY(mapping.contains(u"北斗"_s));
        QVERIFY(!mapping.contains(u"青"_s));
        // Qt compares a null string as equal to an empty one, so isNull is what tells a missing
        // key from a key stored with empty text.
        QVERIFY(mapping.value(u"青"_s).isNull());
        QVERIFY(!mapping.contains(QString()));
    }

    void manyValuesStayFindable()
    {
        // Enough entries to grow the index many times; similar texts must not shadow each other.
        Mapping mapping;
        // The width of 3 only pads: 7 gives ≪仮$-007≫ and 12345 gives ≪仮$-12345≫, so no two values
        // collide.
        for (int i = 0; i < 20000; ++i)
            mapping.insert(u"¥%1"_s.arg(i), u"≪仮$-%1≫"_s.arg(i, 3, 10, QChar(u'0')));
        QCOMPARE(mapping.size(), 20000);
        for (int i = 0; i < 20000; i += 997)
            QCOMPARE(mapping.value(u"¥%1"_s.arg(i)), u"≪仮$-%1≫"_s.arg(i, 3, 10, QChar(u'0')));
        QVERIFY(!mapping.contains(u"¥20000"_s));
        QCOMPARE(mapping.pairs()[12345].first, u"¥12345"_s);
    }

    void copiesAndClearingAreIndependent()
    {
        Mapping mapping;
        mapping.insert(u"青葉"_s, u"≪仮X-001≫"_s);
        const Mapping copy = mapping;
        mapping.clear();
        QVERIFY(mapping.isEmpty());
        QVERIFY(!mapping.contains(u"青葉"_s));
        mapping.insert(u"北斗"_s, u"≪仮X-001≫"_s);
        QCOMPARE(copy.value(u"青葉"_s), u"≪仮X-001≫"_s);
        QVERIFY(!copy.contains(u"北斗"_s));
        QVERIFY(!(copy == mapping));
    }
};

QTEST_APPLESS_MAIN(TestMapping)
#include "test_mapping.moc"
