#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace verindo {

class Dialogs;
class KeyManager;
class RestoreKeyBar;

// The document page of the restore tab: pick a document, then write a copy of it in its own
// format with every token of the selected key file turned back into its value.
class RestoreFilePage : public QWidget
{
    Q_OBJECT

public:
    // key_mgr, dialogs and keys (the key file bar) outlive the page.
    RestoreFilePage(KeyManager &key_mgr, Dialogs &dialogs, RestoreKeyBar &keys, QWidget *parent = nullptr);

    // Asks for the document to restore and shows its name. Cancel keeps the previous choice.
    void open_dec_file();
    // Asks where the restored copy goes (proposing "<stem>_復号済<suffix>") and writes it,
    // reporting "復号完了：N 件". No document: a warning; no usable key: the key bar's message;
    // cancel: nothing. A key or document that cannot be read, or a copy that cannot be written:
    // an error box with the reason; the status keeps its text.
    void do_dec_file();

    // The chosen document; none until the first pick.
    const std::optional<QString> &dec_file_path() const { return dec_file_path_; }
    QLabel *dec_file_lbl() const { return dec_file_lbl_; }
    QLabel *dec_file_status() const { return dec_file_status_; }

private:
    void build_dec_file();

    KeyManager &key_mgr_;
    Dialogs &dialogs_;
    RestoreKeyBar &keys_;

    std::optional<QString> dec_file_path_;
    QLabel *dec_file_lbl_ = nullptr;
    QLabel *dec_file_status_ = nullptr;
};

} // namespace verindo
