#pragma once

#include <string>
#include <string_view>

// The text forms of workbook cell values: numbers, dates and times, durations, ISO 8601 date
// cells, and which number formats show dates or elapsed time. Pure functions on UTF-8/ASCII
// text, shared by the workbook reader and its tests.

namespace verindo::xlsx {

// The two serial-number date systems of workbooks.
enum class DateSystem {
    Windows1900, // serial 1 is 1900-01-01 (with the fictitious 1900-02-29 as serial 60)
    Mac1904,     // serial 0 is 1904-01-01
};

// What a number format shows a number as.
enum class NumberFormatKind {
    Plain,    // a number
    DateTime, // a date, a time or both
    Duration, // elapsed time ([h]:mm:ss and the like)
};

// The kind of a built-in number format id (0..163); ids without a date or time meaning are Plain.
NumberFormatKind builtinNumberFormatKind(int id);

// The kind of a custom format code (UTF-8): only its first section counts; quoted literals,
// escaped characters and bracketed parts other than [h]/[m]/[s] are ignored. Empty gives Plain.
NumberFormatKind numberFormatKind(std::string_view formatCode);

// Appends the shortest decimal text that reads back as the same double: 3.0, 0.1, -0.0,
// 1e-05, 1e+16, 1.2345678901234568e+17; inf, -inf and nan for the special values.
void appendFloat(std::string &out, double value);

// Appends a stored integer (optional sign, decimal digits, surrounding ASCII blanks) in
// normal form: no "+", no leading zeros, "0" for "-0". Returns false, appending nothing, when
// the text is no integer.
bool appendInteger(std::string &out, std::string_view stored);

// Appends the date and time that serial stands for: "YYYY-MM-DD HH:MM:SS", a point and six
// digits when there are milliseconds, the time alone for 0 <= serial < 1, and "#VALUE!" for a
// value outside the years 1 to 9999 (infinities and NaN included).
void appendSerialDate(std::string &out, double serial, DateSystem system);

// Appends the duration of a number of days, to the millisecond: "0:30:00", "1 day, 2:03:04",
// "2 days, 0:00:00", "-1 day, 12:00:00", ".ffffff" after the seconds when there are
// milliseconds; "#VALUE!" beyond 999,999,999 days, infinities and NaN.
void appendDuration(std::string &out, double days);

// Appends an ISO 8601 date cell's text: "YYYY-MM-DD" for a date, "HH:MM:SS" for a time, both
// with a space for a date and time (".ffffff" when there are fractions of a second; a trailing
// "Z" is dropped). Returns false, appending nothing, when the text is no such date or time.
bool appendIsoDate(std::string &out, std::string_view iso);

} // namespace verindo::xlsx
