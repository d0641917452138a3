#include "documents/copies/copies.h"

#include "documents/ooxml/package.h"
#include "documents/ooxml/xlsx.h"
#include "documents/ooxml/xlsx_rewrite.h"
#include "documents/ooxml/xlsx_text.h"
#include "documents/ooxml/xml_scanner.h"
#include "documents/ooxml/unshown.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

constexpr qsizetype maxSheetName = 31;

// The name cut to at most limit UTF-16 units (as Excel counts them), never inside a surrogate pair nor inside a
// token, which could then be neither read nor restored.
QString cutSheetName(const QString &name, qsizetype limit)
{
    if (name.size() <= limit)
        return name;
    qsizetype end = limit;
    if (end > 0 && name[end - 1].isHighSurrogate())
        --end;
    const qsizetype open = end > 0 ? name.lastIndexOf(u'≪', end - 1) : -1;
    if (open >= 0 && name.indexOf(u'≫', open) >= end)
        end = open;
    return name.left(end);
}

// A sheet name rewritten by edits and made valid as Excel wants it: the inserted texts hold none of []:*?/\ (each
// becomes "_"), the name gains no apostrophe at either end, has at most 31 units (cut from the end, a whole token
// at a time), is not empty, and is unique regardless of case (" (2)", " (3)" ... added, as Excel names copies).
// What the name held before stays as it was, so that restoring gives it back even where it was not valid.
QString validSheetName(const QString &name, TextEdits edits, const QSet<QString> &taken)
{
    for (TextEdit &edit : edits) {
        for (QChar &c : edit.text) {
            if (QStringView(u"[]:*?/\\").contains(c))
                c = u'_';
        }
    }
    QString renamed = applyEdits(name, edits);
    if (!name.startsWith(u'\''))
        while (renamed.startsWith(u'\''))
            renamed.remove(0, 1);
    if (!name.endsWith(u'\''))
        while (renamed.endsWith(u'\''))
            renamed.chop(1);
    renamed = cutSheetName(renamed, maxSheetName);
    if (renamed.isEmpty())
        renamed = u"Sheet"_s;
    QString candidate = renamed;
    for (int n = 2; taken.contains(candidate.toLower()); ++n) {
        const QString suffix = u" (%1)"_s.arg(n);
        candidate = cutSheetName(renamed, maxSheetName - suffix.size()) + suffix;
    }
    return candidate;
}

bool isLocal(pugi::xml_node node, std::string_view name)
{
    return localName(node.name()) == name;
}

// Rewrites the UTF-8 value of a pugi attribute or text; the number of replacements.
template<typename Node>
qsizetype rewriteValue(Node node, const EditFinder &find)
{
    std::string text = node.get() ? std::string(node.get()) : std::string();
    const qsizetype found = xlsx::rewriteText(text, find);
    if (found > 0)
        node.set(xmlSafeText(QString::fromStdString(text)).toUtf8().constData());
    return found;
}

struct AttributeValue
{
    pugi::xml_attribute attribute;
    const char *get() const { return attribute.value(); }
    void set(const char *value) { attribute.set_value(value); }
};

// Excel records the folder a workbook was last saved in (x15ac:absPath, inside a choice of its own) only to
// recover the file: it names the user and the client folders and is left out of masked copies.
void dropSavedFolder(XmlPart &part)
{
    pugi::xml_node root = part.doc.document_element();
    for (pugi::xml_node child = root.first_child(); child;) {
        const pugi::xml_node next = child.next_sibling();
        const bool recorded = isLocal(child, "absPath")
                              || (isLocal(child, "AlternateContent")
                                  && child.find_node([](pugi::xml_node node) { return isLocal(node, "absPath"); }));
        if (recorded) {
            root.remove_child(child);
            part.changed = true;
        }
        child = next;
    }
}

