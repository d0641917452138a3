#include "documents/file_masker.h"

#include "documents/file_io.h"
#include "documents/ooxml/package.h"
#include "documents/readers.h"
#include "engine/background.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/text_rules.h"
#include "engine/value_replacer.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <future>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

// The mapping's matcher, built once per file: values longest first (in code points), ties in mapping order.
EditFinder maskingFinder(const Mapping &mapping)
{
    std::vector<std::pair<qsizetype, Mapping::Pair>> byLength;
    byLength.reserve(size_t(mapping.size()));
    for (const Mapping::Pair &pair : mapping)
        byLength.emplace_back(codePointLength(pair.first), pair);
    std::stable_sort(byLength.begin(), byLength.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<std::pair<QString, QString>> ordered;
    ordered.reserve(byLength.size());
    for (auto &entry : byLength)
        ordered.push_back(std::move(entry.second));

    const ValueReplacer replacer(ordered);
    return [replacer](const QString &text) {
        TextEdits edits;
        for (ValueReplacer::Match &match : replacer.matches(text))
            edits.push_back({match.start, match.length, std::move(match.replacement)});
        return edits;
    };
}

// What one masking run leaves to tell: the texts of the places the preview never shows as the copy holds them,
// where the pieces of values read over a border still stand, and the sheet names given a token of their own.
struct MaskWitness
{
    QStringList unshownTexts;
    BorderPieces pieces;
    Mapping sheetNames;
    int nextFree = 1;
};

// The number after the highest free-word token of mapping, so that a token made for a sheet name is new.
int nextFreeNumber(const Mapping &mapping)
{
    static const QRegularExpression freeToken(u"^≪仮X-(\\d+)≫$"_s);
    int highest = 0;
    for (const Mapping::Pair &pair : mapping) {
        const QRegularExpressionMatch match = freeToken.match(pair.second);
        if (match.hasMatch())
            highest = std::max(highest, match.captured(1).toInt());
    }
    return highest + 1;
}

// A masked copy through one of the document rewrites; with a witness, it records what the copy received, so
// that nothing needs to read the copy again.
RewriteCount maskPackage(DocumentRewrite rewrite, const QString &src, const QString &dst, const Mapping &mapping,
                         MaskWitness *witness = nullptr)
{
    const EditFinder find = maskingFinder(mapping);
    if (!witness)
        return rewrite(src, dst, readOnlyFinders(find, true));
    // What the copy holds of a text, as it is written: the watched pieces looked for, and an unshown text kept.
    const bool watch = !witness->pieces.isEmpty();
    const auto see = [witness, watch](const QString &written, bool unshown) {
        if (unshown)
            witness->unshownTexts.append(written);
        if (watch)
            witness->pieces.see(written);
    };
    // The finders that see: each found text goes to record, as the copy holds it.
    const auto seeing = [&find, watch](const std::function<void(const QString &, bool)> &record) {
        return RewriteFinders{[&find, watch, record](const QString &text) {
                                  TextEdits edits = find(text);
                                  if (watch)
                                      record(edits.empty() ? text : applyEdits(text, edits), false);
                                  return edits;
                              },
                              [&find, record](const QString &text) {
                                  TextEdits edits = find(text);
                                  record(applyEdits(text, edits), true);
                                  return edits;
                              }};
    };
    RewriteFinders finders = seeing(see);
    const auto wholeSheetName = [witness](const QString &name) {
        QString token = witness->sheetNames.value(name);
        if (token.isEmpty()) {
            token = u"≪仮X-%1≫"_s.arg(witness->nextFree++, 3, 10, QChar(u'0'));
            witness->sheetNames.insert(name, token);
        }
        return token;
    };
    finders.dropThumbnail = true;
    finders.wholeSheetName = wholeSheetName;
    finders.apart = [seeing, see] {
        auto seen = std::make_shared<std::vector<std::pair<QString, bool>>>();
        const auto take = [see, seen] {
            for (const auto &[written, unshown] : *seen)
                see(written, unshown);
        };
        return std::pair{seeing([seen](const QString &written, bool unshown) { seen->emplace_back(written, unshown); }),
                         std::function<void()>(take)};
    };
    return rewrite(src, dst, finders);
}

// The masked copy and both of its counts; the text path has nothing that the preview does not show.
RewriteCount maskDocument(const QString &src, const QString &dst, const Mapping &mapping,
                          MaskWitness *witness = nullptr)
{
    refuseSameFile(src, dst);
    const QString suffix = pathSuffix(src);
    if (suffix == u".csv")
        return {rewriteTextFile(src, dst, maskingFinder(mapping), true), 0};
    if (const DocumentRewrite rewrite = documentRewriteFor(src))
        return maskPackage(rewrite, src, dst, mapping, witness);
    throw Error(u"この形式では元の形式保存に対応していません: "_s + suffix);
}

// The folders and files that texts name as a package records them (where it was saved, its template, a data
// source, a linked file, a connection): drive and network paths and file addresses, as the copy holds them,
// tokens and all, since what the copy did not mask of them (a login, a client's folder) is plain to see there.
QStringList recordedPaths(const QString &text)
{
    static const QRegularExpression path(
            uR"((?<![A-Za-z0-9])(?:file:[\\/]|[A-Za-z]:[\\/]|\\\\[^\\/\s])[^\t\n\v\r"<>|*?;`]+)"_s);
    QStringList paths;
    for (auto it = path.globalMatch(text); it.hasNext();)
        paths.append(it.next().captured().trimmed());
    return paths;
}

// The values that the value patterns and the person and company rules find in texts, distinct, in order of first
// appearance, then the paths the texts record. Tokens are blanked out first, so that neither the patterns nor the
// rules read their letters.
QStringList valuesIn(const QStringList &texts)
{
    QString text = texts.join(u'\n');
    // The paths are read from the text as it is, beside the rest.
    std::future<QStringList> paths = inBackground([joined = text] { return recordedPaths(joined); });
    for (auto it = PSEUDO_PAT().globalMatch(scannableText(text)); it.hasNext();) {
        const QRegularExpressionMatch token = it.next();
        text.replace(token.capturedStart(), token.capturedLength(), QString(token.capturedLength(), u'\n'));
    }
    // The searches read the text side by side too.
    std::future<QStringList> names = inBackground([text] { return detect_names(text); });
    std::future<QStringList> companies = inBackground([text] { return detect_companies(text); });
    const QStringList patterns = patternValues(text, {true, true, true, true});
    QStringList found = names.get() + companies.get() + patterns;
    found.removeDuplicates();
    // Where each value first occurs, all of them found in one pass over the text.
    std::vector<std::pair<QString, QString>> pairs;
    pairs.reserve(size_t(found.size()));
    for (const QString &value : std::as_const(found))
        pairs.emplace_back(value, QString());
    std::vector<std::pair<qsizetype, qsizetype>> byPosition; // first start (-1: none), place in found
    for (qsizetype i = 0; i < found.size(); ++i)
        byPosition.emplace_back(-1, i);
    for (const ValueReplacer::Occurrence &occurrence : ValueReplacer(pairs).occurrences(text)) {
        qsizetype &first = byPosition[size_t(occurrence.value)].first;
        if (first < 0 || occurrence.start < first)
            first = occurrence.start;
    }
    std::stable_sort(byPosition.begin(), byPosition.end());
    QStringList ordered;
    ordered.reserve(found.size());
    for (const auto &entry : byPosition)
        ordered.append(found[entry.second]);
    ordered += paths.get();
    ordered.removeDuplicates();
    return ordered;
}

} // namespace

ReplacementCount mask_file(const QString &src, const QString &dst, const Mapping &mapping)
{
    return maskDocument(src, dst, mapping).shown;
}

MaskedCopy maskCopy(const QString &src, const QString &dst, const Mapping &mapping)
{
    // The text path masks the preview's own text, where every value is found.
    const bool textPath = pathSuffix(src) == u".csv";
    QStringList values;
    if (!textPath) {
        for (const Mapping::Pair &pair : mapping)
            values.append(pair.first);
    }
    MaskWitness witness{{}, BorderPieces(values), {}, nextFreeNumber(mapping)};
    const RewriteCount count = maskDocument(src, dst, mapping, &witness);
    MaskedCopy copy{count.shown, count.unshown, valuesIn(witness.unshownTexts), witness.pieces.remaining(),
                    {}, {}, {}, witness.sheetNames, {}};
    if (textPath)
        return copy;
    // The copy is written: a failure to look it over must not keep its key from being saved.
    try {
        const QString suffix = pathSuffix(src);
        if (suffix == u".xlsx" || suffix == u".xls")
            copy.numbers = keptNumbers(src, mapping);
        Package written(dst, u"仮名化ファイル"_s);
        copy.people = peopleIn(written);
        copy.objects = unreadObjects(written);
    } catch (const Error &error) {
        copy.unchecked = error.message();
    }
    return copy;
}

QStringList unshownValues(const QString &path)
{
    QStringList texts;
    const EditFinder nothing = [](const QString &) { return TextEdits(); };
    const EditFinder collect = [&texts](const QString &text) {
        texts.append(text);
        return TextEdits();
    };
    // An old-format workbook (.xls) is no Office document to look into: its rewrite would only refuse it.
    const DocumentRewrite rewrite = pathSuffix(path) == u".xls" ? nullptr : documentRewriteFor(path);
    if (!rewrite)
        return {};
    rewrite(path, QString(), {nothing, collect});
    return valuesIn(texts);
}

namespace file_masker {

std::pair<QString, qsizetype> rep(const QString &text, const Mapping &mapping)
{
    const TextEdits edits = maskingFinder(mapping)(text);
    return {applyEdits(text, edits), qsizetype(edits.size())};
}

} // namespace file_masker

} // namespace verindo
