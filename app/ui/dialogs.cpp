#include "ui/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace verindo {

QString QtDialogs::filterString(const QList<FileType> &types)
{
    QStringList filters;
    for (const FileType &type : types) {
        QStringList patterns;
        for (const QString &pattern : type.patterns)
            patterns << (pattern == u"*.*"_qs ? u"*"_qs : pattern);
        filters << type.label + u" ("_qs + patterns.join(u' ') + u')';
    }
    return filters.join(u";;"_qs);
}

QString QtDialogs::openFile(const QList<FileType> &types, const QString &initialDir)
{
    return QFileDialog::getOpenFileName(parent_, {}, initialDir, filterString(types));
}

QString QtDialogs::saveFile(const QList<FileType> &types, const QString &defaultSuffix, const QString &initialName)
{
    // The static getSaveFileName has no default suffix, so the dialog is set up by hand.
    QFileDialog dialog(parent_);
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
    return dialog.selectedFiles().constFirst();
}

QString QtDialogs::chooseFolder(const QString &initialDir)
{
    return QFileDialog::getExistingDirectory(parent_, {}, initialDir);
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