// The workbook part: sheet names (with every reference to them), defined names, and the people and texts it
// names. Returns the renamed sheets (lower-cased old name -> new name).
QHash<QString, std::string> rewriteWorkbookPart(XmlPart &part, xlsx::BookRewrite &rewrite,
                                                const RewriteFinders &finders, ReplacementCount &count)
{
    const EditFinder &find = finders.unshown;
    const pugi::xml_node root = part.doc.document_element();
    std::vector<pugi::xml_node> sheets;
    QSet<QString> taken;
    for (pugi::xml_node list : root.children()) {
        if (!isLocal(list, "sheets"))
            continue;
        for (pugi::xml_node sheet : list.children()) {
            if (isLocal(sheet, "sheet")) {
                sheets.push_back(sheet);
                taken.insert(QString::fromUtf8(sheet.attribute("name").value()).toLower());
            }
        }
    }
    QHash<QString, std::string> renames;
    for (pugi::xml_node sheet : sheets) {
        const QString name = QString::fromUtf8(sheet.attribute("name").value());
        TextEdits edits = find(name);
        if (edits.empty())
            continue;
        count += ReplacementCount(edits.size());
        taken.remove(name.toLower());
        QString renamed = validSheetName(name, edits, taken);
        // A name cut or numbered could not be restored: it becomes one value of its own.
        if (finders.wholeSheetName && renamed != applyEdits(name, edits)) {
            edits = {{0, name.size(), finders.wholeSheetName(name)}};
            renamed = validSheetName(name, edits, taken);
        }
        taken.insert(renamed.toLower());
        sheet.attribute("name").set_value(renamed.toUtf8().constData());
        renames.insert(name.toLower(), renamed.toStdString());
    }
    rewrite.setSheetRenames(renames);

    const auto rewriteAttributes = [&](pugi::xml_node node, std::initializer_list<const char *> names) {
        for (const char *attribute : names) {
            if (pugi::xml_attribute a = node.attribute(attribute))
                count += rewriteValue(AttributeValue{a}, find);
        }
    };
    for (pugi::xml_node child : root.children()) {
        if (isLocal(child, "definedNames")) {
            for (pugi::xml_node name : child.children()) {
                rewriteAttributes(name, {"comment", "description", "help", "statusBar"});
                std::string out;
                if (rewrite.rewriteFormulaText(name.text().get(), &find, count, out))
                    name.text().set(out.c_str());
            }
        } else if (isLocal(child, "fileSharing")) {
            if (pugi::xml_attribute user = child.attribute("userName"))
                count += rewriteValue(AttributeValue{user}, find);
        } else if (isLocal(child, "webPublishObjects")) {
            // Parts of the workbook published as web pages, and the files they were published to.
            for (pugi::xml_node object : child.children())
                rewriteAttributes(object, {"destinationFile", "title"});
        } else if (isLocal(child, "customWorkbookViews")) {
            for (pugi::xml_node view : child.children()) {
                if (pugi::xml_attribute name = view.attribute("name"))
                    count += rewriteValue(AttributeValue{name}, find);
            }
        }
    }
    // Cheap to write again, and any change above may need it.
    part.changed = true;
    return renames;
}

// The application properties: the titles of the sheets and their print areas follow the renames, every other
// text (company, manager, link base, headings) is searched.
ReplacementCount rewriteAppProperties(pugi::xml_node node, const QHash<QString, std::string> &renames,
                                      xlsx::BookRewrite &rewrite, const EditFinder &find, bool titles)
{
    ReplacementCount count = 0;
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const std::string_view name = localName(child.name());
        if (child.first_child().type() != pugi::node_pcdata) {
            count += rewriteAppProperties(child, renames, rewrite, find, titles || name == "TitlesOfParts");
            continue;
        }
        static const QSet<QByteArray> texts = {"lpstr", "lpwstr", "bstr", "Manager", "Company", "HyperlinkBase",
                                               "Template"};
        if (!texts.contains(QByteArray(name.data(), qsizetype(name.size()))))
            continue;
        const std::string value = child.text().get();
        if (titles) {
            const auto renamed = renames.constFind(QString::fromStdString(value).toLower());
            std::string out;
            qsizetype ignored = 0;
            if (renamed != renames.constEnd()) {
                child.text().set(renamed->c_str());
                continue;
            }
            if (rewrite.rewriteFormulaText(value, nullptr, ignored, out)) {
                child.text().set(out.c_str());
                continue;
            }
        }
        struct Text
        {
            pugi::xml_text text;
            const char *get() const { return text.get(); }
            void set(const char *value) { text.set(value); }
        };
        count += rewriteValue(Text{child.text()}, find);
    }
    return count;
}

} // namespace

