/*
 * Checks trimming of white space and lengths counted in code points. The trimming table covers
 * characters beyond ASCII, and the length test uses a character that takes two UTF-16 units.
 */
#include "engine/text_rules.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace verindo;

class TestTextRules : public QObject
{
    Q_OBJECT

private slots:
    void stripRemovesTheSystemsWhiteSpace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("ideographic space") << u"\u3000青葉\u3000"_s << u"青葉"_s;
        QTest::newRow("file separator U+001C") << u"\u001C青葉\u001F"_s << u"青葉"_s;
        // A null QString equals an empty one in Qt, so either result passes.
        QTest::newRow("only white space") << u" \t\u00A0\u2028"_s << QString();
        QTest::newRow("inner space kept") << u" 青 葉 "_s << u"青 葉"_s;
        QTest::newRow("zero width space is not white space") << u"\u200B青"_s << u"\u200B青"_s;
    }
    void stripRemovesTheSystemsWhiteSpace()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(stripText(text), expected);
    }

    void lengthsCountCodePoints()
    {
        // Five UTF-16 units but four code points; the first two code points below therefore span
        // three units, and cutting after two would split the pair.
        const QString text = u"a\U00020B9F野家"_s; // 𠮟 is outside the BMP
        QCOMPARE(codePointLength(text), 4);
        QCOMPARE(codePointLeft(text, 2), u"a\U00020B9F"_s);
        QCOMPARE(codePointLeft(text, 10), text);
    }
};

QTEST_APPLESS_MAIN(TestTextRules)
#include "test_text_rules.moc"
