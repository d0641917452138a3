#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "documents/ooxml/deflate.h"
#include "documents/ooxml/package_limits.h"
#include "documents/ooxml/xml_scanner.h"
#include "documents/ooxml/xml_text.h"

#include <pugixml.hpp>

#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct zip;

namespace verindo {

// One parsed XML part of a package. White space inside text elements is kept. Set
// `changed` after editing `doc` so that save() writes the part anew.
struct XmlPart
{
    QString name;
    QByteArray buffer; // pugixml parses in place: the document points into it
    pugi::xml_document doc;
    bool changed = false;
    // Every text node is valid UTF-8 holding nothing that xmlSafeText() drops (see cleanTextSize()), so
    // that it needs no check of its own.
    bool cleanText = false;
};

// One relationship of a part; target is the resolved part name (no leading "/") for an
// internal target and the raw URI for an external one.
struct Relationship
{
    QString id;
    QString type;
    QString target;
    bool external = false;
};

class Package;

// A package held in memory under a name that no file has (a document embedded in another), so that its working
// copy never touches the disk: Package opens it and saves to it by that name, with the limits and the budget of
// the package it came from. The name lives as long as this object, on this thread.
class MemoryPackage
{
public:
    // Holds bytes, entry entryName of parent, under a new name.
    MemoryPackage(const Package &parent, const QString &entryName, QByteArray bytes);
    ~MemoryPackage();
    MemoryPackage(const MemoryPackage &) = delete;
    MemoryPackage &operator=(const MemoryPackage &) = delete;

    // The name to open the bytes by; the name of a saved copy is savePath().
    const QString &path() const { return path_; }
    const QString &savePath() const { return savePath_; }
    // What Package::save() wrote to savePath(); null when nothing was saved.
    QByteArray saved() const;

private:
    QString path_;
    QString savePath_;
};

// An Office Open XML package (zip) read whole into memory: lists its entries, hands out
// inflated bytes and parsed XML parts, resolves relationships and content types, and saves
// by copying every untouched entry byte for byte and writing changed parts anew.
// Part names are given without a leading "/" and are matched case-insensitively.
class Package
{
public:
    // Opens the file at path (or the MemoryPackage of that name); kind names the document kind in messages (e.g.
    // u"Word 文書"). Throws Error naming the file: missing, a folder, unreadable, no zip, damaged, too many entries,
    // entries whose data overlap.
    Package(const QString &path, const QString &kind, const PackageLimits &limits = {});
    ~Package();
    Package(const Package &) = delete;
    Package &operator=(const Package &) = delete;

    // The path the package was opened from.
    const QString &path() const { return path_; }
    // The names of all zip entries in directory order (none for an empty zip).
    const QStringList &entryNames() const { return names_; }
    // True when the package has an entry of that name.
    bool contains(const QString &partName) const;
    // True for an Office package: one whose entries name their content types. A zip without them is another
    // kind of file.
    bool isOfficePackage() const { return contains(QStringLiteral("[Content_Types].xml")); }

    // The inflated bytes of a part. Throws Error when it is missing, damaged, encrypted or
    // would inflate past the limits.
    QByteArray readPart(const QString &partName);
    // The first bytes of a part (fewer when it is shorter), not counted against the limits; empty when it cannot
    // be read.
    QByteArray readPrefix(const QString &partName, qsizetype size);
    // The part parsed as XML, parsed once and kept. Throws Error when it is missing, not
    // well-formed, nested too deeply, or when the parts parsed so far hold too many elements.
    XmlPart &xml(const QString &partName);
    // xml() in two steps, for parts parsed on other threads: loadXml() reads the part and counts its elements
    // toward the limits (on this thread, like every other call), parseLoaded() parses it, on any thread, as long
    // as the package lives. Both throw Error as xml() does. The part is the caller's: the package does not keep it.
    std::unique_ptr<XmlPart> loadXml(const QString &partName);
    void parseLoaded(XmlPart &part) const;
    // Parses part.buffer, a piece of part.name that begins at byte offset in it, in place as a fragment (several
    // top-level nodes, text among them). The caller has checked its nesting against limits(); its elements count
    // toward the package's as in xml(). partIsClean tells that the whole part holds clean text (see
    // isCleanXml()), so the piece does too. Throws Error naming the part and the offset when it is damaged.
    void parseFragment(XmlPart &part, qsizetype offset, bool partIsClean);
    const PackageLimits &limits() const { return limits_; }
    // What the package and those it was embedded in have spent of limits().
    const std::shared_ptr<PackageBudget> &budget() const { return budget_; }
    // Throws Error: partName nests its elements deeper than limits() allow.
    [[noreturn]] void failTooDeep(const QString &partName) const;
    // Throws Error: partName is not well-formed XML at byte offset, for the reason status tells.
    [[noreturn]] void failXml(const QString &partName, std::size_t offset, XmlStatus status) const;
    // Like xml(), but nullptr when the package has no such part.
    XmlPart *xmlIfPresent(const QString &partName);
    // Replaces (or adds) a part by raw bytes, written on save(). They are deflated at once (with one stream kept
    // for every call), so that a package rewritten part by part never holds all of its parts inflated. Throws
    // Error when memory runs out.
    void replacePart(const QString &partName, const QByteArray &bytes);
    // The same with bytes a DeflatingWriter deflated at compressionLevel().
    void replacePart(const QString &partName, DeflatedData deflated);
    // Throws Error: memory ran out while partName was written.
    [[noreturn]] void failOutOfMemory(const QString &partName) const;
    // The deflate level of the parts save() writes anew.
    static int compressionLevel();
    // Lets go of the tree of a part parsed with xml(): a part that changed is written anew (as replacePart(),
    // deflated on another thread while the caller goes on), one that did not stays as the package holds it.
    // Nothing happens for a part not parsed.
    void releasePart(const QString &partName);
    // Leaves a part out of what save() writes; nothing happens when there is no such part.
    void removePart(const QString &partName);

