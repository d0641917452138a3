/*
 * Hands out paths of generated benchmark inputs, writing a file the first time it is asked for.
 * The public methods pick a name and a writer, and generated() runs the writer when that name is
 * not yet in the folder. An existing file is returned unread, so a name must carry each argument
 * that changes the content, such as the slide count.
 */
#include "support/work_folder.h"

#include "support/document_generators.h"
#include "support/workbook_generator.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace verindo::bench {

namespace {

QString generated(const QString &path, const std::function<bool(const QString &)> &write)
{
    if (QFileInfo::exists(path) || write(path))
        return path;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return {};
}

} // namespace

// temporary_ is declared before path_, so it is already constructed when its path is read here.
WorkFolder::WorkFolder(const QStringList &arguments)
    : path_(arguments.size() > 1 ? arguments[1] : temporary_.path())
{
    QDir().mkpath(path_);
}

QString WorkFolder::filePath(const QString &name) const
{
    return QDir(path_).filePath(name);
}

QString WorkFolder::workbook() const
{
    return generated(filePath(u"bench_workbook.xlsx"_s),
                     [](const QString &path) { return writeWorkbook(path, workbookCells); });
}

QString WorkFolder::workbook(int cells, bool dense) const
{
    // The default size shares the file of workbook(), so the same cells are not stored under two
    // names.
    if (cells == workbookCells && !dense)
        return workbook();
    return generated(filePath(u"bench_workbook_%1%2.xlsx"_s.arg(dense ? u"dense_"_s : QString()).arg(cells)),
                     [cells, dense](const QString &path) { return writeWorkbook(path, cells, dense); });
}

QString WorkFolder::wordDocument() const
{
    return generated(filePath(u"bench_word.docx"_s),
                     [](const QString &path) { return writeWordDocument(path, 20000, 5000); });
}

QString WorkFolder::presentation(int slides) const
{
    return generated(filePath(u"bench_slides_%1.pptx"_s.arg(slides)),
                     [slides](const QString &path) { return writePresentation(path, slides); });
}

} // namespace verindo::bench
