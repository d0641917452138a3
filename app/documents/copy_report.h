#pragma once

// What a masked copy still holds beyond what the value patterns find: the pieces of values read over a border,
// numbers kept in number cells, the people the file names in its own fields, and embedded objects left unread.

#include "engine/mapping.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <unordered_map>
#include <vector>

namespace verindo {

class Package;

// A mapped value kept in a workbook's number cell.
struct KeptNumber
{
    QString sheet; // the sheet's name in the source
    QString cell;  // "F12"
    QString value;
};

// A person's name as a field of the file holds it in the copy.
struct FilePerson
{
    QString field; // the field's heading: 作成者, 最終更新者, コメントの作成者 ...
    QString name;  // what the copy holds there, tokens left out
};

// An embedded object the copy keeps as it is, unread.
struct UnreadObject
{
    QString part; // the part name in the package
    QString kind; // OLE オブジェクト, EMF 画像 ...
};

// The pieces of a value between its tabs and line breaks (one piece for a value without them), empty ones kept.
QStringList valuePieces(const QString &value);

// Watches the texts of a masked copy as they are written for the pieces of values that the preview read over the
// border of two cells, paragraphs or shapes: a value stays in the copy while its pieces do, each where it stood
// (the first at the end of a text, the last at the start of one, those between as whole texts). Pieces of a single
// character are too common to tell anything and are left out.
class BorderPieces
{
public:
    // values: the values to watch (those without a tab or line break are ignored).
    explicit BorderPieces(const QStringList &values);
    // True when there is nothing to watch.
    bool isEmpty() const { return values_.isEmpty(); }
    // Looks at one text of the copy as written.
    void see(const QString &text);
    // For each watched value that the copy still holds, in the order given, the pieces it holds.
    QList<QStringList> remaining() const;

private:
    void mark(QStringView piece, int where);

    // The pieces of each watched value, in the order given.
    QList<QStringList> values_;
    // Where a piece must stand, and where it has been seen: 1 at a text's end, 2 at its start, 4 as a whole text.
    struct Place
    {
        int wanted = 0;
        int seen = 0;
    };
    // Looked up by view, so that the ends of every text need no string of their own.
    struct ViewHash
    {
        using is_transparent = void;
        size_t operator()(QStringView text) const { return qHash(text); }
    };
    struct ViewEqual
    {
        using is_transparent = void;
        bool operator()(QStringView a, QStringView b) const { return a == b; }
    };
    // Pieces of two characters or more.
    std::unordered_map<QString, Place, ViewHash, ViewEqual> wanted_;
    // The lengths of the pieces that must end a text, and of those that must begin one.
    std::vector<qsizetype> endLengths_;
    std::vector<qsizetype> startLengths_;
};

// The values of mapping that number cells of the workbook at path hold (these are kept so that formulas still
// compute), sheet by sheet, row by row. Empty when no value of mapping reads as a number. Throws Error as Workbook.
QList<KeptNumber> keptNumbers(const QString &path, const Mapping &mapping);

// The people the package names in its own fields (document properties, comment and tracked-change authors,
// pivot caches' last refresh) where the copy does not hold them masked, distinct per field, in part order.
// Throws Error when a part that holds them is damaged.
QList<FilePerson> peopleIn(Package &copy);

// The embedded objects of the package that are not read (binary OLE objects and ActiveX controls, embedded files
// other than Office documents, EMF and WMF pictures), by part name, in package order. An embedded Office document
// is told by its content, as the copy tells it, whatever its name. Throws Error when an entry cannot be read.
QList<UnreadObject> unreadObjects(Package &copy);

} // namespace verindo
