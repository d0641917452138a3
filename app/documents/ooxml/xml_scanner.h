#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace verindo {

// What was wrong with XML that is not well-formed, in the manner of pugixml's xml_parse_status.
enum class XmlStatus {
    Truncated,        // the buffer ends inside a tag, a comment, CDATA or with elements still open
    NoRoot,           // a document without an element
    SecondRoot,       // an element after a document's root
    BadTag,           // a start or end tag without a name or not closed by >
    BadAttribute,     // an attribute without white space before it, =, quotes, or with < in its value
    MismatchedEndTag, // an end tag that does not close the element open
    TooDeep,          // elements nested deeper than the scanner allows
    DoctypeRefused,   // a document type declaration (or another <! declaration), which no part may hold
    BadReference,     // an entity or character reference XML does not know or allow
    Malformed,        // anything else a parser refuses (text, comment or processing instruction syntax)
};

// A short Japanese description of status, in UTF-8, for messages.
const char *xmlStatusText(XmlStatus status);

// Thrown by XmlScanner and the decoders on XML that is not well-formed; offset is the byte
// position of the fault. Readers turn it into an Error naming the file, the part and the status.
struct XmlSyntaxError
{
    std::size_t offset = 0;
    XmlStatus status = XmlStatus::Malformed;
};

// A forward-only scanner of the element structure of a UTF-8 XML buffer, for parts too big
// for a DOM (worksheets, shared strings). It checks what it passes over: matched and properly
// nested tags, attribute syntax, one root, nesting no deeper than maxDepth, no document type
// declaration. Character data is not tokenised: a reader takes an element's inner byte range
// and decodes it with decodeXmlContent(). Offsets are byte positions in the buffer.
class XmlScanner
{
public:
    enum class Token { StartElement, EndElement, End };

    struct Attribute
    {
        std::string_view name;  // qualified name, as written
        std::string_view value; // raw: entity references not yet decoded
    };

    // Scans xml, which must outlive the scanner; nothing is copied. The options:
    // - fragment (default false): a fragment may hold several top-level elements or none, as the
    //   pieces cut out of a part do; a document must hold exactly one root (SecondRoot, NoRoot).
    //   Costs nothing.
    // - maxDepth (default 256, as PackageLimits::maxXmlDepth): a start tag that would open more
    //   elements than this throws TooDeep, so a hostile part cannot grow the stack of open names
    //   without bound. The stack holds one view per open element, so it costs 16 bytes a level.
    explicit XmlScanner(std::string_view xml, bool fragment = false, int maxDepth = 256);

    // The next start or end tag; a self-closing tag gives StartElement then EndElement, and
    // End follows the last tag. Throws XmlSyntaxError on malformed XML or a truncated buffer.
    Token next();

    // The qualified name of the current tag.
    std::string_view name() const { return name_; }
    // The current tag's name without its namespace prefix.
    std::string_view localName() const;
    // The attributes of the current start tag, in order.
    const std::vector<Attribute> &attributes() const { return attributes_; }
    // The raw value of the start tag's attribute of that local name; empty view when absent.
    std::string_view attribute(std::string_view localName) const;
    // True for a start tag written as <name/>.
    bool selfClosing() const { return selfClosing_; }
    // The byte range of the current tag: [begin, end). For the end of a self-closing element
    // both are the end of its start tag.
    std::size_t tokenBegin() const { return tokenBegin_; }
    std::size_t tokenEnd() const { return tokenEnd_; }
    // Open elements around the current position (1 inside the root's start tag).
    int depth() const { return int(open_.size()); }

    // Skips to the end tag of the element whose start tag is current; returns that tag's begin.
    std::size_t skipElement();

private:
    [[noreturn]] void fail(const char *at, XmlStatus status) const;
    // fail() with Truncated when at is the end of the buffer, else with status.
    [[noreturn]] void failUnlessEnd(const char *at, XmlStatus status) const;
    const char *parseName(const char *p);
    void parseStartTag(const char *p);

    std::string_view xml_;
    const char *pos_;
    const char *end_;
    bool fragment_;
    int maxDepth_;
    bool sawRoot_ = false;
    bool pendingEnd_ = false;
    bool selfClosing_ = false;
    bool skipping_ = false; // inside skipElement(): attributes are checked, not kept
    std::string_view name_;
    std::vector<Attribute> attributes_;
    std::vector<std::string_view> open_;
    std::size_t tokenBegin_ = 0;
    std::size_t tokenEnd_ = 0;
};

// Appends the character data of raw element content as UTF-8: entity and character
// references decoded, CDATA copied, comments, processing instructions and tags skipped, CR LF
// and lone CR turned into LF. `base` is raw's offset for error positions. Throws
// XmlSyntaxError on a bad reference.
void decodeXmlContent(std::string &out, std::string_view raw, std::size_t base = 0);

// Appends a raw attribute value decoded: references resolved, tab, CR and LF as spaces.
void decodeXmlAttribute(std::string &out, std::string_view raw);

// A qualified name without its namespace prefix: "x:c" -> "c".
std::string_view localName(std::string_view qualifiedName);

// Appends the UTF-8 form of one code point.
void appendUtf8(std::string &out, char32_t codePoint);

// Where escaped text goes: element content or an attribute value in double quotes.
enum class XmlEscape { Content, Attribute };

// Appends UTF-8 text escaped for `where`. Both escape & and <, and CR as &#13; so that it survives line-end
// normalisation. Element content also escapes >. An attribute value also escapes ", tab and LF, so that they
// survive attribute normalisation, and leaves out the other control characters, which XML cannot hold there.
void appendXmlEscaped(std::string &out, std::string_view text, XmlEscape where = XmlEscape::Content);

} // namespace verindo
