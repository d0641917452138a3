/*
 * Assembles the restore tab: one key bar on top and, below it, the text page and the document page
 * as inner tabs. Both pages ask the same bar for the key, so a choice made there applies to
 * either.
 */
#include "ui/restore_tab.h"

#include "ui/error_guard.h"
#include "ui/restore_file_page.h"
#include "ui/restore_key_bar.h"
#include "ui/restore_text_page.h"

#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace verindo {

RestoreTab::RestoreTab(MaskingEngine &engine, KeyManager &key_mgr, Dialogs &dialogs, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"restoreTab"_s);
    build_decrypt_tab(engine, key_mgr, dialogs);
}

void RestoreTab::build_decrypt_tab(MaskingEngine &engine, KeyManager &key_mgr, Dialogs &dialogs)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Built before the pages, which take a reference to it.
    bar_ = new RestoreKeyBar(key_mgr, dialogs, this);
    layout->addWidget(bar_);

    sub_ = new QTabWidget(this);
    sub_->setObjectName(u"restoreSubTabs"_s);
    // Created without a parent: addTab hands each page to the tab widget, which then owns it.
    dec_text_tab_ = new RestoreTextPage(engine, key_mgr, dialogs, *bar_);
    dec_file_tab_ = new RestoreFilePage(key_mgr, dialogs, *bar_);
    sub_->addTab(dec_text_tab_, u"  テキスト貼り付け（メイン）  "_s);
    sub_->addTab(dec_file_tab_, u"  ファイル復号（おまけ）  "_s);
    auto *middle = new QVBoxLayout;
    middle->setContentsMargins(8, 4, 8, 4);
    middle->addWidget(sub_);
    layout->addLayout(middle, 1);

    // A listing that fails at start-up must not stop the window from opening.
    guarded(dialogs, [this] { refresh_keys(); });
}

void RestoreTab::refresh_keys()
{
    // Errors pass through to the caller; the construction above wraps its own call.
    bar_->refresh_keys();
}

} // namespace verindo
