/*
 * Checks replacing matched stretches of text at three levels: in a plain string, across the
 * strings of a list of runs, and in the XML of a Word run. Edits are given as start, length and
 * new text, counted in the text before any change. Paragraph edits are first turned into a plan of
 * changes per run, and the string-level result then serves as the yardstick for the joined runs.
 * At the XML level one replacement is compared with exact markup, and a batch of replacements is
 * compared with the same changes made singly.
 */
#include "documents/copies/copies.h"
#include "documents/ooxml/docx.h"

#include <QTest>

#include <sstream>

using namespace verindo;
using namespace Qt::StringLiterals;

// QTest carries column values through the meta-type system, so the type is declared to it. The
// macro has to stand at global scope, hence the full name.
Q_DECLARE_METATYPE(verindo::TextEdits)

namespace {

QStringList applyPlan(QStringList runs, const std::vector<RunEdit> &plan)
{
    // Each change acts on text that earlier ones may have altered, and offsets are not adjusted.
    // Changes within one run therefore have to come back to front, or a longer replacement would
    // shift the positions still to be used.
    for (const RunEdit &change : plan)
        runs[change.run].replace(change.start, change.length, change.text);
    return runs;
}

} // namespace

// QTest finds the private slots through the meta-object and calls the slot with the "_data" suffix
// first to fill the rows for its partner, so the two names must stay in step.
class TestDocumentRewrite : public QObject
{
    Q_OBJECT

private slots:
    void editsApplyToText_data();
    void editsApplyToText();
    void runEditsTouchOnlyMatchedCharacters_data();
    void runEditsTouchOnlyMatchedCharacters();
    void wordRunKeepsWhatTheMatchDoesNotCover_data();
    void wordRunKeepsWhatTheMatchDoesNotCover();
    void wordRunTakesAllItsChangesAsOneByOne_data();
    void wordRunTakesAllItsChangesAsOneByOne();
};

void TestDocumentRewrite::editsApplyToText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextEdits>("edits");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no edits") << u"山田と山田"_s << TextEdits{} << u"山田と山田"_s;
    // Offsets refer to the original text. The last match is at 6, though the 8-character token and
    // the one-letter text before it move it to 11 in the result.
    QTest::newRow("start, middle and end")
        << u"山田と佐藤と山田"_s << TextEdits{{0, 2, u"≪仮N-001≫"_s}, {3, 2, u"S"_s}, {6, 2, u"≪仮N-001≫"_s}}
        << u"≪仮N-001≫とSと≪仮N-001≫"_s;
    QTest::newRow("shorter and empty replacements") << u"≪仮X-001≫ and ≪仮X-002≫"_s
                                                    << TextEdits{{0, 8, u"A"_s}, {13, 8, QString()}} << u"A and "_s;
}

void TestDocumentRewrite::editsApplyToText()
{
    QFETCH(QString, text);
    QFETCH(TextEdits, edits);
    QFETCH(QString, expected);
    QCOMPARE(applyEdits(text, edits), expected);
}

void TestDocumentRewrite::runEditsTouchOnlyMatchedCharacters_data()
{
    QTest::addColumn<QStringList>("runs");
    QTest::addColumn<TextEdits>("edits");
    QTest::addColumn<QStringList>("expected");

    const QString t = u"≪仮X-001≫"_s;
    const QString u = u"≪仮X-002≫"_s;
    QTest::newRow("value over two runs goes to the first, the second is emptied")
        << QStringList{u"山"_s, u"田"_s} << TextEdits{{0, 2, t}} << QStringList{t, QString()};
    QTest::newRow("inside one run, neighbours kept")
        << QStringList{u"前"_s, u"ab山田cd"_s, u"後"_s} << TextEdits{{3, 2, t}}
        << QStringList{u"前"_s, u"ab"_s + t + u"cd"_s, u"後"_s};
    QTest::newRow("over three runs, unmatched ends stay in their runs")
        << QStringList{u"x山"_s, u"中"_s, u"田y"_s} << TextEdits{{1, 3, t}}
        << QStringList{u"x"_s + t, QString(), u"y"_s};
    QTest::newRow("match ends at a run boundary") << QStringList{u"山田"_s, u"様"_s} << TextEdits{{0, 2, t}}
                                                  << QStringList{t, u"様"_s};
    // Offset 1 is the end of "a", the place of both empty runs and the start of the fourth run.
    // The new text belongs to the run that holds the first matched character.
    QTest::newRow("match starts after empty runs")
        << QStringList{u"a"_s, QString(), QString(), u"山田"_s} << TextEdits{{1, 2, t}}
        << QStringList{u"a"_s, QString(), QString(), t};
    // The joined text is 山田山田. The middle run loses its first character to the first match and
    // takes the new text of the second match at its other character, so it ends up as just that
    // text.
    QTest::newRow("two matches share a run") << QStringList{u"山"_s, u"田山"_s, u"田"_s}
                                             << TextEdits{{0, 2, t}, {2, 2, u}}
                                             << QStringList{t, u, QString()};
    QTest::newRow("two matches in one run") << QStringList{u"山田と山田"_s} << TextEdits{{0, 2, t}, {3, 2, t}}
                                            << QStringList{t + u"と"_s + t};
    QTest::newRow("token over two runs is restored into the first")
        << QStringList{u"≪仮"_s, u"X-001≫です"_s} << TextEdits{{0, 8, u"山田太郎"_s}}
        << QStringList{u"山田太郎"_s, u"です"_s};
    QTest::newRow("no edits") << QStringList{u"a"_s, u"b"_s} << TextEdits{} << QStringList{u"a"_s, u"b"_s};
}

