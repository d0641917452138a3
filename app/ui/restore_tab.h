#pragma once

#include <QWidget>

class QTabWidget;

namespace verindo {

class Dialogs;
class KeyManager;
class MaskingEngine;
class RestoreFilePage;
class RestoreKeyBar;
class RestoreTextPage;

// The page of the restore tab: pasted AI answers and whole documents turned back into their
// original values with a key file chosen in the shared key file bar.
class RestoreTab : public QWidget
{
    Q_OBJECT

public:
    // Builds the key file bar and the two inner pages, then lists the key files once (a listing
    // that fails shows its error and leaves the list empty). engine, key_mgr and dialogs belong
    // to the window and outlive the tab.
    RestoreTab(MaskingEngine &engine, KeyManager &key_mgr, Dialogs &dialogs, QWidget *parent = nullptr);

    // Relists the key files of the key folder and selects the newest; the window calls it
    // whenever this tab is selected. Throws Error when the listing fails; nothing changes then.
    void refresh_keys();

    RestoreKeyBar *key_bar() const { return bar_; }
    // The inner notebook: the text page first, the document page second.
    QTabWidget *sub_tabs() const { return sub_; }
    RestoreTextPage *text_page() const { return dec_text_tab_; }
    RestoreFilePage *file_page() const { return dec_file_tab_; }

private:
    void build_decrypt_tab(MaskingEngine &engine, KeyManager &key_mgr, Dialogs &dialogs);

    RestoreKeyBar *bar_ = nullptr;
    QTabWidget *sub_ = nullptr;
    RestoreTextPage *dec_text_tab_ = nullptr;
    RestoreFilePage *dec_file_tab_ = nullptr;
};

} // namespace verindo
