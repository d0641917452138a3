/*
 * Classifies number formats and turns stored cell values into text. The format functions tell
 * whether a number is plain, a date or a duration; the append functions then add the matching text
 * to the end of `out`. Dates and durations are brought to whole days plus an integer count of time
 * units before printing, so rounding happens once and carries into the day. Appenders that return
 * bool check their whole input first, so `out` is unchanged when they return false.
 */
#include "documents/ooxml/xlsx_values.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace verindo::xlsx {

namespace {

constexpr std::int64_t msPerDay = 86'400'000;
constexpr std::int64_t usPerDay = 86'400'000'000;
constexpr std::int64_t usPerSecond = 1'000'000;

// Days from 1970-01-01 of a proleptic Gregorian date, and back (Hinnant's civil calendar).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end.
    y -= m <= 2;
    // Rounds down for negative years too, which keeps yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = unsigned(y - era * 400);
    // Days since 1 March: that day gives 0, and 29 February gives (153 * 11 + 2) / 5 + 28 = 365.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

struct CivilDate
{
    std::int64_t year;
    unsigned month;
    unsigned day;
};

CivilDate civilFromDays(std::int64_t z)
{
    // Undoes the shift of daysFromCivil, so that the eras of 146097 days (400 years) again start
    // on a 1 March.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = unsigned(z - era * 146097);
    // Takes out the leap days before dividing by 365. On the last day of an era, 146096 - 100 + 4
    // - 1 = 145999, which gives year 399 and not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    // January and February go back to the civil year that began after this March-based one.
    return {std::int64_t(yoe) + era * 400 + (month <= 2), month, day};
}

bool isLeapYear(std::int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned daysInMonth(std::int64_t y, unsigned m)
{
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

// Both bounds are inclusive and keep the year within the four digits appendDate pads to.
const std::int64_t firstDay = daysFromCivil(1, 1, 1);
const std::int64_t lastDay = daysFromCivil(9999, 12, 31);

// A non-negative number with leading zeros up to width digits.
void appendPadded(std::string &out, std::int64_t value, int width)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto length = int(end - digits);
    if (length < width)
        out.append(std::size_t(width - length), '0');
    out.append(digits, std::size_t(length));
}

void appendDate(std::string &out, const CivilDate &date)
{
    appendPadded(out, date.year, 4);
    out += '-';
    appendPadded(out, date.month, 2);
    out += '-';
    appendPadded(out, date.day, 2);
}

// H:MM:SS with hours padded to hourWidth digits, ".ffffff" when there are fractions of a second.
void appendTimeOfDay(std::string &out, std::int64_t usInDay, int hourWidth = 2)
{
    // The hours are not reduced modulo 24, so callers pass less than one day.
    appendPadded(out, usInDay / 3'600'000'000, hourWidth);
    out += ':';
    appendPadded(out, usInDay / 60'000'000 % 60, 2);
    out += ':';
    appendPadded(out, usInDay / usPerSecond % 60, 2);
    if (const std::int64_t micro = usInDay % usPerSecond) {
        out += '.';
        appendPadded(out, micro, 6);
    }
}

// Rounds a non-negative count of microseconds below one second to whole milliseconds, ties to even.
std::int64_t roundToMilliseconds(std::int64_t micro)
{
    // 1500 gives 2000 and 2500 also gives 2000. The result can reach 1000000, a full second, which
    // appendDuration carries on.
    std::int64_t ms = micro / 1000;
    const std::int64_t rest = micro % 1000;
    if (rest > 500 || (rest == 500 && ms % 2 == 1))
        ++ms;
    return ms * 1000;
}

std::string_view trimAsciiBlanks(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads exactly n digits at pos.
bool readDigits(std::string_view text, std::size_t &pos, std::size_t n, unsigned &value)
{
    // On failure pos stays where it was, though value may hold a partial number.
    if (pos + n > text.size())
        return false;
    value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!isDigit(text[pos + i]))
            return false;
        value = value * 10 + unsigned(text[pos + i] - '0');
    }
    pos += n;
    return true;
}

bool isDurationBracket(std::string_view inside)
{
    if (inside.empty())
        return false;
    // Setting bit 0x20 folds ASCII letters to lower case. One letter must fill the brackets: "hh"
    // or "SS" is a duration, while "Red" is not.
    const char first = char(inside.front() | 0x20);
    if (first != 'h' && first != 'm' && first != 's')
        return false;
    for (char c : inside) {
        if (char(c | 0x20) != first)
            return false;
    }
    return true;
}

} // namespace

NumberFormatKind builtinNumberFormatKind(int id)
{
    if (id == 46)
        return NumberFormatKind::Duration;
    // 27-36 and 50-58 are the East Asian locales' built-in dates and times (ja-JP among them).
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || id == 45 || id == 47 || (id >= 50 && id <= 58))
        return NumberFormatKind::DateTime;
    return NumberFormatKind::Plain;
}

