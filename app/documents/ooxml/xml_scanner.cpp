/*
 * Walks the tags of an XML buffer without building a tree, and converts raw XML text to plain text
 * and back. XmlScanner::next jumps from one '<' to the next, checks each tag and keeps the names
 * of open elements in open_, which every end tag must match. Names, attribute values and token
 * ranges refer to the caller's buffer, so a reader can cut out an element's bytes and pass them to
 * decodeXmlContent, or pass a value to decodeXmlAttribute. skipElement drives next() until the
 * current element closes. Faults leave as XmlSyntaxError with a byte offset, and appendXmlEscaped
 * is the counterpart for writing.
 */
#include "documents/ooxml/xml_scanner.h"

#include <cstring>

namespace verindo {

namespace {

// Exactly the four characters XML counts as white space; std::isspace would also accept form feed
// and vertical tab.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Quotes and '<' end a name too, so a tag such as <a"b> stops after "a" and the caller reports the
// misplaced character.
bool endsName(char c)
{
    return isSpace(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '"' || c == '\'';
}

// The first occurrence of needle in [from, end), or nullptr.
const char *find(const char *from, const char *end, std::string_view needle)
{
    // from equals end when the buffer stops right after an opener such as "<!--"; the callers
    // report nullptr as Truncated.
    if (from >= end)
        return nullptr;
    const std::string_view haystack(from, std::size_t(end - from));
    const std::size_t at = haystack.find(needle);
    return at == std::string_view::npos ? nullptr : from + at;
}

} // namespace

// Example: U+20AC takes the three-byte branch and gives E2 82 AC. The range is not checked here;
// decodeReference refuses surrogates and values above 0x10FFFF before it calls.
void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

namespace {

// Decodes the reference at raw[i] == '&'; returns the index after its ';'.
std::size_t decodeReference(std::string &out, std::string_view raw, std::size_t i, std::size_t base)
{
    const std::size_t semicolon = raw.find(';', i + 1);
    // Allows at most 11 characters between '&' and ';', enough for "#x10FFFF" with some leading
    // zeros. The limit keeps a stray '&' from pairing with a semicolon far away in the text.
    if (semicolon == std::string_view::npos || semicolon - i > 12)
        throw XmlSyntaxError{base + i, XmlStatus::BadReference};
    const std::string_view name = raw.substr(i + 1, semicolon - i - 1);
    if (name == "lt")
        out += '<';
    else if (name == "gt")
        out += '>';
    else if (name == "amp")
        out += '&';
    else if (name == "quot")
        out += '"';
    else if (name == "apos")
        out += '\'';
    else if (name.size() >= 2 && name[0] == '#') {
        // Only a lower-case x marks hexadecimal. "&#X41;" is read as decimal and fails at the X.
        const bool hex = name[1] == 'x';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty())
            throw XmlSyntaxError{base + i, XmlStatus::BadReference};
        char32_t value = 0;
        for (char c : digits) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                digit = (c | 0x20) - 'a' + 10;
            else
                throw XmlSyntaxError{base + i, XmlStatus::BadReference};
            value = value * (hex ? 16 : 10) + char32_t(digit);
            // Checking after each digit also prevents overflow: the value is at most 0x10FFFF
            // before the next step, and sixteen times that plus 15 still fits 32 bits.
            if (value > 0x10FFFF)
                throw XmlSyntaxError{base + i, XmlStatus::BadReference};
        }
        // NUL and the surrogate range are not characters in XML, even when written as references.
        if (value == 0 || (value >= 0xD800 && value <= 0xDFFF))
            throw XmlSyntaxError{base + i, XmlStatus::BadReference};
        appendUtf8(out, value);
    } else {
        // Document type declarations are refused, so no entities beyond the five predefined ones
        // can exist.
        throw XmlSyntaxError{base + i, XmlStatus::BadReference};
    }
    return semicolon + 1;
}

} // namespace

// Only pos_ moves past the byte-order mark. Offsets still count from the start of the buffer, so a
// tag right after the mark begins at 3.
XmlScanner::XmlScanner(std::string_view xml, bool fragment, int maxDepth)
    : xml_(xml), pos_(xml.data()), end_(xml.data() + xml.size()), fragment_(fragment), maxDepth_(maxDepth)
{
    // A byte-order mark before the declaration is allowed.
    if (xml_.substr(0, 3) == "\xEF\xBB\xBF")
        pos_ += 3;
}

