/*
 * Runs a caller's finder over stored texts and writes the replacements back into their surrounding
 * markup. The string item and header functions follow one path: split the source into text runs
 * and parts to keep, search the joined runs, let planRunEdits turn matches into changes per run,
 * then reassemble everything in source order. Because the search sees the joined text, a match may
 * straddle a formatting boundary. Without a match they return before any output is built.
 */
#include "documents/ooxml/xlsx_text.h"

#include "documents/ooxml/package.h"
#include "documents/ooxml/xlsx_sheet.h"
#include "documents/ooxml/xlsx_write.h"
#include "documents/ooxml/xml_scanner.h"
#include "engine/text_rules.h"

#include <QStringList>

#include <vector>

namespace verindo::xlsx {

namespace {

// Only the blanks XML itself counts as white space; an ideographic space, for one, does not ask
// for xml:space.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// One text element (<t>) of a string item.
struct TextElement
{
    std::size_t begin = 0;    // its start tag
    std::size_t tagEnd = 0;   // the end of its start tag
    std::size_t innerEnd = 0; // where its end tag begins
    std::size_t end = 0;      // after its end tag
    bool selfClosing = false;
    // Written again in the end tag, so it has to be spelled as in the start tag.
    std::string_view name;
};

// Writes a text element anew with text, keeping its start tag's attributes; blanks at its ends need
// xml:space="preserve" to survive.
void appendTextElement(std::string &out, std::string_view raw, const TextElement &element, const QString &text)
{
    // Reduces the start tag to its name and attributes. With the text "ab ", the element <t />
    // loses '>', '/' and the blank, and becomes <t xml:space="preserve">ab </t>.
    std::string tag(raw.substr(element.begin, element.tagEnd - element.begin));
    tag.pop_back(); // '>'
    if (element.selfClosing)
        tag.pop_back(); // '/'
    while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t' || tag.back() == '\n' || tag.back() == '\r'))
        tag.pop_back();
    const bool blankEnds = !text.isEmpty() && (isBlank(text.front()) || isBlank(text.back()));
    // A second xml:space would make the tag malformed, so an existing one is left as it is.
    if (blankEnds && tag.find("xml:space") == std::string::npos)
        tag += " xml:space=\"preserve\"";
    out += tag;
    out += '>';
    appendEscapedCellText(out, text.toStdString());
    out += "</";
    out += element.name;
    out += '>';
}

} // namespace

qsizetype rewriteText(std::string &text, const EditFinder &find)
{
    // Edits count positions in this QString, not in UTF-8 bytes, so they must be applied to
    // `before` and not to text.
    const QString before = textFromUtf8(text);
    const TextEdits edits = find(before);
    if (edits.empty())
        return 0;
    text = applyEdits(before, edits).toStdString();
    return qsizetype(edits.size());
}

StringItemRewrite rewriteStringItem(std::string_view raw, std::size_t base, const EditFinder &find)
{
    // elements and texts grow together: entry i of one belongs to entry i of the other.
    std::vector<TextElement> elements;
    std::vector<std::pair<std::size_t, std::size_t>> phonetic;
    QStringList texts;
    forEachStringText(
            raw,
            [&](XmlScanner &scanner) {
                TextElement element;
                element.begin = scanner.tokenBegin();
                element.tagEnd = scanner.tokenEnd();
                element.selfClosing = scanner.selfClosing();
                element.name = scanner.name();
                // Moves the scanner on to the end tag, so the start tag's offsets and name have to
                // be taken before it.
                element.innerEnd = scanner.skipElement();
                element.end = scanner.tokenEnd();
                std::string text;
                decodeXmlContent(text, raw.substr(element.tagEnd, element.innerEnd - element.tagEnd),
                                 base + element.tagEnd);
                unescapeUnits(text);
                texts.append(textFromUtf8(text));
                elements.push_back(element);
            },
            [&](XmlScanner &scanner) {
                const std::size_t begin = scanner.tokenBegin();
                scanner.skipElement();
                phonetic.emplace_back(begin, scanner.tokenEnd());
            });
    StringItemRewrite result;
    if (texts.isEmpty())
        return result;
    const QString joined = texts.size() == 1 ? texts.front() : texts.join(QString());
    const TextEdits edits = find(joined);
    if (edits.empty())
        return result;
    // A change shifts whatever follows it in its run, so the order planRunEdits gives must be
    // kept.
    for (const RunEdit &change : planRunEdits(texts, edits))
        texts[change.run].replace(change.start, change.length, change.text);
    result.edits = qsizetype(edits.size());
    result.length = codePointLength(texts.join(QString()));

    std::string &out = result.xml;
    out.reserve(raw.size() + 32);
    // The first byte of raw that is neither copied nor dropped yet. What lies between the text
    // elements, such as run formatting, is copied byte for byte.
    std::size_t at = 0;
    std::size_t nextPhonetic = 0;
    // Copies up to each phonetic run that starts before limit and skips the run itself. Both lists
    // were filled in scan order, so one forward pass is enough.
    const auto dropPhoneticBefore = [&](std::size_t limit) {
        for (; nextPhonetic < phonetic.size() && phonetic[nextPhonetic].first < limit; ++nextPhonetic) {
            out.append(raw.substr(at, phonetic[nextPhonetic].first - at));
            at = phonetic[nextPhonetic].second;
        }
    };
    for (qsizetype i = 0; i < qsizetype(elements.size()); ++i) {
        const TextElement &element = elements[size_t(i)];
        dropPhoneticBefore(element.begin);
        out.append(raw.substr(at, element.begin - at));
        // Text elements are all written anew once the item has an edit, including those whose own
        // text did not change.
        appendTextElement(out, raw, element, texts[i]);
        at = element.end;
    }
    // Phonetic runs may also follow the last text element.
    dropPhoneticBefore(raw.size());
    out.append(raw.substr(at));
    return result;
}

qsizetype rewriteHeaderFooter(std::string &text, const EditFinder &find)
{
    struct Piece
    {
        bool code = false;
        std::string text;
    };
    // Starts with a text piece, and each code is followed by a new one, so back() is always text
    // when a character is added. "&L&12A&&B" splits into "", &L, "", &12 and "A&B".
    std::vector<Piece> pieces(1);
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    while (i < text.size()) {
        // An '&' at the very end introduces no code and counts as text.
        if (text[i] != '&' || i + 1 == text.size()) {
            pieces.back().text += text[i++];
            continue;
        }
        const char next = text[i + 1];
        if (next == '&') {
            pieces.back().text += '&';
            i += 2;
            continue;
        }
        // A code is the '&' and one character unless a branch below extends it.
        std::size_t end = i + 2;
        if (next == '"') {
            const std::size_t close = text.find('"', i + 2);
            // Without a closing quote the font code takes the rest of the text.
            end = close == std::string::npos ? text.size() : close + 1;
        } else if (isDigit(next) || next == '+' || next == '-') {
            while (end < text.size() && isDigit(text[end]))
                ++end;
        } else if (next == 'K') {
            end = std::min(text.size(), i + 8); // a colour: six characters
        }
        pieces.push_back({true, text.substr(i, end - i)});
        pieces.emplace_back();
        i = end;
    }
    QStringList runs;
    for (const Piece &piece : pieces) {
        if (!piece.code)
            runs.append(textFromUtf8(piece.text));
    }
    const TextEdits edits = find(runs.join(QString()));
    if (edits.empty())
        return 0;
    for (const RunEdit &change : planRunEdits(runs, edits))
        runs[change.run].replace(change.start, change.length, change.text);
    std::string out;
    // Counts text pieces only, matching how runs was filled.
    qsizetype run = 0;
    for (const Piece &piece : pieces) {
        if (piece.code) {
            out += piece.text;
            continue;
        }
        // Text was unescaped when split, so each '&' in it is doubled again, while codes go out as
        // they were read.
        for (char c : runs[run++].toStdString()) {
            if (c == '&')
                out += '&';
            out += c;
        }
    }
    text = std::move(out);
    return qsizetype(edits.size());
}

} // namespace verindo::xlsx
