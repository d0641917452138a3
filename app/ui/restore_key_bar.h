#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

#include <QComboBox>

namespace verindo {

// A key name selector that elides long names in the middle: names of one document's keys differ
// only in their date and time at the end, which must stay visible.
class KeyNameCombo final : public QComboBox
{
    Q_OBJECT

public:
    explicit KeyNameCombo(QWidget *parent = nullptr);

    // The text the selector shows now (the selected name, or the placeholder), elided to its width.
    QString shown_text() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class Dialogs;
class KeyManager;

// The key file bar of the restore tab: "キーファイル：", a read-only selector of key file names,
// "更新" and "参照...". It keeps the key files that can be chosen and turns the chosen name back
// into a path, checking the file at that moment.
class RestoreKeyBar : public QWidget
{
    Q_OBJECT

public:
    // key_mgr and dialogs belong to the window and outlive the bar. The list starts empty.
    RestoreKeyBar(KeyManager &key_mgr, Dialogs &dialogs, QWidget *parent = nullptr);

    // Lists the key folder's key files, newest first, after the key last added by browse_key()
    // (which stands for its own file, also when the folder holds one of the same name). Selects that
    // key when it was selected, else the newest; finding none leaves the selected name as it was.
    // Throws Error when the listing fails; then nothing changes.
    void refresh_keys();
    // Asks for a key file anywhere (starting in the key folder, or its parent when the folder is
    // missing), puts its name at the head of the list, standing for that file, and selects it.
    // Cancel changes nothing. The file is not examined.
    void browse_key();
    // The path of the selected key file. Shows the warning "キーファイルを選択してください" when
    // no name is selected and the error "キーファイルが見つかりません：<name>" when the name no
    // longer stands for an existing file; then nothing.
    std::optional<QString> get_key();

    // The selected name ("" until one is set) and the names of the list, in order.
    QString dec_key_var() const { return key_var_; }
    QStringList key_names() const;
    KeyNameCombo *dec_key_combo() const { return combo_; }

private:
    void set_values(const QStringList &names);
    void set_key_var(const QString &name);
    void on_user_choice(int index);

    KeyManager &key_mgr_;
    Dialogs &dialogs_;
    // Name -> path, in list order; names are unique.
    QList<QPair<QString, QString>> key_files_;
    QString key_var_;
    // The key file last chosen with browse_key(): name and path.
    std::optional<QPair<QString, QString>> browsed_;
    KeyNameCombo *combo_ = nullptr;
};

} // namespace verindo
