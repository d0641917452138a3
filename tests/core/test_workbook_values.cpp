/*
 * Table-driven Qt tests for the functions that turn the numbers, dates, number-format codes and
 * formulas stored in xlsx cells into text or a classification. All but the built-in format test
 * come as a pair: a _data() slot fills named rows, and the slot of the same name without the
 * suffix runs once per row and fetches the columns by name. The append functions add to a
 * std::string, so each run starts from an empty one and compares the whole text. The tests share
 * no state, so one can run alone or in another order.
 */
#include "documents/ooxml/xlsx_formula.h"
#include "documents/ooxml/xlsx_values.h"

#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

using namespace verindo::xlsx;

// Lets the type be a test-data column: QTest::addColumn and QFETCH handle values through their Qt
// metatype.
Q_DECLARE_METATYPE(DateSystem)
Q_DECLARE_METATYPE(NumberFormatKind)

namespace {

// Runs append on a new, empty string and returns what it wrote. Whatever append returns is
// dropped, so the functions whose bool result matters are called directly instead, as in
// integersAreNormalised().
template<typename F>
QString text(F append)
{
    std::string out;
    append(out);
    return QString::fromStdString(out);
}

} // namespace

class TestWorkbookValues : public QObject
{
    Q_OBJECT

private slots:
    // Expected is the shortest decimal text that reads back as the same double. Decimal exponents
    // from -4 to 15 are written positionally, with .0 added to whole numbers; beyond them the
    // exponent form has a sign and at least two digits, as in 1e-05.
    void floatsReadBackAsTheSameDouble_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole number keeps .0") << 3.0 << u"3.0"_s;
        QTest::newRow("one tenth") << 0.1 << u"0.1"_s;
        QTest::newRow("negative fraction") << -0.25 << u"-0.25"_s;
        QTest::newRow("positional with fraction") << 1234.5 << u"1234.5"_s;
        QTest::newRow("exponent -4 still positional") << 0.0001 << u"0.0001"_s;
        QTest::newRow("exponent -5 is exponent form") << 1e-05 << u"1e-05"_s;
        QTest::newRow("small with digits") << 2.5e-07 << u"2.5e-07"_s;
        QTest::newRow("exponent 15 still positional") << 1e15 << u"1000000000000000.0"_s;
        QTest::newRow("exponent 16 is exponent form") << 1e16 << u"1e+16"_s;
        QTest::newRow("seventeen digits") << 1.2345678901234568e17 << u"1.2345678901234568e+17"_s;
        QTest::newRow("shortest, not seventeen digits") << 0.3 << u"0.3"_s;
        // The sum is the double just above the one nearest 0.3, so it needs all seventeen digits
        // to be told apart from the row before.
        QTest::newRow("sum that is not 0.3") << 0.1 + 0.2 << u"0.30000000000000004"_s;
        // Comparing text catches a lost sign here; as doubles, -0.0 and 0.0 are equal.
        QTest::newRow("negative zero") << -0.0 << u"-0.0"_s;
        QTest::newRow("three-digit exponent") << 1.7976931348623157e308 << u"1.7976931348623157e+308"_s;
        QTest::newRow("smallest subnormal") << 5e-324 << u"5e-324"_s;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << u"inf"_s;
    }
    void floatsReadBackAsTheSameDouble()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(text([&](std::string &out) { appendFloat(out, value); }), expected);
    }

    void integersAreNormalised_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected"); // empty: no integer
        QTest::newRow("plain") << u"42"_s << u"42"_s;
        QTest::newRow("negative") << u"-7"_s << u"-7"_s;
        QTest::newRow("plus and leading zeros") << u"+007"_s << u"7"_s;
        QTest::newRow("negative zero") << u"-0"_s << u"0"_s;
        // Thirty digits fit no built-in integer type, so the number has to be normalised as text,
        // not converted.
        QTest::newRow("longer than any machine integer") << u"123456789012345678901234567890"_s
                                                         << u"123456789012345678901234567890"_s;
        QTest::newRow("blanks around") << u" 5 "_s << u"5"_s;
        QTest::newRow("sign alone") << u"-"_s << QString();
        QTest::newRow("letters") << u"12a"_s << QString();
    }
    void integersAreNormalised()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        std::string out;
        // An empty expected text stands for a refusal: the function must return false and, by the
        // next check, leave out empty, with no digits of "12a" written before the bad letter is
        // met.
        QCOMPARE(appendInteger(out, stored.toStdString()), !expected.isEmpty());
        QCOMPARE(QString::fromStdString(out), expected);
    }

    // Whole days become the date and the fraction becomes the time of day. Serials from 0 up to 1
    // give a time alone, and what falls outside years 1 to 9999 or is not a number gives #VALUE!.
    void serialNumbersBecomeDates_data()
    {
        QTest::addColumn<double>("serial");
        QTest::addColumn<DateSystem>("system");
        QTest::addColumn<QString>("expected");
        const auto w = DateSystem::Windows1900;
        const auto m = DateSystem::Mac1904;
        QTest::newRow("a date") << 45296.0 << w << u"2024-01-05 00:00:00"_s;
        QTest::newRow("date and time") << 45296.75 << w << u"2024-01-05 18:00:00"_s;
        // 0.000002893519 of a day times 86,400 is 0.25 seconds. The value is rounded to
        // milliseconds but printed with six digits.
        QTest::newRow("milliseconds as microseconds") << 45296.500002893519 << w << u"2024-01-05 12:00:00.250000"_s;
        // 1e-10 of a day is about 9 microseconds, so the time is just short of one second and must
        // round up, not be cut to 00:00:00.
        QTest::newRow("rounded to the millisecond") << 45296.0 + 1.0 / 86400 - 1e-10 << w << u"2024-01-05 00:00:01"_s;
        QTest::newRow("below one: time alone") << 0.5 << w << u"12:00:00"_s;
        QTest::newRow("zero: midnight") << 0.0 << w << u"00:00:00"_s;
        // Rounding carries this into day 1, so the result is a full date and not the time alone
        // that serials below one otherwise give.
        QTest::newRow("just below one rounds to the next day") << 1.0 - 1e-12 << w << u"1900-01-01 00:00:00"_s;
        QTest::newRow("serial 1") << 1.0 << w << u"1900-01-01 00:00:00"_s;
        QTest::newRow("serial 59") << 59.0 << w << u"1900-02-28 00:00:00"_s;
        // The 1900 system counts a 29 February 1900 that the calendar lacks. Serials 1 to 59
        // therefore count from 1899-12-31 and later ones from 1899-12-30, which puts 59 and 60 on
        // the same day and 61 on 1 March.
        QTest::newRow("serial 60, the 29 February that never was") << 60.0 << w << u"1900-02-28 00:00:00"_s;
        QTest::newRow("serial 61") << 61.0 << w << u"1900-03-01 00:00:00"_s;
        // Negative serials count from 1899-12-30 without the shift used for 1 to 59.
        QTest::newRow("negative serial") << -1.0 << w << u"1899-12-29 00:00:00"_s;
        QTest::newRow("last day") << 2958465.0 << w << u"9999-12-31 00:00:00"_s;
        QTest::newRow("past year 9999") << 2958466.0 << w << u"#VALUE!"_s;
        QTest::newRow("before year 1") << -700000.0 << w << u"#VALUE!"_s;
        QTest::newRow("huge") << 1e300 << w << u"#VALUE!"_s;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << w << u"#VALUE!"_s;
        // The 1904 system starts 1,462 days later: 43834 + 1462 = 45296, the serial of the same
        // date in the first row.
        QTest::newRow("1904 system") << 43834.0 << m << u"2024-01-05 00:00:00"_s;
        QTest::newRow("1904 system has no leap-year shift") << 1.0 << m << u"1904-01-02 00:00:00"_s;
        QTest::newRow("1904 system below one") << 0.25 << m << u"06:00:00"_s;
    }
    void serialNumbersBecomeDates()
    {
        QFETCH(double, serial);
        QFETCH(DateSystem, system);
        QFETCH(QString, expected);
        QCOMPARE(text([&](std::string &out) { appendSerialDate(out, serial, system); }), expected);
    }

    void elapsedTimesBecomeDurations_data()
    {
        QTest::addColumn<double>("days");
        QTest::addColumn<QString>("expected");
        QTest::newRow("half an hour") << 0.5 / 24 << u"0:30:00"_s;
        // 2 * 3600 + 3 * 60 + 4 = 7384 seconds past one whole day. Hours are not padded with a
        // zero, unlike the times of day above.
        QTest::newRow("one day and more") << 1 + (2 * 3600 + 3 * 60 + 4) / 86400.0 << u"1 day, 2:03:04"_s;
        QTest::newRow("two days") << 2.0 << u"2 days, 0:00:00"_s;
        QTest::newRow("zero") << 0.0 << u"0:00:00"_s;
        QTest::newRow("hours past a day stay in the days") << 30.0 / 24 << u"1 day, 6:00:00"_s;
        // Only the day count carries the sign: -0.5 is floored to -1 day, and the remaining 12
        // hours are added forwards.
        QTest::newRow("negative half day") << -0.5 << u"-1 day, 12:00:00"_s;
        QTest::newRow("milliseconds") << 0.5000028935185185 << u"12:00:00.250000"_s;
        QTest::newRow("too many days") << 1e12 << u"#VALUE!"_s;
    }
    void elapsedTimesBecomeDurations()
    {
        QFETCH(double, days);
        QFETCH(QString, expected);
        QCOMPARE(text([&](std::string &out) { appendDuration(out, days); }), expected);
    }

    // Accepted text is rewritten with a blank for the T, seconds filled in and a fraction padded
    // to six digits. A trailing Z is dropped, but a numeric offset is refused.
    void isoDateCells_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected"); // empty: not a date cell text
        QTest::newRow("date alone") << u"2024-01-05"_s << u"2024-01-05"_s;
        QTest::newRow("date and time") << u"2024-01-05T13:45:30"_s << u"2024-01-05 13:45:30"_s;
        QTest::newRow("fraction and Z") << u"2024-01-05T13:45:30.25Z"_s << u"2024-01-05 13:45:30.250000"_s;
        QTest::newRow("time alone") << u"13:45:30"_s << u"13:45:30"_s;
        QTest::newRow("minutes only") << u"2024-01-05T08:15"_s << u"2024-01-05 08:15:00"_s;
        // 2023 is not a leap year, so the day must be checked against the calendar and not just
        // against a fixed limit of 29.
        QTest::newRow("no such day") << u"2023-02-29"_s << QString();
        QTest::newRow("time zone offset") << u"2024-01-05T13:45:30+09:00"_s << QString();
        QTest::newRow("words") << u"yesterday"_s << QString();
    }
    void isoDateCells()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        std::string out;
        QCOMPARE(appendIsoDate(out, stored.toStdString()), !expected.isEmpty());
        QCOMPARE(QString::fromStdString(out), expected);
    }

    // The kind depends on which letters of the code are live. Letters in quotes, after a backslash
    // or in brackets such as [Red] must not count, while elapsed-time brackets such as [h] decide
    // for Duration.
    void numberFormatsThatShowDates_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<NumberFormatKind>("kind");
        const auto plain = NumberFormatKind::Plain;
        const auto date = NumberFormatKind::DateTime;
        const auto duration = NumberFormatKind::Duration;
        QTest::newRow("General") << u"General"_s << plain;
        QTest::newRow("empty") << QString() << plain;
        QTest::newRow("date") << u"yyyy-mm-dd"_s << date;
        QTest::newRow("time") << u"h:mm:ss AM/PM"_s << date;
        QTest::newRow("Japanese date") << u"yyyy\"年\"m\"月\"d\"日\""_s << date;
        QTest::newRow("era date with locale") << u"[$-411]ggge\"年\"m\"月\"d\"日\""_s << date;
        QTest::newRow("elapsed hours") << u"[h]:mm:ss"_s << duration;
        QTest::newRow("elapsed minutes") << u"[MM]:ss"_s << duration;
        // Both the quoted "yen days" and the d of [Red] would look like date letters if quotes and
        // brackets were not skipped.
        QTest::newRow("currency with quoted letters") << u"#,##0 \"yen days\";[Red]-#,##0"_s << plain;
        QTest::newRow("escaped letter") << u"0\\d"_s << plain;
        QTest::newRow("padding and fill") << u"_(* #,##0_)"_s << plain;
        QTest::newRow("colour and condition") << u"[Red][<=100]0.00"_s << plain;
        // The E belongs to the exponent here, whereas the e in the era date row above is a year.
        QTest::newRow("scientific") << u"0.00E+00"_s << plain;
        QTest::newRow("only the first section counts") << u"0;yyyy"_s << plain;
    }
    void numberFormatsThatShowDates()
    {
        QFETCH(QString, code);
        QFETCH(NumberFormatKind, kind);
        QCOMPARE(numberFormatKind(code.toStdString()), kind);
    }

    void builtinNumberFormats()
    {
        // The ids sit at the edges of the date ranges: 13 and 23 around 14 to 22, 44 and 48 around
        // 45 to 47, 49 and 59 around 50 to 58. Within 45 to 47, 46 alone is a duration.
        for (int id : {14, 15, 16, 17, 18, 19, 20, 21, 22, 27, 31, 36, 45, 47, 50, 58})
            QCOMPARE(builtinNumberFormatKind(id), NumberFormatKind::DateTime);
        QCOMPARE(builtinNumberFormatKind(46), NumberFormatKind::Duration);
        for (int id : {0, 1, 2, 9, 10, 11, 13, 23, 37, 44, 48, 49, 59, 164})
            QCOMPARE(builtinNumberFormatKind(id), NumberFormatKind::Plain);
    }

    // rows and columns say how far the formula moves from the cell that holds its text. Unanchored
    // parts of a reference move by that much, and everything that only resembles a reference is
    // copied as it is.
    void sharedFormulasMoveTheirRelativeReferences_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("expected");
        QTest::newRow("relative cell") << u"A1*2"_s << 1 << 0 << u"A2*2"_s;
        // Two rows down and three columns right, A$1 moves only its column to D and $A1 only its
        // row to 3.
        QTest::newRow("absolute parts stay") << u"$A$1+A$1+$A1"_s << 2 << 3 << u"$A$1+D$1+$A3"_s;
        QTest::newRow("range") << u"SUM(A1:B2)"_s << 1 << 1 << u"SUM(B2:C3)"_s;
        QTest::newRow("text in quotes stays") << u"\"A1\"&A1"_s << 1 << 0 << u"\"A1\"&A2"_s;
        QTest::newRow("sheet names stay") << u"'Sheet A1'!A1+Sheet2!B2"_s << 1 << 0 << u"'Sheet A1'!A2+Sheet2!B3"_s;
        QTest::newRow("function that looks like a cell") << u"LOG10(A1)"_s << 0 << 1 << u"LOG10(B1)"_s;
        QTest::newRow("whole columns and rows") << u"SUM(A:A)+SUM(1:2)"_s << 1 << 1 << u"SUM(B:B)+SUM(2:3)"_s;
        // Moving up from row 1 gives row 0, which is enough to lose both references; XFD is also
        // the last column, so the second has no column to its right either.
        QTest::newRow("off the sheet") << u"A1+XFD1"_s << -1 << 1 << u"#REF!+#REF!"_s;
        QTest::newRow("structured reference and number stay") << u"Table1[Col A1]+1.5E+10"_s << 1 << 0
                                                               << u"Table1[Col A1]+1.5E+10"_s;
        QTest::newRow("prefixed function") << u"_xlfn.CONCAT(A1,\"x\")"_s << 1 << 0 << u"_xlfn.CONCAT(A2,\"x\")"_s;
        QTest::newRow("error literal") << u"IF(A1,#N/A,#REF!)"_s << 1 << 0 << u"IF(A2,#N/A,#REF!)"_s;
    }
    void sharedFormulasMoveTheirRelativeReferences()
    {
        QFETCH(QString, formula);
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(translateFormula(formula.toStdString(), rows, columns)), expected);
    }
};

// Only plain functions are called, so no application object is needed. The .moc file is included
// because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestWorkbookValues)
#include "test_workbook_values.moc"