NumberFormatKind numberFormatKind(std::string_view code)
{
    bool dateLetters = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        switch (c) {
        case ';':
            // Only the first section decides; the loop's own increment then steps past the end and
            // stops it.
            i = code.size();
            break;
        case '"': {
            const std::size_t close = code.find('"', i + 1);
            // Quoted text is skipped, so the letters in 0"days" don't make a date. An unclosed
            // quote ends the scan.
            i = close == std::string_view::npos ? code.size() : close;
            break;
        }
        case '\\':
        case '_':
        case '*':
            ++i; // the next character is a literal, a padding or a fill
            break;
        case '[': {
            const std::size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos) {
                i = code.size();
                break;
            }
            // An elapsed-time bracket settles the kind at once, even after date letters: "[h]:mm"
            // is a duration. Other brackets are skipped whole, which keeps the 'd' of "[Red]" from
            // counting.
            if (isDurationBracket(code.substr(i + 1, close - i - 1)))
                return NumberFormatKind::Duration;
            i = close;
            break;
        }
        default:
            switch (c | 0x20) {
            case 'd':
            case 'm':
            case 'y':
            case 'h':
            case 's':
                dateLetters = true;
                break;
            default:
                break;
            }
        }
    }
    return dateLetters ? NumberFormatKind::DateTime : NumberFormatKind::Plain;
}

void appendFloat(std::string &out, double value)
{
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    char buffer[64];
    // Without a precision to_chars writes the fewest digits that read back as the same double, so
    // the code below only places the point and never rounds.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, std::size_t(result.ptr - buffer));
    // text is "[-]d[.ddd]e±XX": gather the significant digits and the decimal exponent.
    std::size_t pos = 0;
    const bool negative = text[0] == '-';
    if (negative)
        ++pos;
    const std::size_t e = text.find('e');
    std::string digits;
    for (std::size_t i = pos; i < e; ++i) {
        if (text[i] != '.')
            digits += text[i];
    }
    int exponent = 0;
    // from_chars takes a leading '-' but no '+', so a plus sign is stepped over.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);

    if (negative)
        out += '-';
    // Scientific notation starts below 0.0001 and from 1e16 on: 0.00001 becomes "1e-05".
    if (exponent < -4 || exponent >= 16) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += exponent < 0 ? "e-" : "e+";
        appendPadded(out, std::abs(exponent), 2);
    } else if (exponent < 0) {
        out += "0.";
        // 0.00025 has the digits "25" and exponent -4, so three zeros go between the point and the
        // digits.
        out.append(std::size_t(-exponent - 1), '0');
        out += digits;
    } else {
        // Number of digits before the point. 1234.5 has exponent 3, hence four of them; 1200 has
        // the digits "12", which are padded with two zeros and get ".0" to still read as a float.
        const auto whole = std::size_t(exponent) + 1;
        if (digits.size() <= whole) {
            out += digits;
            out.append(whole - digits.size(), '0');
            out += ".0";
        } else {
            out.append(digits, 0, whole);
            out += '.';
            out.append(digits, whole);
        }
    }
}

bool appendInteger(std::string &out, std::string_view stored)
{
    // Works on the text itself, so integers of any length keep all their digits. "+007" gives "7",
    // while "12.0" is refused.
    std::string_view text = trimAsciiBlanks(stored);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    for (char c : text) {
        if (!isDigit(c))
            return false;
    }
    while (text.size() > 1 && text.front() == '0')
        text.remove_prefix(1);
    // Negative zero is written as "0".
    if (negative && text != "0")
        out += '-';
    out += text;
    return true;
}

void appendSerialDate(std::string &out, double serial, DateSystem system)
{
    static const std::string_view outOfRange = "#VALUE!";
    if (!std::isfinite(serial)) {
        out += outOfRange;
        return;
    }
    // floor and not truncation, so the fraction is never negative: -0.5 is day -1 at 12:00.
    const double day = std::floor(serial);
    const double fraction = serial - day;
    // Python-style evaluation order and ties-to-even rounding to the millisecond.
    const auto ms = std::int64_t(std::nearbyint(fraction * 86400.0 * 1000.0));
    // Serials within day 0 are a time alone: 0.5 gives "12:00:00". One that rounds up to a full
    // day goes on to the date path.
    if (serial >= 0 && serial < 1 && ms < msPerDay) {
        appendTimeOfDay(out, ms * 1000);
        return;
    }
    // Bounds the day before it is cast to an integer; the exact calendar limits are checked
    // further down.
    if (std::fabs(day) > 1e8) {
        out += outOfRange;
        return;
    }
    auto wholeDays = std::int64_t(day);
    // The 1900 system counts a 29 February 1900 that never was; serials before it are one day early.
    if (system == DateSystem::Windows1900 && serial > 0 && serial < 60)
        ++wholeDays;
    // With 1899-12-30 as day 0, serial 61 falls on 1900-03-01. Serial 59 would give 27 February,
    // and the extra day above makes it the 28th.
    const std::int64_t epoch
            = system == DateSystem::Windows1900 ? daysFromCivil(1899, 12, 30) : daysFromCivil(1904, 1, 1);
    // ms / msPerDay is 1 only when the fraction rounded up to midnight; the remainder printed
    // below is then zero.
    const std::int64_t days = epoch + wholeDays + ms / msPerDay;
    if (days < firstDay || days > lastDay) {
        out += outOfRange;
        return;
    }
    appendDate(out, civilFromDays(days));
    out += ' ';
    appendTimeOfDay(out, ms % msPerDay * 1000);
}

