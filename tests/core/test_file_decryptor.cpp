/*
 * Checks the way back from masked text to the original, first on strings through rep() and then on
 * files through decrypt_file(). The string tests turn a value-to-token mapping round with
 * reverse() before scanning. The file tests write a source into a temporary folder, restore it and
 * compare bytes, counts or the error message. The round trips begin with mask_file() on a fixture,
 * so they also depend on masking and on both directions counting alike.
 */
#include "copies_support.h"

#include "documents/file_decryptor.h"
#include "documents/file_masker.h"
#include "documents/ooxml/xlsx.h"
#include "documents/readers.h"
#include "engine/error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace verindo;
using namespace copies_test;
using namespace Qt::StringLiterals;

// Makes Mapping known to Qt's meta-type system, through which addColumn() and QFETCH hand over
// table values.
Q_DECLARE_METATYPE(verindo::Mapping)

namespace {

// Pairs run from value to token, the direction masking needs; restoring looks up by token and has
// to reverse them first.
const Mapping alpha = mappingOf({{u"Alpha"_s, u"≪仮X-001≫"_s}, {u"山田太郎"_s, u"≪仮N-001≫"_s}});

// The text of every paragraph of a part, as its runs read joined: hyperlinks and table cells included.
QStringList paragraphTexts(const QString &path, const QString &part)
{
    // Masking can gather a value spread over several runs into the first of them, so after a round
    // trip the texts of single runs may differ. Only the joined text of a paragraph can be
    // compared.
    QStringList texts;
    for (const QStringList &runs : paragraphRuns(path, part))
        texts << runs.join(QString());
    return texts;
}

} // namespace

// QtTest calls the slot ending in _data first and then runs its partner once for each row. Names
// must match exactly, or the partner finds no columns to fetch.
class TestFileDecryptor : public QObject
{
    Q_OBJECT

private slots:
    void repRestoresKnownTokensInOneScan_data();
    void repRestoresKnownTokensInOneScan();
    void textCopyIsUtf8WithoutByteOrderMark_data();
    void textCopyIsUtf8WithoutByteOrderMark();
    void failuresNameTheFileAndWriteNothing_data();
    void failuresNameTheFileAndWriteNothing();
    void maskedDocumentRestoresToTheOriginal_data();
    void maskedDocumentRestoresToTheOriginal();
    void workbookRestoresFormulasAsFormulas();
};

// The rows fix what counts as a token: the opening ≪仮, at least one character, then ≫. The last
// column counts replacements made, not tokens found, so unknown tokens add nothing.
void TestFileDecryptor::repRestoresKnownTokensInOneScan_data()
{
    QTest::addColumn<Mapping>("mapping");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("count");

    QTest::newRow("known and unknown token")
        << alpha << u"≪仮X-001≫と≪仮X-999≫"_s << u"Alphaと≪仮X-999≫"_s << 1;
    // Two values share one token, so the reversed mapping has room for only one of them. The later
    // entry, Beta, must win.
    QTest::newRow("same token twice: the later value wins")
        << mappingOf({{u"Alpha"_s, u"≪仮X-001≫"_s}, {u"Beta"_s, u"≪仮X-001≫"_s}}) << u"≪仮X-001≫"_s << u"Beta"_s
        << 1;
    QTest::newRow("empty marks are no token") << alpha << u"≪仮≫"_s << u"≪仮≫"_s << 0;
    QTest::newRow("empty marks, then a token") << alpha << u"≪仮≫≪仮X-001≫"_s << u"≪仮≫Alpha"_s << 1;
    // The scan may not give up at the first ≪, which is not followed by 仮. It stays as text and
    // the token starting one character later is restored.
    QTest::newRow("a stray opening mark before a token") << alpha << u"≪≪仮X-001≫"_s << u"≪Alpha"_s << 1;
    // 0xD800 is a high surrogate without its low half, so the text is not valid UTF-16. The tokens
    // on both sides must still be found, hence 2, and the surrogate itself is kept.
    QTest::newRow("a lone surrogate does not hide the tokens")
        << alpha << u"≪仮X-001≫"_s + QChar(0xD800) + u"≪仮X-001≫"_s << u"Alpha"_s + QChar(0xD800) + u"Alpha"_s << 2;
    // Here the stray mark is a full ≪仮, so the token runs from it to the first ≫ and takes in the
    // second opening. That long string is in no mapping, and the text stays whole.
    QTest::newRow("unclosed mark swallows the known token")
        << alpha << u"≪仮メモ\n≪仮X-001≫"_s << u"≪仮メモ\n≪仮X-001≫"_s << 0;
    QTest::newRow("token broken by a line end") << alpha << u"≪仮X-\n001≫"_s << u"≪仮X-\n001≫"_s << 0;
    // Restoring X-001 yields text that itself contains the known token X-002. A second scan would
    // turn it into "Betaの件"; a single scan leaves it and counts 1.
    QTest::newRow("restored value of token form is not restored again")
        << mappingOf({{u"≪仮X-002≫の件"_s, u"≪仮X-001≫"_s}, {u"Beta"_s, u"≪仮X-002≫"_s}}) << u"≪仮X-001≫"_s
        << u"≪仮X-002≫の件"_s << 1;
    // XYZ is listed as a token but lacks the marks, so it is left alone even where the text holds
    // it.
    QTest::newRow("entry without token form is never applied")
        << mappingOf({{u"Alpha"_s, u"XYZ"_s}}) << u"XYZ"_s << u"XYZ"_s << 0;
    QTest::newRow("value equal to its token is not counted")
        << mappingOf({{u"≪仮X-001≫"_s, u"≪仮X-001≫"_s}}) << u"≪仮X-001≫"_s << u"≪仮X-001≫"_s << 0;
    QTest::newRow("every occurrence") << alpha << u"≪仮N-001≫様、≪仮N-001≫様"_s << u"山田太郎様、山田太郎様"_s << 2;
    QTest::newRow("empty mapping") << Mapping() << u"≪仮X-001≫"_s << u"≪仮X-001≫"_s << 0;
}

