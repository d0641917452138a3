#pragma once

// The rewrite of everything in a package that the preview never shows: every paragraph of every part (runs the
// shown pass rewrote left out), plain texts, the attributes that carry people's names and alternative texts,
// external link targets and the document properties.

#include "documents/document_rewrite.h"
#include "documents/ooxml/package.h"

#include <QSet>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace verindo {

struct UnshownWalk
{
    // Elements (pugi internal objects) the shown pass already searched: Word runs (w:r), which are left out of
    // their paragraphs here, and DrawingML paragraphs (a:p), which are left out whole.
    std::unordered_set<const void *> shownRuns;
    // Lower-cased part names the caller rewrites itself.
    QSet<QString> skipParts;
    // Rewrites the text of a chart's cell reference (c:f) after sheets were renamed; none leaves references alone.
    std::function<std::string(std::string_view)> reference;
};

// Runs find over every XML part of the package that walk does not skip and writes the changes into the parts;
// returns the number of replacements. Throws Error when a part is damaged.
ReplacementCount rewriteUnshownParts(Package &package, const EditFinder &find, const UnshownWalk &walk);

// Paragraph rewrite of one DrawingML paragraph (a:p) as it reads on screen: its runs, its fields and its line
// breaks (U+000B) joined, so a value read across a line break is found; only matched characters change.
ReplacementCount rewriteDrawingParagraph(pugi::xml_node paragraph, XmlPart &part, const EditFinder &find);

} // namespace verindo
