// Copies of the packages a package embeds (the data of a chart, a pasted table, a drawing): each rewritten in
// memory as a copy of its own kind, for the walk over the places the preview never shows.
#include "documents/copies/copies.h"

#include "engine/error.h"

#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

// Another kind of package (a drawing, a package of a program to come): its parts walked all the same.
RewriteCount rewriteOtherPackage(const QString &src, const QString &dst, const RewriteFinders &finders)
{
    Package package(src, u"埋め込まれたパッケージ"_s);
    RewriteCount count;
    count.unshown = rewriteUnshownParts(package, finders.unshown, unshownWalk(finders));
    if (!dst.isEmpty())
        package.save(dst);
    return count;
}

// How deep documents embedded in embedded documents are followed. Real ones stop at one or two levels; each
// level takes its share of the stack, so a deeper package is refused rather than masked in part.
constexpr int maxEmbedding = 16;
thread_local int embeddingDepth = 0;

// Office documents embedded in the package (the data of a chart, a pasted table) are documents of their own,
// whatever their names say (.xlsm, .dotx, .bin ...): told by their content, a zip with content types, and by the
// content type of its main part. Returns the rewrite of the document's kind, or none for other entries.
DocumentRewrite embeddedRewrite(const MemoryPackage &held)
{
    Package embedded(held.path(), u"埋め込まれた文書"_s);
    if (!embedded.isOfficePackage())
        return nullptr;
    const QStringList main = embedded.relatedParts(QString(), u"officeDocument"_s);
    const QString type = main.isEmpty() ? QString() : embedded.contentType(main.first());
    if (type.contains(u"wordprocessingml") || type.contains(u"ms-word"))
        return rewriteWordDocument;
    if (type.contains(u"spreadsheetml") || type.contains(u"ms-excel"))
        return rewriteWorkbook;
    if (type.contains(u"presentationml") || type.contains(u"ms-powerpoint"))
        return rewritePresentation;
    return rewriteOtherPackage;
}

// Rewrites a package embedded in package as entry name in memory, every text of it counted as unshown.
ReplacementCount rewriteEmbedded(Package &package, const QString &name, const EditFinder &find, bool dropThumbnail)
{
    if (embeddingDepth >= maxEmbedding)
        package.fail(u"埋め込まれた文書の入れ子が深すぎます（上限 %1 段）: %2"_s.arg(maxEmbedding).arg(name));
    ++embeddingDepth;
    const auto leave = qScopeGuard([] { --embeddingDepth; });
    const MemoryPackage held(package, name, package.readPart(name));
    const RewriteFinders finders{find, find, dropThumbnail};
    RewriteCount count;
    try {
        const DocumentRewrite rewrite = embeddedRewrite(held);
        if (!rewrite)
            return 0;
        count = rewrite(held.path(), held.savePath(), finders);
    } catch (const Error &error) {
        // Told once, by the outermost document embedded in this package.
        if (embeddingDepth > 1)
            throw;
        // A copy that cannot reach the values of an embedded document is not written at all.
        package.fail(u"埋め込まれた文書 %1 を書き換えられません: %2"_s.arg(name, error.message()));
    }
    const ReplacementCount total = count.shown + count.unshown;
    // A masked copy also loses what masking leaves out (the thumbnail, the folder a workbook was saved in), so the
    // rewritten package replaces the old one even where no text changed.
    if (total > 0 || dropThumbnail)
        package.replacePart(name, held.saved());
    return total;
}

} // namespace

UnshownWalk unshownWalk(const RewriteFinders &finders)
{
    UnshownWalk walk;
    walk.dropThumbnail = finders.dropThumbnail;
    walk.embedded = [drop = finders.dropThumbnail](Package &package, const QString &name, const EditFinder &find) {
        return rewriteEmbedded(package, name, find, drop);
    };
    return walk;
}

} // namespace verindo
