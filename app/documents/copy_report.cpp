#include "documents/copy_report.h"

#include "documents/ooxml/package.h"
#include "documents/ooxml/xlsx.h"
#include "documents/ooxml/xlsx_sheet.h"
#include "documents/ooxml/xml_scanner.h"
#include "documents/ooxml/xml_text.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/text_rules.h"

#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

enum Seen { AtEnd = 1, AtStart = 2, Whole = 4 };

bool isBorder(QChar c)
{
    return c == u'\t' || c == u'\n' || c == u'\v';
}

int needed(qsizetype index, qsizetype count)
{
    if (index == 0)
        return AtEnd;
    return index == count - 1 ? AtStart : Whole;
}

} // namespace

QStringList valuePieces(const QString &value)
{
    static const QRegularExpression border(u"[\\t\\n\\v]"_s);
    return value.split(border);
}

BorderPieces::BorderPieces(const QStringList &values)
{
    QSet<qsizetype> ends;
    QSet<qsizetype> starts;
    for (const QString &value : values) {
        if (!std::any_of(value.begin(), value.end(), isBorder))
            continue;
        values_.append(valuePieces(value));
        const QStringList &pieces = values_.last();
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (codePointLength(pieces[i]) < 2)
                continue;
            const int where = needed(i, pieces.size());
            wanted_[pieces[i]].wanted |= where;
            if (where == AtEnd)
                ends.insert(pieces[i].size());
            else if (where == AtStart)
                starts.insert(pieces[i].size());
        }
    }
    endLengths_.assign(ends.begin(), ends.end());
    startLengths_.assign(starts.begin(), starts.end());
}

void BorderPieces::mark(QStringView piece, int where)
{
    // Most texts end and begin with no piece: looked up as a view, without making a string first.
    const auto wanted = wanted_.find(piece);
    if (wanted != wanted_.end() && (wanted->second.wanted & where))
        wanted->second.seen |= where;
}

void BorderPieces::see(const QString &text)
{
    // A text can itself hold borders (a shape's line breaks), each stretch between them a unit of its own. Pieces
    // are looked up by the lengths they come in, so the cost follows the text, not the number of values.
    qsizetype from = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isBorder(text[i]))
            continue;
        const QStringView unit = QStringView(text).mid(from, i - from);
        from = i + 1;
        if (unit.isEmpty())
            continue;
        mark(unit, AtEnd | AtStart | Whole);
        for (const qsizetype length : endLengths_) {
            if (length < unit.size())
                mark(unit.right(length), AtEnd);
        }
        for (const qsizetype length : startLengths_) {
            if (length < unit.size())
                mark(unit.left(length), AtStart);
        }
    }
}

QList<QStringList> BorderPieces::remaining() const
{
    QList<QStringList> found;
    for (const QStringList &pieces : values_) {
        QStringList held;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const QString &piece = pieces[i];
            const auto seen = wanted_.find(QStringView(piece));
            if (seen != wanted_.end() && (seen->second.seen & needed(i, pieces.size())))
                held.append(piece);
        }
        if (!held.isEmpty())
            found.append(held);
    }
    return found;
}

QList<KeptNumber> keptNumbers(const QString &path, const Mapping &mapping)
{
    // Only a value that reads as a number cell does can be one: 470000, -2.5, 1e-05, 2024-01-05 00:00:00,
    // 12:30:00, 1 day, 2:03:04. Most workbooks then need no second reading.
    static const QRegularExpression numeric(
            u"^(?:-?\\d+(?:\\.\\d+)?(?:e[-+]?\\d+)?|\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d(?:\\.\\d+)?"
            u"|(?:-?\\d+ days?, )?\\d+:\\d\\d:\\d\\d(?:\\.\\d+)?)$"_s);
    QSet<QString> numbers;
    for (const Mapping::Pair &pair : mapping) {
        if (numeric.match(pair.first).hasMatch())
            numbers.insert(pair.first);
    }
    QList<KeptNumber> kept;
    if (numbers.isEmpty())
        return kept;
    const Workbook book(path);
    for (qsizetype i = 0; i < book.worksheetCount(); ++i) {
        const Worksheet &sheet = book.worksheet(i);
        sheet.forEachValue([&](int row, int column, const CellValue &value) {
            const bool number = value.kind == CellKind::Integer || value.kind == CellKind::Float
                                || value.kind == CellKind::DateTime || value.kind == CellKind::Duration;
            if (number && numbers.contains(value.text))
                kept.append({sheet.title(), xlsx::cellName(row, column), value.text});
        });
    }
    return kept;
}

