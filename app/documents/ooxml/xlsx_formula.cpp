#include "documents/ooxml/xlsx_formula.h"

#include <optional>

namespace verindo::xlsx {

namespace {

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isWordChar(char c)
{
    return isLetter(c) || isDigit(c) || c == '_' || c == '.' || c == '$' || c == '\\' || c == '?'
        || static_cast<unsigned char>(c) >= 0x80;
}

// One part of a reference: an optional "$" and the letters or digits after it.
struct RefPart
{
    bool absolute = false;
    int value = 0;
};

// Reads "$?letters" (letters = true) or "$?digits" at pos.
std::optional<RefPart> readPart(std::string_view word, std::size_t &pos, bool letters)
{
    RefPart part;
    if (pos < word.size() && word[pos] == '$') {
        part.absolute = true;
        ++pos;
    }
    const std::size_t start = pos;
    while (pos < word.size() && (letters ? isLetter(word[pos]) : isDigit(word[pos])))
        ++pos;
    const std::string_view text = word.substr(start, pos - start);
    if (letters) {
        part.value = text.size() <= 3 ? columnFromLetters(text) : 0;
        if (part.value == 0)
            return std::nullopt;
    } else {
        if (text.empty() || text.size() > 7)
            return std::nullopt;
        for (char c : text)
            part.value = part.value * 10 + (c - '0');
        if (part.value < 1 || part.value > maxSheetRow)
            return std::nullopt;
    }
    return part;
}

// Moves a relative part; false when it leaves the sheet.
bool shift(RefPart &part, int delta, int limit)
{
    if (!part.absolute)
        part.value += delta;
    return part.value >= 1 && part.value <= limit;
}

void appendRow(std::string &out, const RefPart &part)
{
    if (part.absolute)
        out += '$';
    out += std::to_string(part.value);
}

void appendColumn(std::string &out, const RefPart &part)
{
    if (part.absolute)
        out += '$';
    appendColumnLetters(out, part.value);
}

enum class WordKind { Other, Cell, Column, Row };

// What a word of a formula is, given the character after it.
WordKind classify(std::string_view word, char next, std::optional<RefPart> &column, std::optional<RefPart> &row)
{
    if (next == '(' || next == '!' || next == '[')
        return WordKind::Other;
    std::size_t pos = 0;
    column = readPart(word, pos, true);
    if (column) {
        if (pos == word.size())
            return WordKind::Column;
        row = readPart(word, pos, false);
        return row && pos == word.size() ? WordKind::Cell : WordKind::Other;
    }
    pos = 0;
    row = readPart(word, pos, false);
    return row && pos == word.size() ? WordKind::Row : WordKind::Other;
}

// Copies a quoted stretch ("text" or 'sheet name') whose quote doubles inside; returns the index after it.
std::size_t copyQuoted(std::string &out, std::string_view formula, std::size_t i)
{
    const char quote = formula[i];
    std::size_t j = i + 1;
    while (j < formula.size()) {
        if (formula[j] == quote) {
            if (j + 1 < formula.size() && formula[j + 1] == quote) {
                j += 2;
                continue;
            }
            ++j;
            break;
        }
        ++j;
    }
    out.append(formula.substr(i, j - i));
    return j;
}

} // namespace

int columnFromLetters(std::string_view letters)
{
    if (letters.empty() || letters.size() > 3)
        return 0;
    int column = 0;
    for (char c : letters) {
        if (!isLetter(c))
            return 0;
        column = column * 26 + ((c | 0x20) - 'a' + 1);
    }
    return column <= maxSheetColumn ? column : 0;
}

void appendColumnLetters(std::string &out, int column)
{
    char letters[4];
    int n = 0;
    while (column > 0 && n < 4) {
        const int rest = (column - 1) % 26;
        letters[n++] = char('A' + rest);
        column = (column - 1) / 26;
    }
    while (n > 0)
        out += letters[--n];
}

bool parseCellReference(std::string_view text, int &row, int &column)
{
    std::size_t pos = 0;
    while (pos < text.size() && isLetter(text[pos]))
        ++pos;
    column = columnFromLetters(text.substr(0, pos));
    if (column == 0 || pos == text.size() || text.size() - pos > 7)
        return false;
    row = 0;
    for (std::size_t i = pos; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return false;
        row = row * 10 + (text[i] - '0');
    }
    return row >= 1 && row <= maxSheetRow;
}

std::string translateFormula(std::string_view formula, int rowDelta, int columnDelta)
{
    std::string out;
    out.reserve(formula.size() + 8);
    std::size_t i = 0;
    while (i < formula.size()) {
        const char c = formula[i];
        if (c == '"' || c == '\'') {
            i = copyQuoted(out, formula, i);
        } else if (c == '[') {
            // A structured or external reference: copied whole, nested brackets included.
            int depth = 0;
            std::size_t j = i;
            for (; j < formula.size(); ++j) {
                if (formula[j] == '[')
                    ++depth;
                else if (formula[j] == ']' && --depth == 0)
                    break;
            }
            j = j < formula.size() ? j + 1 : j;
            out.append(formula.substr(i, j - i));
            i = j;
        } else if (c == '#') {
            // An error literal such as #REF! or #DIV/0!.
            std::size_t j = i + 1;
            while (j < formula.size() && (isLetter(formula[j]) || isDigit(formula[j]) || formula[j] == '/'))
                ++j;
            if (j < formula.size() && (formula[j] == '!' || formula[j] == '?'))
                ++j;
            out.append(formula.substr(i, j - i));
            i = j;
        } else if (isWordChar(c)) {
            std::size_t j = i;
            while (j < formula.size() && isWordChar(formula[j]))
                ++j;
            const std::string_view word = formula.substr(i, j - i);
            const char next = j < formula.size() ? formula[j] : '\0';
            std::optional<RefPart> column, row;
            const WordKind kind = classify(word, next, column, row);
            switch (kind) {
            case WordKind::Cell:
                if (shift(*column, columnDelta, maxSheetColumn) && shift(*row, rowDelta, maxSheetRow)) {
                    appendColumn(out, *column);
                    appendRow(out, *row);
                } else {
                    out += "#REF!";
                }
                break;
            case WordKind::Column:
            case WordKind::Row: {
                // A lone column or row word is a reference only as one end of a range (A:C, 1:3).
                const bool rangeEnd = next == ':' || (i > 0 && formula[i - 1] == ':');
                const bool isColumn = kind == WordKind::Column;
                if (!rangeEnd)
                    out.append(word);
                else if (isColumn ? !shift(*column, columnDelta, maxSheetColumn) : !shift(*row, rowDelta, maxSheetRow))
                    out += "#REF!";
                else if (isColumn)
                    appendColumn(out, *column);
                else
                    appendRow(out, *row);
                break;
            }
            case WordKind::Other:
                out.append(word);
                break;
            }
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace verindo::xlsx
