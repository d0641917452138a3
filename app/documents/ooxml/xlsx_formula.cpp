/*
 * Edits formula text without building a syntax tree. translateFormula() moves relative references
 * by a row and column distance, while rewriteFormula() offers sheet names, structured column names
 * and string literals to callbacks that may replace them. Both scan from left to right, let the
 * first character of a token decide how far it reaches, and copy what they do not recognise
 * unchanged. Quoted text, bracket groups and error literals are taken whole, so their contents are
 * not mistaken for references or sheet names.
 */
#include "documents/ooxml/xlsx_formula.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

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
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters; counting them as word characters
    // keeps a name such as 氏名 in one piece.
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
    // On failure pos may already have moved past a "$" or some letters, so a caller that tries
    // another reading must reset it.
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
        // Seven digits at most, checked before the conversion, so the sum stays below 10,000,000
        // and cannot overflow an int.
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
    // An absolute part keeps its value but is still checked against the limit. Row 2 moved by -3
    // becomes -1 and gives false; the part is then out of range and must not be written.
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
    // Names can look like cells: LOG10( is a function though LOG is a valid column, Q1! is a sheet
    // and Tbl1[ a table. The next character tells them apart.
    if (next == '(' || next == '!' || next == '[')
        return WordKind::Other;
    std::size_t pos = 0;
    // Letters are tried first. AB12 reads as column 28 and row 12, a Cell; A1B leaves a letter
    // over and is Other; SUM alone reads as a Column, which the caller must confirm from the colon
    // of a range.
    column = readPart(word, pos, true);
    if (column) {
        if (pos == word.size())
            return WordKind::Column;
        row = readPart(word, pos, false);
        return row && pos == word.size() ? WordKind::Cell : WordKind::Other;
    }
    // For $5 the column attempt has already stepped over the "$", so the row reading starts again
    // at 0 to see it as absolute.
    pos = 0;
    row = readPart(word, pos, false);
    return row && pos == word.size() ? WordKind::Row : WordKind::Other;
}

// The index after the error literal (#REF!, #DIV/0!, #N/A) that begins at i.
std::size_t errorLiteralEnd(std::string_view formula, std::size_t i)
{
    // The slash is part of #DIV/0! and #N/A, and the closing mark is optional because #N/A has
    // none.
    std::size_t j = i + 1;
    while (j < formula.size() && (isLetter(formula[j]) || isDigit(formula[j]) || formula[j] == '/'))
        ++j;
    if (j < formula.size() && (formula[j] == '!' || formula[j] == '?'))
        ++j;
    return j;
}

// Reads the quoted stretch ("text" or 'sheet name') at i, whose quote doubles inside, into inner when given
// (doubled quotes undone); returns the index after it.
std::size_t readQuoted(std::string_view formula, std::size_t i, std::string *inner)
{
    // The text is appended to inner, which is not cleared first. "a""b" gives a"b. Without a
    // closing quote the stretch runs to the end of the formula, so scanning still ends.
    const char quote = formula[i];
    std::size_t j = i + 1;
    while (j < formula.size()) {
        if (formula[j] == quote) {
            if (j + 1 < formula.size() && formula[j + 1] == quote) {
                if (inner)
                    *inner += quote;
                j += 2;
                continue;
            }
            return j + 1;
        }
        if (inner)
            *inner += formula[j];
        ++j;
    }
    return j;
}

// Copies the quoted stretch at i as it stands; returns the index after it.
std::size_t copyQuoted(std::string &out, std::string_view formula, std::size_t i)
{
    const std::size_t end = readQuoted(formula, i, nullptr);
    out.append(formula.substr(i, end - i));
    return end;
}

// The reverse of readQuoted(): quotes inside are doubled, so It's becomes 'It''s'.
void appendQuoted(std::string &out, std::string_view text, char quote)
{
    out += quote;
    for (char c : text) {
        if (c == quote)
            out += quote;
        out += c;
    }
    out += quote;
}