void TestDocumentRewrite::runEditsTouchOnlyMatchedCharacters()
{
    QFETCH(QStringList, runs);
    QFETCH(TextEdits, edits);
    QFETCH(QStringList, expected);

    // The plan is made from the untouched runs, then carried out on a copy of them.
    const QStringList rewritten = applyPlan(runs, planRunEdits(runs, edits));
    QCOMPARE(rewritten, expected);
    // The runs together always read as the rewritten paragraph text.
    QCOMPARE(rewritten.join(QString()), applyEdits(runs.join(QString()), edits));
}

void TestDocumentRewrite::wordRunKeepsWhatTheMatchDoesNotCover_data()
{
    QTest::addColumn<QString>("run");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The text reads 担当：佐藤花子様, with the picture counting for nothing, so 3 and 4 cover 佐藤花子 on
    // both sides of it. The new text goes where the match began, before the picture.
    QTest::newRow("picture after the match stays after it")
        << u"<w:rPr><w:b/></w:rPr><w:t>担当：佐藤</w:t><w:drawing/><w:t>花子様</w:t>"_s << 3 << 4 << u"T"_s
        << u"<w:rPr><w:b/></w:rPr><w:t>担当：</w:t><w:t xml:space=\"preserve\">T</w:t><w:drawing/><w:t>様</w:t>"_s;
    QTest::newRow("tab inside the match goes with it")
        << u"<w:t>a</w:t><w:tab/><w:t>b</w:t><w:t>c</w:t>"_s << 0 << 3 << u"X"_s
        << u"<w:t xml:space=\"preserve\">X</w:t><w:t>c</w:t>"_s;
    // Unlike a tab, the page break takes up no position: the text is "abcd", and 1 and 2 cover
    // "bc".
    QTest::newRow("page break has no text and stays")
        << u"<w:t>ab</w:t><w:br w:type=\"page\"/><w:t>cd</w:t>"_s << 1 << 2 << u"X"_s
        << u"<w:t>a</w:t><w:t xml:space=\"preserve\">X</w:t><w:br w:type=\"page\"/><w:t>d</w:t>"_s;
    QTest::newRow("field characters around the text stay")
        << u"<w:fldChar w:fldCharType=\"separate\"/><w:t>山田</w:t><w:fldChar w:fldCharType=\"end\"/>"_s << 0 << 2
        << u"T"_s
        << u"<w:fldChar w:fldCharType=\"separate\"/><w:t>T</w:t><w:fldChar w:fldCharType=\"end\"/>"_s;
    QTest::newRow("tab and line feed in the new text")
        << u"<w:t>abc</w:t>"_s << 0 << 1 << u"x\ty\nz"_s
        << u"<w:t xml:space=\"preserve\">x</w:t><w:tab/><w:t xml:space=\"preserve\">y</w:t><w:br/>"
           u"<w:t xml:space=\"preserve\">z</w:t><w:t>bc</w:t>"_s;
    // Word drops spaces at the edge of a w:t unless xml:space is "preserve", so a piece that now
    // begins with a space needs the attribute.
    QTest::newRow("a space left at the edge is kept")
        << u"<w:t>山田 様</w:t>"_s << 0 << 2 << QString() << u"<w:t xml:space=\"preserve\"> 様</w:t>"_s;
    // A plain line break counts as one character, so 1 and 2 cover the break and "b", and the
    // break goes with the match.
    QTest::newRow("match starts at a line break")
        << u"<w:t>a</w:t><w:br/><w:t>bc</w:t>"_s << 1 << 2 << u"X"_s
        << u"<w:t>a</w:t><w:t xml:space=\"preserve\">X</w:t><w:t>c</w:t>"_s;
}

