#pragma once

// The text of XML nodes as every reader and rewrite reads and writes it: UTF-8 decoded with U+FFFD for what is
// ill-formed, the characters XML cannot carry left out, clean text spliced in place, and parts in UTF-8.

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace verindo {

// True when node is an element of that qualified name (e.g. "w:p").
inline bool isElement(pugi::xml_node node, const char *qualifiedName)
{
    return std::strcmp(node.name(), qualifiedName) == 0;
}

// Appends doc's nodes to out as UTF-8 XML, without indentation.
void appendXml(QByteArray &out, const pugi::xml_document &doc);

// The text without the characters XML 1.0 cannot carry (C0 controls other than tab, LF and
// CR; U+FFFE, U+FFFF): written into a part they would make it unreadable. Empty stays empty.
QString xmlSafeText(const QString &text);

// UTF-8 text of a document part decoded with U+FFFD for every invalid sequence. Unlike
// QString::fromUtf8(), a U+FEFF at the start is kept: inside a document it is a character like
// any other, and dropping it only where a piece of text happens to begin would shift positions.
QString textFromUtf8(std::string_view utf8);

// textFromUtf8() of UTF-8 known to be clean (see cleanTextSize()), decoded without checking it again.
QString decodeCleanUtf8(std::string_view utf8);

// The text of one XML text node as the readers give it: UTF-8 with U+FFFD for every invalid
// sequence, decoded node by node so that a damaged node's stray bytes never join the next node's
// characters, and without the characters xmlSafeText() drops, so that rewriting a node never
// shifts what was counted in it. Empty for a null or empty node value.
QString xmlNodeText(const char *value);
// Sets an element's text to text (without the characters xmlSafeText() drops) and nothing else: a damaged
// piece may carry more text behind an element inside it, which the reader never saw and which must not surface
// in its place. Leading or trailing blanks get xml:space="preserve" so that they survive.
void setElementText(pugi::xml_node element, const QString &text);
// The same from UTF-8 that holds nothing xmlSafeText() drops (as cleanTextSize() tells).
void setElementText(pugi::xml_node element, std::string_view safeUtf8);
// One replacement in an element's text: UTF-16 units [from, to) become text.
struct TextSplice
{
    qsizetype from = 0;
    qsizetype to = 0;
    QString text;
};
// Splices edits (by ascending position, not overlapping) into the bytes of a clean element text (see
// cleanTextSize(); `clean` tells that the caller has found it so), writing it as setElementText() does. False,
// with nothing changed, when the text is not clean or an edit falls inside a character or past the end.
bool spliceElementText(pugi::xml_node element, std::span<const TextSplice> edits, bool clean);
// Replaces UTF-16 units [from, to) of the element's text (as xmlNodeText() reads it) by text, as
// setElementText() writes it. A clean text (the usual case) has its bytes spliced instead of being
// decoded and encoded again; `clean` tells that the caller has found it so (cleanTextSize()).
void replaceElementText(pugi::xml_node element, qsizetype from, qsizetype to, const QString &text,
                        bool clean = false);
// The UTF-16 length of value when it is valid UTF-8 holding nothing that xmlSafeText() drops, so that it is
// its own xmlNodeText(); -1 otherwise.
qsizetype cleanTextSize(std::string_view value);
// True when every text node parsed from xml is clean (see cleanTextSize()): the bytes are, and no character
// reference brings in what they do not hold.
bool isCleanXml(std::string_view xml);
// The byte where UTF-16 unit `units` of clean UTF-8 begins; npos inside a code point or past the end.
size_t utf8Offset(std::string_view utf8, qsizetype units);
// The UTF-16 length of valid UTF-8.
qsizetype utf16Size(std::string_view utf8);
// xmlNodeText(value).size(), counted without building the text when the value is clean.
qsizetype xmlNodeTextSize(const char *value);
// Appends xmlNodeText(value) to out as UTF-8; a clean value is copied as it is, and `clean` tells that
// the caller knows it to be.
void appendXmlNodeText(std::string &out, const char *value, bool clean = false);

// XML bytes in UTF-8 whatever encoding the XML parser would read them in (UTF-16 or UTF-32 by its byte-order mark or
// its first bytes, Latin-1 by its declaration), with a declaration that says UTF-8 or none; UTF-8 comes back as it is.
QByteArray xmlAsUtf8(QByteArray xml);

} // namespace verindo