RewriteCount rewriteWorkbook(const QString &src, const QString &dst, const RewriteFinders &finders)
{
    Workbook book(src, FormulaMode::Formulas);
    xlsx::WorkbookData &data = book.data();
    Package &package = *data.package;
    xlsx::BookRewrite rewrite(data, finders);
    UnshownWalk walk = unshownWalk(finders);
    ReplacementCount unshown = 0;
    const auto own = [&](const QString &part) { walk.skipParts.insert(part.toLower()); };

    own(data.workbookPart);
    if (finders.dropThumbnail)
        dropSavedFolder(package.xml(data.workbookPart));
    const QHash<QString, std::string> renames =
            rewriteWorkbookPart(package.xml(data.workbookPart), rewrite, finders, unshown);

    // One part at a time, so that only one part's XML is held twice.
    const auto rewritePart = [&](xlsx::PartKind kind, const QString &part, const QString &title) {
        if (walk.skipParts.contains(part.toLower()) || !package.contains(part))
            return;
        own(part);
        bool reencoded = false;
        const QByteArray xml = xlsx::utf8Part(package.readPart(part), reencoded);
        if (std::optional<DeflatedData> out = rewrite.rewritePart(kind, part, title, xml))
            package.replacePart(part, std::move(*out));
    };
    QStringList sheetParts;
    for (qsizetype i = 0; i < book.worksheetCount(); ++i) {
        const Worksheet &sheet = book.worksheet(i);
        rewritePart(xlsx::PartKind::Worksheet, sheet.partName(), sheet.title());
        sheetParts << sheet.partName();
    }
    if (!data.sharedStrings.part.isEmpty()) {
        own(data.sharedStrings.part);
        const QByteArray strings = rewrite.rewriteSharedStrings();
        if (!strings.isNull())
            package.replacePart(data.sharedStrings.part, strings);
        QByteArray().swap(data.sharedStrings.xml);
    }
    for (const QString &part : package.relatedParts(data.workbookPart, u"chartsheet"_s))
        rewritePart(xlsx::PartKind::Chartsheet, part, QString());
    for (const QString &sheet : sheetParts) {
        for (const QString &part : package.relatedParts(sheet, u"table"_s))
            rewritePart(xlsx::PartKind::Table, part, QString());
        for (const QString &part : package.relatedParts(sheet, u"pivotTable"_s))
            rewritePart(xlsx::PartKind::PivotTable, part, QString());
    }
    for (const QString &cache : package.relatedParts(data.workbookPart, u"pivotCacheDefinition"_s)) {
        rewritePart(xlsx::PartKind::PivotCache, cache, QString());
        for (const QString &part : package.relatedParts(cache, u"pivotCacheRecords"_s))
            rewritePart(xlsx::PartKind::PivotRecords, part, QString());
    }
    for (const QString &part : package.relatedParts(data.workbookPart, u"externalLink"_s))
        rewritePart(xlsx::PartKind::ExternalLink, part, QString());
    // Strict OOXML names this relationship in camel case, unlike every other one the workbook follows.
    const QStringList properties = package.relatedParts(QString(), u"extended-properties"_s)
                                   + package.relatedParts(QString(), u"extendedProperties"_s);
    if (!properties.isEmpty() && package.contains(properties.first())) {
        own(properties.first());
        XmlPart &part = package.xml(properties.first());
        const ReplacementCount found = rewriteAppProperties(part.doc, renames, rewrite, finders.unshown, false);
        unshown += found;
        part.changed = part.changed || found > 0 || !renames.isEmpty();
    }

    // Everything else (comments, drawings, charts, document properties, link targets) the generic walk rewrites;
    // a chart's references follow the renamed sheets.
    walk.reference = [&rewrite](std::string_view reference) {
        std::string out;
        qsizetype ignored = 0;
        return rewrite.rewriteFormulaText(reference, nullptr, ignored, out) ? out : std::string(reference);
    };
    unshown += rewriteUnshownParts(package, finders.unshown, walk);

    RewriteCount total = rewrite.count();
    total.unshown += unshown;
    if (!dst.isEmpty()) {
        // Results that depend on a changed text are calculated anew when the copy is opened.
        data.needsRecalculation = rewrite.valuesChanged();
        book.save(dst);
    }
    return total;
}

} // namespace verindo