void TestDocumentRewrite::wordRunKeepsWhatTheMatchDoesNotCover()
{
    QFETCH(QString, run);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    const auto wrap = [](const QString &inner) {
        return u"<w:r xmlns:w=\"w\">"_s + inner + u"</w:r>"_s;
    };
    XmlPart part;
    // pugixml parses in place and its tree points into this buffer, so the buffer must stay alive
    // and unaltered for as long as the document is used.
    part.buffer = wrap(run).toUtf8();
    QVERIFY(part.doc.load_buffer_inplace(part.buffer.data(), size_t(part.buffer.size())));
    WordRun wordRun(part.doc.first_child(), &part);
    const QString before = wordRun.text();
    wordRun.replaceText(start, length, text);

    std::ostringstream out;
    // Raw format adds no indentation or line breaks, which makes an exact string comparison
    // possible.
    part.doc.first_child().print(out, "", pugi::format_raw);
    QCOMPARE(QString::fromStdString(out.str()), wrap(expected));
    // Reading the run back must agree with the same replacement on a plain string, so tabs and
    // breaks written as elements have to read as one character each.
    QCOMPARE(wordRun.text(), QString(before).replace(start, length, text));
    QVERIFY(part.changed);
}


// A run's changes done in one go give what doing them one by one gives, whether the run is one clean piece (where
// they are spliced together) or not.
void TestDocumentRewrite::wordRunTakesAllItsChangesAsOneByOne_data()
{
    QTest::addColumn<QString>("run");
    QTest::addColumn<bool>("clean");
    QTest::addColumn<QString>("changes"); // start,length,text;...  back to front

    QTest::newRow("one clean piece") << u"<w:rPr><w:b/></w:rPr><w:t>山田太郎様と佐藤花子様 03-1234-5678</w:t>"_s << true
                                     << u"16,12,≪仮T-001≫;7,4,≪仮N-002≫;0,4,≪仮N-001≫"_s;
    QTest::newRow("four-byte characters before the matches")
        << u"<w:t>\U0001F600山田\U0001F600佐藤</w:t>"_s << true << u"5,2,≪仮N-002≫;2,2,≪仮N-001≫"_s;
    QTest::newRow("a match at each end") << u"<w:t>山田と佐藤</w:t>"_s << true << u"3,2,B;0,2,A"_s;
    QTest::newRow("a tab among the pieces") << u"<w:t>山田</w:t><w:tab/><w:t>佐藤</w:t>"_s << true
                                            << u"3,2,B;0,2,A"_s;
    // The control character U+0001 goes with the only row that sets cleanText to false.
    QTest::newRow("a piece that is not clean") << u"<w:t>山田\u0001と佐藤</w:t>"_s << false << u"3,2,B;0,2,A"_s;
    QTest::newRow("new text with a line feed") << u"<w:t>山田と佐藤</w:t>"_s << true << u"3,2,B;0,2,A\nC"_s;
    // The first change has an empty third field. Splitting keeps empty parts, so it still yields
    // three fields.
    QTest::newRow("characters cut without new text") << u"<w:t>山田と佐藤</w:t>"_s << true << u"3,2,;0,1,A"_s;
}

void TestDocumentRewrite::wordRunTakesAllItsChangesAsOneByOne()
{
    QFETCH(QString, run);
    QFETCH(bool, clean);
    QFETCH(QString, changes);
    std::vector<RunEdit> plan;
    for (const QString &change : changes.split(u';')) {
        const QStringList fields = change.split(u',');
        // There is just one run, so its index is 0. Commas and semicolons separate the fields and
        // changes, so new text in a row cannot contain them.
        plan.push_back({0, fields[0].toInt(), fields[1].toInt(), fields[2]});
    }
    // Replacing alters the tree, so each call parses the run afresh and both ways start from the
    // same XML.
    const auto rewritten = [&](bool together) {
        XmlPart part;
        part.cleanText = clean;
        part.buffer = (u"<w:r xmlns:w=\"w\">"_s + run + u"</w:r>"_s).toUtf8();
        part.doc.load_buffer_inplace(part.buffer.data(), size_t(part.buffer.size()));
        WordRun wordRun(part.doc.first_child(), &part);
        if (together) {
            wordRun.replaceTexts(plan);
        } else {
            // Positions are used as they stand, which works because the rows list their changes
            // back to front.
            for (const RunEdit &change : plan)
                wordRun.replaceText(change.start, change.length, change.text);
        }
        std::ostringstream out;
        part.doc.first_child().print(out, "", pugi::format_raw);
        return QString::fromStdString(out.str());
    };
    QCOMPARE(rewritten(true), rewritten(false));
}

// Runs the tests with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestDocumentRewrite)
#include "test_copies.moc"