// The offset is measured from the start of the buffer, so at must point into it or to its end.
void XmlScanner::fail(const char *at, XmlStatus status) const
{
    throw XmlSyntaxError{std::size_t(at - xml_.data()), status};
}

void XmlScanner::failUnlessEnd(const char *at, XmlStatus status) const
{
    fail(at, at >= end_ ? XmlStatus::Truncated : status);
}

const char *xmlStatusText(XmlStatus status)
{
    // Has no default label, so a compiler can warn when a new status lacks a text. Malformed and
    // values outside the enum get the general text below.
    switch (status) {
    case XmlStatus::Truncated:
        return "途中で終わっています";
    case XmlStatus::NoRoot:
        return "要素がありません";
    case XmlStatus::SecondRoot:
        return "ルート要素の後に別の要素があります";
    case XmlStatus::BadTag:
        return "タグが正しくありません";
    case XmlStatus::BadAttribute:
        return "属性が正しくありません";
    case XmlStatus::MismatchedEndTag:
        return "終了タグが開始タグと対応していません";
    case XmlStatus::TooDeep:
        return "入れ子が深すぎます";
    case XmlStatus::DoctypeRefused:
        return "文書型宣言は受け付けません";
    case XmlStatus::BadReference:
        return "文字参照または実体参照が正しくありません";
    case XmlStatus::Malformed:
        break;
    }
    return "構文が正しくありません";
}

