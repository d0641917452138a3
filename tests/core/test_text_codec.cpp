/*
 * Checks how bytes become text and how line ends are converted, mostly with tables: a _data slot
 * fills rows, and the slot named like it runs once per row and fetches the columns by name. Strict
 * decoding under one encoding comes first, then lenient UTF-8 and the line-end helpers, and after
 * them the functions that take a list of encodings. The last test goes to the disk and expects
 * exceptions. The byte constants at the top are shared, so the same word is tried under fitting
 * and unfitting encodings.
 */
#include "documents/file_io.h"
#include "documents/text_codec.h"
#include "engine/error.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace verindo;

Q_DECLARE_METATYPE(TextEncoding)

namespace {

// Three bytes per character here and two in the next two constants; the three spell the same word,
// so a row can pair the bytes of one encoding with the name of another.
const QByteArray nihongoUtf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"; // 日本語
const QByteArray nihongoSjis = "\x93\xFA\x96\x7B\x8C\xEA";
const QByteArray nihongoEuc = "\xC6\xFC\xCB\xDC\xB8\xEC";
const QByteArray necCircledOne = "\x87\x40"; // ① exists in cp932, not in JIS X 0208

} // namespace

class TestTextCodec : public QObject
{
    Q_OBJECT

private slots:
    void strictDecodingAcceptsOnlyValidBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<TextEncoding>("encoding");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("utf-8") << nihongoUtf8 << TextEncoding::Utf8Sig << true << u"日本語"_s;
        // Two marks go in and one U+FEFF comes out: the first is a signature, the second belongs
        // to the text.
        QTest::newRow("utf-8 drops one byte-order mark")
                << "\xEF\xBB\xBF\xEF\xBB\xBFx"_qba << TextEncoding::Utf8Sig << true << u"\uFEFFx"_s;
        // E3 opens a three-byte sequence that ends after two bytes. The result must be no text at
        // all, not the leading a.
        QTest::newRow("utf-8 sequence cut at the end") << "a\xE3\x81"_qba << TextEncoding::Utf8Sig << false << QString();
        // C0 AF carries the bits of 2F, the slash, in two bytes where one is enough, which UTF-8
        // forbids.
        QTest::newRow("utf-8 overlong slash") << "\xC0\xAF"_qba << TextEncoding::Utf8Sig << false << QString();
        QTest::newRow("utf-8 encoded surrogate") << "\xED\xA0\x80"_qba << TextEncoding::Utf8Sig << false << QString();
        QTest::newRow("shift_jis bytes are no utf-8") << nihongoSjis << TextEncoding::Utf8Sig << false << QString();
        QTest::newRow("cp932") << nihongoSjis << TextEncoding::Cp932 << true << u"日本語"_s;
        QTest::newRow("cp932 NEC extension") << necCircledOne << TextEncoding::Cp932 << true << u"①"_s;
        // The same bytes as in the row above, so the two encodings must not share one table.
        QTest::newRow("shift_jis lacks the NEC extension") << necCircledOne << TextEncoding::ShiftJis << false
                                                           << QString();
        QTest::newRow("shift_jis lacks the IBM extension") << "\xFA\x40"_qba << TextEncoding::ShiftJis << false
                                                           << QString();
        QTest::newRow("shift_jis first and last kanji rows") << "\x88\x9F\xEA\xA4"_qba << TextEncoding::ShiftJis
                                                             << true << u"亜熙"_s;
        QTest::newRow("cp932 lead byte cut at the end") << "\x93"_qba << TextEncoding::Cp932 << false << QString();
        QTest::newRow("euc-jp") << nihongoEuc << TextEncoding::EucJp << true << u"日本語"_s;
        // In cp932 C6 is a half-width katakana by itself, and FC then leads a pair with CB that
        // has no character.
        QTest::newRow("euc-jp bytes are no cp932") << nihongoEuc << TextEncoding::Cp932 << false << QString();
        QTest::newRow("empty input") << QByteArray() << TextEncoding::EucJp << true << QString();
    }
    void strictDecodingAcceptsOnlyValidBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(TextEncoding, encoding);
        QFETCH(bool, decodes);
        QFETCH(QString, expected);
        const std::optional<QString> text = decodeStrict(bytes, encoding);
        QCOMPARE(text.has_value(), decodes);
        // The comparison above leaves the slot on a mismatch, so the optional holds a value when
        // it is dereferenced here.
        if (decodes)
            QCOMPARE(*text, expected);
    }

    void lenientUtf8GivesOneReplacementPerMaximalSubpart_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // The example of the Unicode Standard (U+FFFD substitution of maximal subparts).
        QTest::newRow("standard example") << "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64"_qba
                                          << u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"_s;
        // E3 81 could still have become a character, so both bytes together give one U+FFFD.
        QTest::newRow("cut three-byte sequence") << "a\xE3\x81"_qba << u"a\uFFFD"_s;
        // After ED the second byte may be 9F at most. A0 already breaks the sequence, so the three
        // bytes are replaced singly.
        QTest::newRow("surrogate bytes one by one") << "\xED\xA0\x80"_qba << u"\uFFFD\uFFFD\uFFFD"_s;
        QTest::newRow("beyond U+10FFFF") << "\xF4\x90\x80\x80"_qba << u"\uFFFD\uFFFD\uFFFD\uFFFD"_s;
        QTest::newRow("four-byte character kept") << "\xF0\xA0\xAE\x9F"_qba << u"\U00020B9F"_s;
        // 7B is an ASCII brace and survives; the five bytes around it give one U+FFFD each.
        QTest::newRow("shift_jis text") << nihongoSjis << u"\uFFFD\uFFFD\uFFFD{\uFFFD\uFFFD"_s;
        QTest::newRow("valid text untouched") << nihongoUtf8 << u"日本語"_s;
    }
    void lenientUtf8GivesOneReplacementPerMaximalSubpart()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(decodeUtf8Lenient(bytes), expected);
    }

    void lineEndsBecomeLineFeeds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("crlf") << u"a\r\nb\r\n"_s << u"a\nb\n"_s;
        QTest::newRow("lone cr") << u"a\rb\r"_s << u"a\nb\n"_s;
        // The first CR stands alone and the second pairs with the LF, so three characters become
        // two line feeds.
        QTest::newRow("cr cr lf") << u"a\r\r\nb"_s << u"a\n\nb"_s;
        QTest::newRow("lf stays") << u"a\n\nb"_s << u"a\n\nb"_s;
        // LF followed by CR is no pair: both count, giving two line feeds.
        QTest::newRow("cr first, cr last, lf cr") << u"\ra\n\rb\r"_s << u"\na\n\nb\n"_s;
        QTest::newRow("beside characters outside the BMP") << u"𠮟\r\n😀\r"_s << u"𠮟\n😀\n"_s;
        QTest::newRow("no line end") << u"日本語"_s << u"日本語"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void lineEndsBecomeLineFeeds()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(normalizeLineEnds(text), expected);
        // What a copy writes reads back as the same text.
        QCOMPARE(normalizeLineEnds(withCrLf(expected)), expected);
    }

    void lineFeedsAreWrittenAsCrLf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("every line feed") << u"a\nb\n\n"_s << u"a\r\nb\r\n\r\n"_s;
        QTest::newRow("first and last") << u"\n日本\n"_s << u"\r\n日本\r\n"_s;
        QTest::newRow("no line feed") << u"𠮟る"_s << u"𠮟る"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void lineFeedsAreWrittenAsCrLf()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(withCrLf(text), expected);
    }

    void decodingTriesTheEncodingsInOrder_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("forCopies");
        QTest::addColumn<QString>("expected");
        // The appended CR LF returns as one line feed, so decodeText also normalizes line ends.
        QTest::newRow("utf-8 first") << nihongoUtf8 + "\r\n" << false << u"日本語\n"_s;
        QTest::newRow("cp932 second") << nihongoSjis + "\r" << false << u"日本語\n"_s;
        QTest::newRow("euc-jp last") << nihongoEuc << false << u"日本語"_s;
        // DC B8 happens to be well-formed UTF-8 (U+0738).
        QTest::newRow("copies know no euc-jp") << nihongoEuc << true << u"\uFFFD\uFFFD\uFFFD\u0738\uFFFD"_s;
        // When the whole list fails, the result is that of lenient UTF-8, still with its line ends
        // converted.
        QTest::newRow("nothing fits") << "x\xFF\r\ny"_qba << false << u"x\uFFFD\ny"_s;
    }
    void decodingTriesTheEncodingsInOrder()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, forCopies);
        QFETCH(QString, expected);
        QCOMPARE(decodeText(bytes, forCopies ? copyEncodings() : extractionEncodings()), expected);
    }

    // Unlike decodeText, which falls back to replacement characters, decodeFirst leaves the
    // failure to its caller as an empty optional.
    void decodeFirstReportsThatNoEncodingFits()
    {
        QVERIFY(!decodeFirst("\xFF"_qba, extractionEncodings()).has_value());
        QVERIFY(!decodeFirst(nihongoEuc, copyEncodings()).has_value());
        QCOMPARE(decodeFirst(nihongoEuc, extractionEncodings()).value_or(QString()), u"日本語"_s);
    }

    void fileFailuresAreErrorsNamingTheFile()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath(u"無い.txt"_s);
        // One path leads nowhere, the other to a directory, which exists but cannot be read as a
        // text file.
        for (const QString &path : {missing, dir.path()}) {
            try {
                readTextFile(path, extractionEncodings());
                // Reached when the call returns normally; QFAIL records the failure and returns
                // from the slot without throwing.
                QFAIL("no error");
            } catch (const Error &error) {
                QVERIFY2(error.message().contains(displayPath(path)), qPrintable(error.message()));
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestTextCodec)
#include "test_text_codec.moc"