// The index after the bracket group that opens at i, nested groups included; in a structured reference "'"
// escapes the character after it.
std::size_t bracketEnd(std::string_view text, std::size_t i)
{
    // Steps over the character after an apostrophe, so an escaped bracket does not change the
    // depth. A group that is never closed reaches to the end of the text.
    int depth = 0;
    for (std::size_t j = i; j < text.size(); ++j) {
        if (text[j] == '\'') {
            ++j;
        } else if (text[j] == '[') {
            ++depth;
        } else if (text[j] == ']' && --depth == 0) {
            return j + 1;
        }
    }
    return text.size();
}

bool isStructuredSpecial(char c)
{
    return c == '[' || c == ']' || c == '#' || c == '\'';
}

// Rewrites the column names of one bracket group of a structured reference: [氏名], [@氏名], [[#This Row],[氏名]].
void rewriteStructured(std::string_view group, const FormulaRewrite &how, std::string &out, bool &changed)
{
    // A group cut off before its closing bracket is copied as it stands, since its contents cannot
    // be delimited.
    if (group.size() < 2 || group.back() != ']') {
        out.append(group);
        return;
    }
    const std::string_view inner = group.substr(1, group.size() - 2);
    bool compound = false;
    // An unescaped "[" inside means nested groups: [[#This Row],[氏名]] recurses into [#This Row]
    // and [氏名], while [氏名] by itself is a single item handled below.
    for (std::size_t k = 0; k < inner.size() && !compound; ++k) {
        if (inner[k] == '\'')
            ++k;
        else
            compound = inner[k] == '[';
    }
    out += '[';
    if (compound) {
        for (std::size_t k = 0; k < inner.size();) {
            if (inner[k] == '[') {
                const std::size_t end = bracketEnd(inner, k);
                rewriteStructured(inner.substr(k, end - k), how, out, changed);
                k = end;
            } else {
                // Copies an apostrophe together with the character it escapes, so that an escaped
                // "[" is not taken for the start of a nested group.
                const std::size_t n = inner[k] == '\'' && k + 1 < inner.size() ? 2 : 1;
                out.append(inner.substr(k, n));
                k += n;
            }
        }
    } else {
        std::string_view item = inner;
        if (!item.empty() && item.front() == '@') {
            out += '@';
            item.remove_prefix(1);
        }
        // The callback sees the name without its escapes. They are put back below when the name is
        // written.
        std::string name;
        for (std::size_t k = 0; k < item.size(); ++k) {
            if (item[k] == '\'' && k + 1 < item.size())
                ++k;
            name += item[k];
        }
        // An item that begins with "#", such as #This Row, is a keyword and not a column. The test
        // reads the raw item, so a column whose name begins with an escaped "#" is still offered.
        // A refused name is copied from the source, escapes included.
        if (item.empty() || item.front() == '#' || !how.column || !how.column(name)) {
            out.append(item);
        } else {
            changed = true;
            for (char c : name) {
                if (isStructuredSpecial(c))
                    out += '\'';
                out += c;
            }
        }
    }
    out += ']';
}

// True when a sheet name can stand in a formula without quotes: letters, digits, "_" and "." only, not beginning
// with a digit, and not readable as a cell reference or a truth value.
bool isPlainSheetName(std::string_view name)
{
    if (name.empty() || isDigit(name.front()) || name.front() == '.')
        return false;
    const QString text = QString::fromUtf8(name.data(), qsizetype(name.size()));
    for (const QChar c : text) {
        if (!c.isLetterOrNumber() && c != u'_' && c != u'.')
            return false;
    }
    // Covers A1 and R1C1 styles. Q1, RC and C2 need quotes; Sheet1 does not, as it has more than
    // three letters before the digit. Sheet limits are not checked, which at worst adds quotes
    // that a formula accepts anyway.
    static const QRegularExpression reference(u"^([A-Za-z]{1,3}\\d+|[Rr]\\d*([Cc]\\d*)?|[Cc]\\d*|TRUE|FALSE)$"_s,
                                              QRegularExpression::CaseInsensitiveOption);
    return !reference.match(text).hasMatch();
}

