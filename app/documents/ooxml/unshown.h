#pragma once

// The rewrite of everything in a package that the preview never shows: every paragraph of every part (runs the
// shown pass rewrote left out), plain texts, the attributes that carry people's names and alternative texts,
// external link targets and the document properties.

#include "documents/text_edits.h"
#include "documents/ooxml/package.h"

#include <QSet>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace verindo {

struct UnshownWalk
{
    // Paragraphs (w:p, a:p; pugi internal objects) the shown pass already searched: a DrawingML paragraph is left
    // out whole, a Word paragraph keeps only what the shown pass does not read (runs in content controls, tracked
    // insertions, fields, ruby, text boxes ...).
    // Keyed by the node's address, which is what a pugi handle compares by: while the part or piece it was taken
    // from stays parsed, no paragraph is added or removed, so an address never comes to stand for another
    // paragraph. A set filled for one Word piece is cleared before the next piece is parsed.
    std::unordered_set<const void *> shown;
    // Lower-cased part names the caller rewrites itself.
    QSet<QString> skipParts;
    // Rewrites the package embedded in package as entry name (another zip: the data of a chart, a pasted table)
    // with find, counted as unshown, and returns the replacements. The copies hand it down, as they stand above
    // the walk (see unshownWalk()); a walk without it refuses a package that embeds one.
    std::function<ReplacementCount(Package &package, const QString &name, const EditFinder &find)> embedded;
    // Leaves out the package's thumbnail picture (see RewriteFinders).
    bool dropThumbnail = false;
    // Rewrites the text of a chart's cell reference (c:f) after sheets were renamed; none leaves references alone.
    std::function<std::string(std::string_view)> reference;
};

// Runs find over every XML part of the package that walk does not skip and writes the changes into the parts;
// returns the number of replacements. Throws Error when a part is damaged.
ReplacementCount rewriteUnshownParts(Package &package, const EditFinder &find, const UnshownWalk &walk);

// The same rewrite over one parsed XML part or piece of a part (no relationships); sets part.changed when it
// changed anything.
ReplacementCount rewriteUnshownPart(XmlPart &part, const EditFinder &find, const UnshownWalk &walk);

// Paragraph rewrite of one DrawingML paragraph (a:p) as it reads on screen: its runs, its fields and its line
// breaks (U+000B) joined, so a value read across a line break is found; only matched characters change.
ReplacementCount rewriteDrawingParagraph(pugi::xml_node paragraph, XmlPart &part, const EditFinder &find);

} // namespace verindo