void appendDuration(std::string &out, double days)
{
    static const std::string_view outOfRange = "#VALUE!";
    constexpr std::int64_t maxDays = 999'999'999;
    // A coarse limit that makes the casts below well defined; the exact one follows once rounding
    // has carried into the days.
    if (!std::isfinite(days) || std::fabs(days) > double(maxDays) + 1) {
        out += outOfRange;
        return;
    }
    const double whole = std::trunc(days);
    std::int64_t d = std::int64_t(whole);
    std::int64_t us = std::int64_t(std::nearbyint((days - whole) * 86400.0 * 1e6));
    // Normal form: whole days (possibly negative) and 0 <= us < one day.
    d += us / usPerDay;
    us %= usPerDay;
    // The remainder takes the sign of a negative duration. -0.25 days becomes d = -1 and 18 hours,
    // written "-1 day, 18:00:00".
    if (us < 0) {
        us += usPerDay;
        --d;
    }
    if (us % usPerSecond != 0) {
        us = us / usPerSecond * usPerSecond + roundToMilliseconds(us % usPerSecond);
        // Rounding 23:59:59.9996 to milliseconds reaches a full day, which moves into d.
        if (us >= usPerDay) {
            us -= usPerDay;
            ++d;
        }
    }
    if (d > maxDays || d < -maxDays) {
        out += outOfRange;
        return;
    }
    if (d != 0) {
        out += std::to_string(d);
        out += d == 1 || d == -1 ? " day, " : " days, ";
    }
    appendTimeOfDay(out, us, 1);
}

bool appendIsoDate(std::string &out, std::string_view iso)
{
    const std::string_view text = trimAsciiBlanks(iso);
    std::size_t pos = 0;
    bool hasDate = false;
    unsigned year = 0, month = 0, day = 0;
    // The dash at index 4 tells a date from a bare time; anything else is read as a time from the
    // start.
    if (text.size() >= 10 && text[4] == '-') {
        if (!readDigits(text, pos, 4, year) || text[pos++] != '-' || !readDigits(text, pos, 2, month)
            || pos >= text.size() || text[pos++] != '-' || !readDigits(text, pos, 2, day))
            return false;
        // The month is checked before daysInMonth, which uses it as an array index.
        if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
            return false;
        hasDate = true;
    }
    // A 'T' may also precede a time without a date; a blank separates only after one.
    if (pos < text.size() && (text[pos] == 'T' || (hasDate && text[pos] == ' ')))
        ++pos;
    bool hasTime = false;
    unsigned hour = 0, minute = 0, second = 0, micro = 0;
    if (pos < text.size() && text[pos] != 'Z') {
        if (!readDigits(text, pos, 2, hour) || pos >= text.size() || text[pos++] != ':'
            || !readDigits(text, pos, 2, minute))
            return false;
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            if (!readDigits(text, pos, 2, second))
                return false;
            if (pos < text.size() && text[pos] == '.') {
                ++pos;
                // The first fraction digit counts 100000 microseconds and each later one a tenth
                // of that: ".25" gives 200000 + 50000.
                unsigned scale = 100000;
                const std::size_t start = pos;
                while (pos < text.size() && isDigit(text[pos]) && pos - start < 6) {
                    micro += unsigned(text[pos++] - '0') * scale;
                    scale /= 10;
                }
                if (pos == start)
                    return false;
            }
        }
        if (hour > 23 || minute > 59 || second > 59)
            return false;
        hasTime = true;
    }
    // The 'Z' is accepted but neither written nor used to shift the time.
    if (pos < text.size() && text[pos] == 'Z')
        ++pos;
    // Leftover characters, such as an offset like "+09:00", make the whole value fail, and so does
    // text with neither date nor time.
    if (pos != text.size() || (!hasDate && !hasTime))
        return false;

    if (hasDate)
        appendDate(out, {year, month, day});
    if (hasDate && hasTime)
        out += ' ';
    if (hasTime)
        appendTimeOfDay(out, ((std::int64_t(hour) * 60 + minute) * 60 + second) * usPerSecond + micro);
    return true;
}

} // namespace verindo::xlsx