void TestFileDecryptor::repRestoresKnownTokensInOneScan()
{
    QFETCH(Mapping, mapping);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(int, count);
    // reverse() must come first: rep() here expects tokens as keys, unlike the rep() used for
    // masking.
    const auto [restored, replaced] = file_decryptor::rep(text, file_decryptor::reverse(mapping));
    QCOMPARE(restored, expected);
    QCOMPARE(replaced, qsizetype(count));
}

// Whatever the encoding and line ends of the source, the expected bytes are UTF-8 without a mark
// and with CR LF.
void TestFileDecryptor::textCopyIsUtf8WithoutByteOrderMark_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("count");

    const QByteArray token = u"≪仮N-001≫"_s.toUtf8();
    const QByteArray value = u"山田太郎"_s.toUtf8();
    QTest::newRow("masked CSV copy loses its byte-order mark")
        << u"copy.csv"_s << "\xEF\xBB\xBF" + token + ",1\r\n" << value + ",1\r\n" << 1;
    QTest::newRow("cp932 answer") << u"answer.TXT"_s << QByteArray("\x81\xE1\x89\xBCN-001\x81\xE2\n")
                                  << value + "\r\n" << 1;
    // The suffix does not lead to a PDF reader: the bytes are taken as text, and the lone CR
    // becomes CR LF.
    QTest::newRow("PDF is read as text") << u"answer.pdf"_s << token + "\r" << value + "\r\n" << 1;
    QTest::newRow("no suffix") << u"README"_s << token << value << 1;
    // 0xFF cannot occur in UTF-8. It becomes U+FFFD while the token before it is still recognised.
    QTest::newRow("undecodable bytes") << u"a.md"_s << token + "\xFF" << value + u"\uFFFD"_s.toUtf8() << 1;
    QTest::newRow("empty file") << u"empty.txt"_s << QByteArray() << QByteArray() << 0;
}

void TestFileDecryptor::textCopyIsUtf8WithoutByteOrderMark()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, expected);
    QFETCH(int, count);
    QTemporaryDir dir;
    const QString src = dir.filePath(name);
    QVERIFY(writeBytes(src, source));
    const QString dst = dir.filePath(u"restored.txt"_s);
    // Content already at the destination shows that it is replaced whole, even by the empty result
    // of the last row.
    QVERIFY(writeBytes(dst, "replaced by the copy"));
    QCOMPARE(decrypt_file(src, dst, alpha), ReplacementCount(count));
    QCOMPARE(readBytes(dst), expected);
}

// An empty content means that the source is not created at all. The last column is a piece of text
// the error message has to contain.
void TestFileDecryptor::failuresNameTheFileAndWriteNothing_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("named");

    QTest::newRow("missing source") << u"missing.txt"_s << QByteArray() << u"out.txt"_s << u"missing.txt"_s;
    QTest::newRow("old Excel file") << u"old.xls"_s << QByteArray("\xD0\xCF\x11\xE0") << u"out.xls"_s
                                    << u"old.xls"_s;
    QTest::newRow("damaged Word file") << u"bad.docx"_s << QByteArray("PK\x03\x04 cut") << u"out.docx"_s
                                       << u"bad.docx"_s;
    QTest::newRow("destination in a missing folder")
        << u"answer.txt"_s << QByteArray("text") << u"no/such/folder/out.txt"_s << u"out.txt"_s;
    // Every string contains the empty one, so this row only demands that an Error is thrown,
    // whatever it names.
    QTest::newRow("destination is a folder") << u"answer.txt"_s << QByteArray("text") << u"."_s << QString();
}

