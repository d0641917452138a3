#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace verindo {

// One entry of a file dialog's type list: a label and its patterns ("*.txt", "*.*").
struct FileType
{
    QString label;
    QStringList patterns;
};

// Every file dialog and message box the window shows goes through this seam, so that
// tests can answer them. An empty path means the user cancelled.
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    // Asks for an existing file; initialDir empty = the toolkit's default. Empty on cancel.
    virtual QString openFile(const QList<FileType> &types, const QString &initialDir = {}) = 0;
    // Asks for a file to write. defaultSuffix (".txt") is added to a name typed without one;
    // initialName is proposed in the name field. Empty on cancel.
    virtual QString saveFile(const QList<FileType> &types, const QString &defaultSuffix,
                             const QString &initialName = {}) = 0;
    // Asks for a folder; initialDir empty = the toolkit's default. Empty on cancel.
    virtual QString chooseFolder(const QString &initialDir = {}) = 0;

    // Message boxes with a title, a text and one OK button.
    virtual void warning(const QString &title, const QString &text) = 0;
    virtual void error(const QString &title, const QString &text) = 0;
    virtual void information(const QString &title, const QString &text) = 0;
    // A warning whose text may be long: shown in a read-only area that scrolls, where it can be selected and
    // copied, with a button labelled action beside OK (none when action is empty). True when the user pressed
    // the action button, false for OK or closing the box.
    virtual bool report(const QString &title, const QString &text, const QString &action) = 0;
};

// The real dialogs: QFileDialog and QMessageBox, centred over parent. A file dialog given no folder
// opens in the folder of the last file or folder chosen, as the system's own dialogs do; before the
// first choice, in the toolkit's default folder.
class QtDialogs final : public Dialogs
{
public:
    explicit QtDialogs(QWidget *parent = nullptr) : parent_(parent) {}

    QString openFile(const QList<FileType> &types, const QString &initialDir = {}) override;
    QString saveFile(const QList<FileType> &types, const QString &defaultSuffix,
                     const QString &initialName = {}) override;
    QString chooseFolder(const QString &initialDir = {}) override;
    void warning(const QString &title, const QString &text) override;
    void error(const QString &title, const QString &text) override;
    void information(const QString &title, const QString &text) override;
    bool report(const QString &title, const QString &text, const QString &action) override;

    // The filter string QFileDialog reads for types: "label (*.a *.b);;label2 (*)".
    // "*.*" becomes "*", which matches every file as it does on Windows.
    static QString filterString(const QList<FileType> &types);

private:
    QString start_dir(const QString &initialDir) const;

    QWidget *parent_;
    QString last_dir_;
};

} // namespace verindo