// Renames the sheets of a reference's sheet part ("Sheet1", "Sheet1:Sheet3", "[1]Sheet1"); false when none changed.
bool renameSheets(std::string &names, const FormulaRewrite &how)
{
    // Calls how.sheet without testing it, so the caller must make sure that it is set. A leading
    // [1] is set aside, marks the names as external and is put back unchanged.
    std::string book;
    bool external = false;
    if (!names.empty() && names.front() == '[') {
        const std::size_t close = names.find(']');
        if (close == std::string::npos)
            return false;
        book = names.substr(0, close + 1);
        names.erase(0, close + 1);
        external = true;
    }
    bool changed = false;
    std::string renamed;
    std::size_t from = 0;
    for (;;) {
        const std::size_t colon = names.find(':', from);
        std::string name = names.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        // The callback stands left of the ||, so it also runs for the second name of Sheet1:Sheet3
        // when the first was already changed.
        changed = (!name.empty() && how.sheet(name, external)) || changed;
        renamed += name;
        if (colon == std::string::npos)
            break;
        renamed += ':';
        from = colon + 1;
    }
    names = book + renamed;
    return changed;
}

} // namespace

int columnFromLetters(std::string_view letters)
{
    if (letters.empty() || letters.size() > 3)
        return 0;
    // Base 26 with digits from A = 1 to Z = 26: AB is 1 * 26 + 2 = 28. Setting bit 0x20 folds
    // capitals to small letters. 0 stands for "no column", as real columns begin at 1.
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
    // The reverse of columnFromLetters(), last letter first. There is no zero digit, hence the -
    // 1: 28 gives 27 % 26 = 1, B, then 27 / 26 = 1, A, written out as AB. A column of 0 or less
    // adds nothing.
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
    // Takes plain references such as B12 only, without "$" or a sheet. row and column may be
    // written even when the result is false, so use them only after true.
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
    // Moved by one row and one column, A1+$B$2 becomes B2+$B$2.
    std::string out;
    out.reserve(formula.size() + 8);
    std::size_t i = 0;
    while (i < formula.size()) {
        const char c = formula[i];
        // Copied before words are looked at, so the A1 in the text "A1" or in a quoted sheet name
        // does not move.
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
            const std::size_t j = errorLiteralEnd(formula, i);
            out.append(formula.substr(i, j - i));
            i = j;
        } else if (isWordChar(c)) {
            std::size_t j = i;
            while (j < formula.size() && isWordChar(formula[j]))
                ++j;
            const std::string_view word = formula.substr(i, j - i);
            // At the end of the formula '\0' stands for "nothing follows", which matches none of
            // the characters that classify() tests.
            const char next = j < formula.size() ? formula[j] : '\0';
            std::optional<RefPart> column, row;
            const WordKind kind = classify(word, next, column, row);
            switch (kind) {
            case WordKind::Cell:
                // If either part leaves the sheet, the whole reference becomes #REF!, and the
                // half-shifted parts are not written.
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
                // In A:C the first word is known by the colon after it and the second by the colon
                // before it, so one column to the right gives B:D. The 1 in A1+1 also classifies
                // as a Row but has no colon and stays.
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

namespace verindo::xlsx {

bool rewriteFormula(std::string_view formula, const FormulaRewrite &how, std::string &out)
{
    // Built aside, so out is left untouched when nothing changed and the caller can keep the
    // formula it has.
    std::string result;
    result.reserve(formula.size() + 16);
    bool changed = false;
    // Writes the sheet part of a reference, renamed and in quotes only when the new name needs them (as Excel
    // writes it), so that a restored name reads as it stood; `raw` is how it stood.
    const auto sheetPart = [&](std::string names, std::string_view raw) {
        if (how.sheet && renameSheets(names, how)) {
            std::string_view bare = names;
            // Whether quotes are needed depends on the sheet names alone; the brackets of a
            // leading [1] would fail the test every time.
            if (!bare.empty() && bare.front() == '[')
                bare.remove_prefix(std::min(bare.size(), bare.find(']') + 1));
            bool plain = true;
            // Each name of a Sheet1:Sheet3 pair must be plain. If one is not, a single pair of
            // quotes goes around the whole part, a leading [1] included, as in '[1]My Sheet'.
            for (std::size_t from = 0; plain;) {
                const std::size_t colon = bare.find(':', from);
                plain = isPlainSheetName(bare.substr(from, colon == std::string_view::npos ? colon : colon - from));
                if (colon == std::string_view::npos)
                    break;
                from = colon + 1;
            }
            if (plain)
                result += names;
            else
                appendQuoted(result, names, '\'');
            changed = true;
        } else {
            result.append(raw);
        }
    };
    const auto wordEnd = [&](std::size_t j) {
        while (j < formula.size() && isWordChar(formula[j]))
            ++j;
        return j;
    };
    std::size_t i = 0;
    while (i < formula.size()) {
        const char c = formula[i];
        if (c == '"') {
            std::string text;
            const std::size_t j = readQuoted(formula, i, &text);
            // When the callback declines, the source bytes are copied, so an untouched literal
            // keeps its exact spelling.
            if (how.literal && how.literal(text)) {
                appendQuoted(result, text, '"');
                changed = true;
            } else {
                result.append(formula.substr(i, j - i));
            }
            i = j;
        } else if (c == '\'') {
            std::string names;
            const std::size_t j = readQuoted(formula, i, &names);
            // Only a quoted stretch directly before "!" names a sheet; others pass through
            // unchanged.
            if (j < formula.size() && formula[j] == '!')
                sheetPart(std::move(names), formula.substr(i, j - i));
            else
                result.append(formula.substr(i, j - i));
            i = j;
        } else if (c == '[') {
            // What follows the group decides: a word and then "!" make it a linked workbook's
            // sheet, "!" or a word character right after it means it is copied unchanged, and
            // otherwise it is a structured reference whose columns may be renamed.
            const std::size_t j = bracketEnd(formula, i);
            const std::size_t k = wordEnd(j);
            if (k > j && k < formula.size() && formula[k] == '!') {
                // [1]Sheet1!A1: a sheet of a linked workbook.
                sheetPart(std::string(formula.substr(i, k - i)), formula.substr(i, k - i));
                // Stops at the "!", which the next round copies as an ordinary character before it
                // reaches the cell reference.
                i = k;
            } else if (j < formula.size() && (formula[j] == '!' || isWordChar(formula[j]))) {
                result.append(formula.substr(i, j - i));
                i = j;
            } else {
                rewriteStructured(formula.substr(i, j - i), how, result, changed);
                i = j;
            }
        } else if (c == '#') {
            // Taken whole, as the REF of #REF! or the 0 of #DIV/0! would otherwise look like a
            // sheet name before "!".
            const std::size_t j = errorLiteralEnd(formula, i);
            result.append(formula.substr(i, j - i));
            i = j;
        } else if (isWordChar(c)) {
            std::size_t j = wordEnd(i);
            if (j < formula.size() && formula[j] == ':' && wordEnd(j + 1) > j + 1) {
                // Sheet1:Sheet3!A1 names two sheets; A1:B2 is a range.
                const std::size_t k = wordEnd(j + 1);
                // Without a "!" after the second word, j stays at the first colon, so A1:B2 is
                // copied as two separate words.
                if (k < formula.size() && formula[k] == '!')
                    j = k;
            }
            if (j < formula.size() && formula[j] == '!')
                sheetPart(std::string(formula.substr(i, j - i)), formula.substr(i, j - i));
            else
                result.append(formula.substr(i, j - i));
            i = j;
        } else {
            result += c;
            ++i;
        }
    }
    if (changed)
        out = std::move(result);
    return changed;
}

} // namespace verindo::xlsx