    // The relationships of a part (an empty partName means the package itself), in file
    // order; empty when the part has none. Throws Error when the relationship part is damaged.
    const QList<Relationship> &relationships(const QString &partName);
    // The part that relationship relId of partName points to; empty when there is no such
    // internal relationship.
    QString relatedPart(const QString &partName, const QString &relId);
    // The targets of partName's internal relationships whose type ends in "/" + typeName
    // (e.g. "slide"), in file order.
    QStringList relatedParts(const QString &partName, const QString &typeName);
    // The main document part (the package's officeDocument relationship). Throws Error when
    // the package has none.
    QString mainPart();
    // The content type of a part from [Content_Types].xml (override, else default by
    // extension); empty when none is declared.
    QString contentType(const QString &partName);

    // Writes the package to path atomically (or to the MemoryPackage that saves by that name): untouched entries
    // byte for byte, changed XML parts and replaced parts anew. Throws Error naming the file when it cannot be
    // written.
    void save(const QString &savePath);

    // Throws Error "<kind>として読めません（reason）: <path>".
    [[noreturn]] void fail(const QString &reason) const;

private:
    qint64 indexOf(const QString &partName) const;
    // Takes the parts releasePart() deflates into replaced_ as they are done, until at most keep batches are
    // left running; keep 0 deflates the batch not yet started too.
    void finishDeflating(size_t keep);
    void checkDepth(const XmlPart &part) const;
    void checkOverlaps();
    // Parses part.buffer in place. flags are pugixml's parse flags the caller adds (parse_declaration for a
    // whole part, parse_fragment for a piece) to the ones every part gets; offset is where the buffer begins in
    // the part, so that a fault is reported at its byte in the part rather than in the piece.
    void parse(XmlPart &part, unsigned flags, qsizetype offset);
    // The element count of xml added to the budget; throws Error past the limit.
    void countNodes(const QByteArray &xml);
    // parse() of a part already counted.
    void parseCounted(XmlPart &part, unsigned flags, qsizetype offset) const;

    QString path_;
    QString kind_;
    PackageLimits limits_;
    std::shared_ptr<PackageBudget> budget_;
    QByteArray raw_;
    zip *archive_ = nullptr;
    QStringList names_;
    QHash<QString, qint64> index_; // lower-cased name -> entry index
    std::map<QString, std::unique_ptr<XmlPart>> parts_; // by lower-cased name
    std::map<QString, DeflatedData> replaced_;          // by name as given, deflated as they come
    // Parts from releasePart(), in batches of about 256 KB (a thread for each small part would cost more than
    // deflating it): the one being filled, and those being deflated.
    using DeflatedParts = std::vector<std::pair<QString, std::optional<DeflatedData>>>;
    static DeflatedParts deflateAll(const std::vector<std::pair<QString, QByteArray>> &parts);
    std::vector<std::pair<QString, QByteArray>> toDeflate_;
    qsizetype toDeflateBytes_ = 0;
    std::deque<std::future<DeflatedParts>> deflating_;
    // bytes deflated on this thread, with one stream kept for the package (replacePart() and save()).
    std::optional<DeflatedData> deflatedHere(const QByteArray &bytes);
    std::unique_ptr<PartDeflater> deflater_;
    QStringList removed_;                               // by name as given
    QHash<QString, QList<Relationship>> relationships_;
    QHash<QString, QHash<QString, QString>> internalTargets_; // part -> id -> target, first of an id
    QHash<QString, QString> defaultTypes_;  // extension -> content type
    QHash<QString, QString> overrideTypes_; // lower-cased part name -> content type
    bool typesRead_ = false;
};

} // namespace verindo
