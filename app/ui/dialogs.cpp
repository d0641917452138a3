#include "ui/dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

// Qt's own file dialog writes the folders it visited into the user's Qt configuration, shared by
// every Qt program. The program keeps no trace of the files it works on, so the dialog's entries
// are put back as they were before it opened once it has gone.
class FileDialogTraceGuard
{
public:
    FileDialogTraceGuard()
    {
        QSettings settings(QSettings::UserScope, u"QtProject"_s);
        file_ = settings.fileName();
        existed_ = QFileInfo::exists(file_);
        settings.beginGroup(group());
        for (const QString &key : settings.allKeys())
            saved_.append({key, settings.value(key)});
    }

    ~FileDialogTraceGuard()
    {
        QSettings settings(QSettings::UserScope, u"QtProject"_s);
        settings.remove(group());
        settings.beginGroup(group());
        for (const auto &[key, value] : std::as_const(saved_))
            settings.setValue(key, value);
        settings.endGroup();
        settings.sync();
        // A file the dialog alone made holds nothing of anyone's.
        if (!existed_ && settings.allKeys().isEmpty())
            QFile::remove(file_);
    }

    FileDialogTraceGuard(const FileDialogTraceGuard &) = delete;
    FileDialogTraceGuard &operator=(const FileDialogTraceGuard &) = delete;

private:
    static QString group() { return u"FileDialog"_s; }

    QString file_;
    bool existed_ = false;
    QList<std::pair<QString, QVariant>> saved_;
};

// A message box showing text as it is: a value that looks like markup is not rendered as such.
void message_box(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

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
    const FileDialogTraceGuard guard;
    const QString path = QFileDialog::getOpenFileName(parent_, {}, start_dir(initialDir), filterString(types));
    if (!path.isEmpty())
        last_dir_ = QFileInfo(path).absolutePath();
    return path;
}

QString QtDialogs::saveFile(const QList<FileType> &types, const QString &defaultSuffix, const QString &initialName)
{
    const FileDialogTraceGuard guard;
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
    const FileDialogTraceGuard guard;
    const QString folder = QFileDialog::getExistingDirectory(parent_, {}, start_dir(initialDir));
    if (!folder.isEmpty())
        last_dir_ = folder;
    return folder;
}

void QtDialogs::warning(const QString &title, const QString &text)
{
    message_box(parent_, QMessageBox::Warning, title, text);
}

void QtDialogs::error(const QString &title, const QString &text)
{
    message_box(parent_, QMessageBox::Critical, title, text);
}

void QtDialogs::information(const QString &title, const QString &text)
{
    message_box(parent_, QMessageBox::Information, title, text);
}

bool QtDialogs::report(const QString &title, const QString &text, const QString &action)
{
    QDialog box(parent_);
    box.setObjectName(u"reportBox"_s);
    box.setWindowTitle(title);
    auto *icon = new QLabel(&box);
    const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    icon->setPixmap(box.style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, &box).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);
    // A list of hundreds of values must be read, selected and copied whole, which a message box cannot do.
    auto *area = new QPlainTextEdit(text, &box);
    area->setObjectName(u"reportText"_s);
    area->setReadOnly(true);
    area->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    // Return closes the box as a message box's would; the action takes a deliberate click.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    bool acted = false;
    if (!action.isEmpty()) {
        QPushButton *act = buttons->addButton(action, QDialogButtonBox::ActionRole);
        act->setObjectName(u"reportAction"_s);
        QObject::connect(act, &QPushButton::clicked, &box, [&box, &acted] {
            acted = true;
            box.accept();
        });
    }
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    auto *row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(area, 1);
    auto *layout = new QVBoxLayout(&box);
    layout->addLayout(row, 1);
    layout->addWidget(buttons);
    box.resize(680, 440);
    area->setFocus();
    box.exec();
    return acted;
}

} // namespace verindo