std::string_view localName(std::string_view name)
{
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view XmlScanner::localName() const
{
    // The qualification is needed because the member of the same name hides the free function.
    return verindo::localName(name_);
}

// The first match in written order wins. An attribute with an empty value and a missing one both
// give an empty view, and a value found is still raw, for decodeXmlAttribute to decode.
std::string_view XmlScanner::attribute(std::string_view local) const
{
    for (const Attribute &attribute : attributes_) {
        std::string_view name = attribute.name;
        const std::size_t colon = name.find(':');
        if (colon != std::string_view::npos) {
            // xmlns:x declarations are no attributes of the element's own.
            if (name.substr(0, colon) == "xmlns")
                continue;
            name.remove_prefix(colon + 1);
        }
        if (name == local)
            return attribute.value;
    }
    return {};
}

// Sets name_ and returns the position after the name. No blank is skipped first, so "< a>" is a
// BadTag.
const char *XmlScanner::parseName(const char *p)
{
    const char *start = p;
    while (p < end_ && !endsName(*p))
        ++p;
    // Reaching the end of the buffer is a fault even after a complete name, since the tag still
    // needs its '>'.
    if (p == start || p == end_)
        failUnlessEnd(p, XmlStatus::BadTag);
    name_ = std::string_view(start, std::size_t(p - start));
    return p;
}

// Takes the position of the '<' and on success leaves pos_ just after the '>'.
void XmlScanner::parseStartTag(const char *p)
{
    // The list is cleared here and not at end tags, so attributes() keeps the last start tag's
    // attributes until another one is parsed.
    attributes_.clear();
    p = parseName(p + 1);
    for (;;) {
        // Remembered to see whether any white space was passed: in a="1"b="2" there is none after
        // the first value, which is a fault.
        const char *beforeSpace = p;
        while (p < end_ && isSpace(*p))
            ++p;
        if (p == end_)
            failUnlessEnd(p, XmlStatus::BadAttribute);
        if (*p == '>' || (*p == '/' && p + 1 < end_ && p[1] == '>')) {
            selfClosing_ = *p == '/';
            pos_ = p + (selfClosing_ ? 2 : 1);
            return;
        }
        if (p == beforeSpace) // attributes are separated by white space
            failUnlessEnd(p, XmlStatus::BadAttribute);
        const char *nameStart = p;
        while (p < end_ && !endsName(*p))
            ++p;
        if (p == nameStart)
            failUnlessEnd(p, XmlStatus::BadAttribute);
        const std::string_view attributeName(nameStart, std::size_t(p - nameStart));
        while (p < end_ && isSpace(*p))
            ++p;
        if (p == end_ || *p != '=')
            failUnlessEnd(p, XmlStatus::BadAttribute);
        ++p;
        while (p < end_ && isSpace(*p))
            ++p;
        if (p == end_ || (*p != '"' && *p != '\''))
            failUnlessEnd(p, XmlStatus::BadAttribute);
        // Either kind of quote may open the value, and the other kind may then occur inside it.
        const char quote = *p++;
        const char *valueStart = p;
        while (p < end_ && *p != quote) {
            // A raw '<' is not allowed in a value. This also stops a value with a missing closing
            // quote at the next tag instead of far later.
            if (*p == '<')
                failUnlessEnd(p, XmlStatus::BadAttribute);
            ++p;
        }
        if (p == end_)
            failUnlessEnd(p, XmlStatus::BadAttribute);
        // While skipElement runs, the syntax is checked in full but nothing is stored.
        if (!skipping_)
            attributes_.push_back({attributeName, std::string_view(valueStart, std::size_t(p - valueStart))});
        ++p;
    }
}

XmlScanner::Token XmlScanner::next()
{
    // Delivers the end of a self-closing element as a token of its own. The range is empty: for
    // <v/> at byte 10 the start token is [10, 14) and the end token [14, 14). name_ is still that
    // of the element.
    if (pendingEnd_) {
        pendingEnd_ = false;
        selfClosing_ = false;
        open_.pop_back();
        tokenBegin_ = tokenEnd_;
        return Token::EndElement;
    }
    for (;;) {
        // Character data before the tag is passed over here and reaches no token.
        const auto *lt = static_cast<const char *>(std::memchr(pos_, '<', std::size_t(end_ - pos_)));
        if (!lt) {
            // Running out of tags is fine only with nothing open and, for a document, a root seen.
            // An empty fragment simply ends.
            if (!open_.empty() || (!fragment_ && !sawRoot_))
                fail(end_, open_.empty() ? XmlStatus::NoRoot : XmlStatus::Truncated);
            // Makes further calls return End again.
            pos_ = end_;
            return Token::End;
        }
        if (lt + 1 >= end_)
            fail(lt, XmlStatus::Truncated);
        const char kind = lt[1];
        if (kind == '/') {
            const char *p = parseName(lt + 2);
            while (p < end_ && isSpace(*p))
                ++p;
            if (p == end_ || *p != '>')
                fail(lt, p == end_ ? XmlStatus::Truncated : XmlStatus::BadTag);
            // Qualified names are compared as written, so <x:a> is not closed by </a>.
            if (open_.empty() || open_.back() != name_)
                fail(lt, XmlStatus::MismatchedEndTag);
            // The element is off the stack before the token is returned, so depth() at an end tag
            // no longer counts it.
            open_.pop_back();
            pos_ = p + 1;
            tokenBegin_ = std::size_t(lt - xml_.data());
            tokenEnd_ = std::size_t(pos_ - xml_.data());
            selfClosing_ = false;
            return Token::EndElement;
        }
        // Covers the XML declaration as well as processing instructions; both are passed over.
        if (kind == '?') {
            const char *close = find(lt + 2, end_, "?>");
            if (!close)
                fail(lt, XmlStatus::Truncated);
            pos_ = close + 2;
            continue;
        }
        // Comments and CDATA must be passed as a whole, because a '<' inside them starts no tag.
        // CDATA counts only inside an element; elsewhere it is refused like the other
        // declarations.
        if (kind == '!') {
            const std::string_view rest(lt, std::size_t(end_ - lt));
            const char *close = nullptr;
            if (rest.substr(0, 4) == "<!--")
                close = find(lt + 4, end_, "-->");
            else if (rest.substr(0, 9) == "<![CDATA[" && !open_.empty())
                close = find(lt + 9, end_, "]]>");
            else // anything else (a document type declaration above all) has no place in a part
                fail(lt, XmlStatus::DoctypeRefused);
            if (!close)
                fail(lt, XmlStatus::Truncated);
            // Both closers, "-->" and "]]>", are three bytes long.
            pos_ = close + 3;
            continue;
        }
        // Tested before the tag is parsed, so a second root is reported as such even if its tag is
        // malformed.
        if (open_.empty() && sawRoot_ && !fragment_)
            fail(lt, XmlStatus::SecondRoot);
        parseStartTag(lt);
        // The stack does not hold the new element yet: with a maxDepth of 256, the 256th nested
        // element passes and the 257th throws.
        if (int(open_.size()) >= maxDepth_)
            fail(lt, XmlStatus::TooDeep);
        sawRoot_ = true;
        open_.push_back(name_);
        tokenBegin_ = std::size_t(lt - xml_.data());
        tokenEnd_ = std::size_t(pos_ - xml_.data());
        // A self-closing element is pushed like any other, and the next call pops it.
        pendingEnd_ = selfClosing_;
        return Token::StartElement;
    }
}

// The result is where the element's content ends; the start tag's tokenEnd(), taken before the
// call, is where it begins. For a self-closing element the two are equal, which gives an empty
// range.
std::size_t XmlScanner::skipElement()
{
    const std::size_t depth = open_.size();
    // What lies inside is checked, not kept.
    skipping_ = true;
    for (;;) {
        const Token token = next();
        // depth includes the element itself. With depth 2, a child raises the stack to 3 and its
        // end tag brings it back to 2, which is not below depth; only the element's own end tag
        // reaches 1.
        if (token == Token::EndElement && open_.size() < depth) {
            skipping_ = false;
            return tokenBegin_;
        }
        // Reached when the call was made with no element open; otherwise next() throws at the end
        // of the buffer itself.
        if (token == Token::End)
            fail(end_, XmlStatus::Truncated);
    }
}

// Copies plain runs in one piece and stops only at '&', '<' and CR. Decoded output is not looked
// at again, so a CR written as &#13; survives while a raw one becomes LF.
void decodeXmlContent(std::string &out, std::string_view raw, std::size_t base)
{
    std::size_t i = 0;
    while (i < raw.size()) {
        std::size_t stop = i;
        while (stop < raw.size() && raw[stop] != '&' && raw[stop] != '<' && raw[stop] != '\r')
            ++stop;
        out.append(raw.data() + i, stop - i);
        i = stop;
        if (i == raw.size())
            break;
        const char c = raw[i];
        if (c == '&') {
            i = decodeReference(out, raw, i, base);
        } else if (c == '\r') {
            out += '\n';
            // CR LF is consumed as a pair and gives a single LF.
            i += i + 1 < raw.size() && raw[i + 1] == '\n' ? 2 : 1;
        } else if (raw.substr(i, 9) == "<![CDATA[") {
            // References are not decoded inside CDATA: "&amp;" there stays five characters.
            const std::size_t close = raw.find("]]>", i + 9);
            if (close == std::string_view::npos)
                throw XmlSyntaxError{base + i, XmlStatus::Truncated};
            // Line ends inside CDATA are normalised too.
            for (std::size_t k = i + 9; k < close; ++k) {
                // A CR before an LF is dropped and the LF copied in the next round. A lone CR,
                // also one at the very end of the section, becomes LF.
                if (raw[k] != '\r')
                    out += raw[k];
                else if (k + 1 >= close || raw[k + 1] != '\n')
                    out += '\n';
            }
            i = close + 3;
        } else {
            // Comments and processing instructions have closers of their own because they may
            // contain '>'. For tags only the tag goes and the text between is kept: "a<b>c</b>"
            // gives "ac".
            const std::string_view closer = raw.substr(i, 4) == "<!--" ? "-->" : raw.substr(i, 2) == "<?" ? "?>" : ">";
            const std::size_t close = raw.find(closer, i + 1);
            if (close == std::string_view::npos)
                throw XmlSyntaxError{base + i, XmlStatus::Truncated};
            i = close + closer.size();
        }
    }
}

void decodeXmlAttribute(std::string &out, std::string_view raw)
{
    std::size_t i = 0;
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '&') {
            // The base is 0, so the offset of a bad reference counts from the start of the value,
            // not of the buffer.
            i = decodeReference(out, raw, i, 0);
        } else if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
            // CR LF is one line end and therefore becomes one space, not two.
            out += ' ';
            i += 2;
        } else {
            // Only raw white space is replaced. A line feed written as &#10; comes from
            // decodeReference and stays a line feed.
            out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
            ++i;
        }
    }
}

void appendXmlEscaped(std::string &out, std::string_view text, XmlEscape where)
{
    const bool attribute = where == XmlEscape::Attribute;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '>':
            // Escaping '>' in content keeps the sequence "]]>" out of character data, where XML
            // does not allow it.
            out += attribute ? ">" : "&gt;";
            break;
        case '"':
            out += attribute ? "&quot;" : "\"";
            break;
        case '\t':
            out += attribute ? "&#9;" : "\t";
            break;
        case '\n':
            out += attribute ? "&#10;" : "\n";
            break;
        // The test below needs the unsigned value: bytes of multi-byte UTF-8 characters are 0x80
        // or more and would be negative as signed char, so they would be dropped as control
        // characters.
        default:
            // Other control characters cannot stand in XML at all; element content keeps what it was given.
            if (!attribute || static_cast<unsigned char>(c) >= 0x20)
                out += c;
        }
    }
}

} // namespace verindo