void TestFileDecryptor::failuresNameTheFileAndWriteNothing()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, content);
    QFETCH(QString, destination);
    QFETCH(QString, named);
    QTemporaryDir dir;
    const QString src = dir.filePath(source);
    if (!content.isEmpty())
        QVERIFY(writeBytes(src, content));
    // Taken after the source is written, so that any name appearing at the top of the folder later
    // comes from the failed call.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    try {
        decrypt_file(src, dir.filePath(destination), alpha);
        QFAIL("no error");
    } catch (const Error &error) {
        QVERIFY2(error.message().contains(named), qPrintable(error.message()));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

// The count holds for both directions, and the listed parts are the only ones whose content may
// differ after the round trip.
void TestFileDecryptor::maskedDocumentRestoresToTheOriginal_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("rewritten");
    QTest::addColumn<int>("count");

    QTest::newRow("Word: runs, hyperlink, pictures, field, merged cells")
        << u"word.docx"_s << QStringList{u"word/document.xml"_s} << 12;
    QTest::newRow("workbook: text, formulas, hidden sheet")
        << u"book.xlsx"_s << QStringList{u"xl/worksheets/sheet1.xml"_s, u"xl/worksheets/sheet2.xml"_s} << 8;
    QTest::newRow("presentation: line break, field, table")
        << u"slides.pptx"_s << QStringList{u"ppt/slides/slide1.xml"_s, u"ppt/slides/slide2.xml"_s} << 6;
}

void TestFileDecryptor::maskedDocumentRestoresToTheOriginal()
{
    QFETCH(QString, name);
    QFETCH(QStringList, rewritten);
    QFETCH(int, count);
    const Mapping mapping = documentMapping();
    QTemporaryDir dir;
    const QString original = fixture(name);
    const QString masked = dir.filePath(u"masked-"_s + name);
    const QString restored = dir.filePath(u"restored-"_s + name);

    QCOMPARE(mask_file(original, masked, mapping), ReplacementCount(count));
    const QString maskedText = read_file(masked);
    for (const auto &[value, token] : mapping) {
        // A number equal to a value is no text and stays.
        if (value != u"12345")
            QVERIFY2(!maskedText.contains(value), qPrintable(value));
    }

    // Each counted replacement must be undone exactly once, so restoring returns the same number
    // as masking did.
    QCOMPARE(decrypt_file(masked, restored, mapping), ReplacementCount(count));
    QCOMPARE(read_file(restored), read_file(original));
    for (const QString &part : rewritten) {
        // Every paragraph, hyperlinks and table cells included, reads as before, and every run keeps its
        // formatting and non-text content.
        QCOMPARE(paragraphTexts(restored, part), paragraphTexts(original, part));
        QCOMPARE(partOutline(restored, part), partOutline(original, part));
    }
    QStringList changed = changedEntries(original, restored);
    changed.removeAll(u"xl/workbook.xml"_s); // may ask for recalculation of the rewritten formulas
    // The masked copy left out the thumbnail picture of the first page, and its relationship.
    changed.removeAll(u"docProps/thumbnail.jpeg"_s);
    changed.removeAll(u"_rels/.rels"_s);
    // The check goes one way: an unlisted part must equal the source, while a listed one may
    // differ or not.
    for (const QString &part : changed)
        QVERIFY2(rewritten.contains(part), qPrintable(part));
}

// The name stands inside a string literal of the formula in A3. After two rewrites the cell must
// still be a formula, not text that merely begins with an equals sign. Sheets count from 0, rows
// and columns from 1, so A3 is cell(3, 1) of worksheet(0).
void TestFileDecryptor::workbookRestoresFormulasAsFormulas()
{
    QTemporaryDir dir;
    const QString masked = dir.filePath(u"masked.xlsx"_s);
    const QString restored = dir.filePath(u"restored.xlsx"_s);
    const Mapping mapping = mappingOf({{u"山田太郎"_s, u"≪仮N-001≫"_s}});
    mask_file(fixture(u"book.xlsx"_s), masked, mapping);
    decrypt_file(masked, restored, mapping);
    Workbook original(fixture(u"book.xlsx"_s), FormulaMode::Formulas);
    Workbook copy(restored, FormulaMode::Formulas);
    const CellValue formula = copy.worksheet(0).cell(3, 1);
    QCOMPARE(formula.kind, CellKind::Formula);
    QCOMPARE(formula.text, original.worksheet(0).cell(3, 1).text);
}

// Runs on QCoreApplication, so no display is needed. The moc include below is required because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestFileDecryptor)
#include "test_file_decryptor.moc"