namespace {

// The parts of text between its tokens that still say something (a letter or a digit), trimmed.
QStringList unmaskedPieces(const QString &text)
{
    QStringList pieces;
    qsizetype from = 0;
    const auto take = [&](qsizetype to) {
        const QString piece = text.mid(from, to - from).trimmed();
        if (std::any_of(piece.begin(), piece.end(), [](QChar c) { return c.isLetterOrNumber(); }))
            pieces.append(piece);
    };
    for (auto it = PSEUDO_PAT().globalMatch(scannableText(text)); it.hasNext();) {
        const QRegularExpressionMatch token = it.next();
        take(token.capturedStart());
        from = token.capturedEnd();
    }
    take(text.size());
    return pieces;
}

class PeopleList
{
public:
    void add(const QString &field, const QString &text)
    {
        for (const QString &piece : unmaskedPieces(text)) {
            if (!seen_.contains({field, piece})) {
                seen_.insert({field, piece});
                people_.append({field, piece});
            }
        }
    }
    QList<FilePerson> take() { return std::move(people_); }

private:
    QList<FilePerson> people_;
    QSet<std::pair<QString, QString>> seen_;
};

// Every value of the attributes named attribute (any prefix) in the part, references resolved as an XML reader
// resolves them; cheap on a large main part that names no one. Throws Error when the part is damaged.
QStringList attributeValues(Package &copy, const QString &partName, std::string_view attribute)
{
    // A part the copy left as it was may still be in UTF-16.
    const QByteArray xml = xmlAsUtf8(copy.readPart(partName));
    QStringList values;
    if (!xml.contains(QByteArrayView(attribute.data(), qsizetype(attribute.size()))))
        return values;
    try {
        XmlScanner scanner(std::string_view(xml.constData(), size_t(xml.size())));
        std::string value;
        for (XmlScanner::Token token = scanner.next(); token != XmlScanner::Token::End; token = scanner.next()) {
            if (token != XmlScanner::Token::StartElement)
                continue;
            for (const XmlScanner::Attribute &found : scanner.attributes()) {
                if (localName(found.name) != attribute)
                    continue;
                value.clear();
                decodeXmlAttribute(value, found.value);
                values.append(textFromUtf8(value));
            }
        }
    } catch (const XmlSyntaxError &error) {
        copy.failXml(partName, error.offset, error.status);
    }
    return values;
}

// Calls visit for every element of the part with its local name.
template<typename Visit>
void forEachElement(pugi::xml_node node, const Visit &visit)
{
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        visit(child, localName(child.name()));
        forEachElement(child, visit);
    }
}

QString elementText(pugi::xml_node element)
{
    return xmlNodeText(element.text().get());
}

} // namespace

QList<FilePerson> peopleIn(Package &copy)
{
    const QString creator = u"作成者"_s;
    const QString commentAuthor = u"コメントの作成者"_s;
    PeopleList people;
    for (const QString &name : copy.entryNames()) {
        const QString lower = name.toLower();
        if (!lower.endsWith(u".xml"_s))
            continue;
        const QString file = lower.section(u'/', -1);
        if (lower == u"docprops/core.xml"_s) {
            forEachElement(copy.xml(name).doc, [&](pugi::xml_node e, std::string_view local) {
                if (local == "creator")
                    people.add(creator, elementText(e));
                else if (local == "lastModifiedBy")
                    people.add(u"最終更新者"_s, elementText(e));
            });
        } else if (lower == u"docprops/app.xml"_s) {
            forEachElement(copy.xml(name).doc, [&](pugi::xml_node e, std::string_view local) {
                if (local == "Manager")
                    people.add(u"管理者"_s, elementText(e));
                else if (local == "Company")
                    people.add(u"会社名"_s, elementText(e));
            });
        } else if (lower.startsWith(u"word/"_s)) {
            // Comments name their authors, and tracked changes theirs, in the same attribute.
            const bool comments = file.startsWith(u"comments"_s) || file == u"people.xml"_s;
            for (const QString &author : attributeValues(copy, name, "author"))
                people.add(comments ? commentAuthor : u"変更履歴の作成者"_s, author);
        } else if (lower.startsWith(u"xl/"_s) && file.startsWith(u"comments"_s)) {
            forEachElement(copy.xml(name).doc, [&](pugi::xml_node e, std::string_view local) {
                if (local == "author")
                    people.add(commentAuthor, elementText(e));
            });
        } else if (lower.startsWith(u"xl/persons/"_s)) {
            for (const QString &person : attributeValues(copy, name, "displayName"))
                people.add(commentAuthor, person);
        } else if (lower.startsWith(u"xl/pivotcache/"_s)) {
            for (const QString &by : attributeValues(copy, name, "refreshedBy"))
                people.add(u"ピボットの更新者"_s, by);
        } else if (lower == u"ppt/commentauthors.xml"_s || lower == u"ppt/authors.xml"_s) {
            for (const QString &author : attributeValues(copy, name, "name"))
                people.add(commentAuthor, author);
        }
    }
    return people.take();
}

namespace {

// True when entry name of copy is an Office package; false for any other zip, one that cannot be opened included.
bool embedsOfficePackage(Package &copy, const QString &name)
{
    try {
        const MemoryPackage held(copy, name, copy.readPart(name));
        return Package(held.path(), u"埋め込まれた文書"_s).isOfficePackage();
    } catch (const Error &) {
        return false;
    }
}

} // namespace

QList<UnreadObject> unreadObjects(Package &copy)
{
    QList<UnreadObject> objects;
    for (const QString &name : copy.entryNames()) {
        const QString lower = name.toLower();
        if (lower.endsWith(u".emf"_s) || lower.endsWith(u".wmf"_s) || lower.endsWith(u".emz"_s)
            || lower.endsWith(u".wmz"_s)) {
            objects.append({name, lower.section(u'.', -1).left(1) == u"e"_s ? u"EMF 画像"_s : u"WMF 画像"_s});
            continue;
        }
        if (lower.contains(u"/activex/"_s) && lower.endsWith(u".bin"_s)) {
            objects.append({name, u"ActiveX コントロール"_s});
            continue;
        }
        if (!lower.contains(u"/embeddings/"_s) || lower.endsWith(u'/'))
            continue;
        // Embedded Office packages (.docx, .xlsm, .dotx, even .bin) are masked as documents of their own, told as
        // the copy tells them; any other zip is left as it was.
        if (copy.readPrefix(name, 4) == "PK\x03\x04" && embedsOfficePackage(copy, name))
            continue;
        objects.append({name, lower.endsWith(u".bin"_s) ? u"OLE オブジェクト"_s : u"埋め込みファイル"_s});
    }
    return objects;
}

} // namespace verindo
