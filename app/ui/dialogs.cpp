#include "ui/dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace verindo {

QString QtDialogs::filterString(const QList<FileType> &types)
{
    QStringList filters;
    for (const FileType &type : types) {
        QStringList patterns;
        for (const QString &pattern : type.patterns)
            patterns << (pattern == u"*.*"_s ? u"*"_s : pattern);
        filters << type.label + u" ("_s + patterns.join(u' ') + u')';
    }
    return filters.join(u";;"_s);
}

QString QtDialogs::start_dir(const QString &initialDir) const
{
    // Qt's own memory of the last folder follows only folders browsed to, not a path typed in full, so
    // without this a save right after opening a document would be proposed in the working directory.
    return initialDir.isEmpty() ? last_dir_ : initialDir;
}

QString QtDialogs::openFile(const QList<FileType> &types, const QString &initialDir)
{
    const QString path = QFileDialog::getOpenFileName(parent_, {}, start_dir(initialDir), filterString(types));
    if (!path.isEmpty())
        last_dir_ = QFileInfo(path).absolutePath();
    return path;
}

QString QtDialogs::saveFile(const QList<FileType> &types, const QString &defaultSuffix, const QString &initialName)
{
    // The static getSaveFileName has no default suffix, so the dialog is set up by hand.
    QFileDialog dialog(parent_, {}, start_dir({}));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filterString(types));
    QString suffix = defaultSuffix;
    if (suffix.startsWith(u'.'))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    if (!initialName.isEmpty())
        dialog.selectFile(initialName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().constFirst();
    last_dir_ = QFileInfo(path).absolutePath();
    return path;
}

QString QtDialogs::chooseFolder(const QString &initialDir)
{
    const QString folder = QFileDialog::getExistingDirectory(parent_, {}, start_dir(initialDir));
    if (!folder.isEmpty())
        last_dir_ = folder;
    return folder;
}

void QtDialogs::warning(const QString &title, const QString &text)
{
    QMessageBox::warning(parent_, title, text);
}

void QtDialogs::error(const QString &title, const QString &text)
{
    QMessageBox::critical(parent_, title, text);
}

void QtDialogs::information(const QString &title, const QString &text)
{
    QMessageBox::information(parent_, title, text);
}

} // namespace verindo
