/*
 * Lets the user pick a document and writes a restored copy of it using the key chosen in the
 * shared key bar. Picking only remembers the path; the document is not opened until the restore
 * runs. The restore then collects a key path and a destination, loads the mapping and hands all of
 * it to decrypt_file. Cancelling at any step leaves the remembered document and the status text as
 * they were.
 */
#include "ui/restore_file_page.h"

#include "documents/file_decryptor.h"
#include "documents/key_manager.h"
#include "ui/dialogs.h"
#include "ui/error_guard.h"
#include "ui/restore_key_bar.h"
#include "ui/theme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

// A file name split before its last suffix: "見積書.xlsx" gives "見積書" and ".xlsx". A name
// without one, or with a dot only at its start or end, has an empty suffix.
std::pair<QString, QString> stem_and_suffix(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A result of -1 means no dot and 0 a leading one, as in ".txt"; both keep the name whole.
    // "a.tar.gz" has its last dot at 5 and splits into "a.tar" and ".gz".
    if (dot <= 0 || dot == name.size() - 1)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

} // namespace

RestoreFilePage::RestoreFilePage(KeyManager &key_mgr, Dialogs &dialogs, RestoreKeyBar &keys, QWidget *parent)
    : QWidget(parent), key_mgr_(key_mgr), dialogs_(dialogs), keys_(keys)
{
    setObjectName(u"restoreFilePage"_s);
    build_dec_file();
}

void RestoreFilePage::build_dec_file()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *open = roleButton(u"ファイルを開く"_s, Role::Primary, false, this);
    open->setObjectName(u"openDecFileButton"_s);
    // Both buttons run their command inside guarded, so an error it throws ends in a message box
    // instead of leaving the slot.
    connect(open, &QPushButton::clicked, this, [this] { guarded(dialogs_, [this] { open_dec_file(); }); });
    top->addWidget(open);
    dec_file_lbl_ = roleLabel(u"ファイルを選択してください"_s, Role::Secondary, this);
    dec_file_lbl_->setObjectName(u"decFileLabel"_s);
    fitToRemainingWidth(dec_file_lbl_);
    top->addWidget(dec_file_lbl_, 1);
    layout->addLayout(top);

    auto *run = new QHBoxLayout;
    run->setSpacing(10);
    auto *restore = roleButton(u"復号して保存"_s, Role::Success, false, this);
    restore->setObjectName(u"decFileButton"_s);
    connect(restore, &QPushButton::clicked, this, [this] { guarded(dialogs_, [this] { do_dec_file(); }); });
    run->addWidget(restore);
    dec_file_status_ = roleLabel(QString(), Role::Secondary, this);
    dec_file_status_->setObjectName(u"decFileStatus"_s);
    fitToRemainingWidth(dec_file_status_);
    run->addWidget(dec_file_status_, 1);
    layout->addLayout(run);

    auto *note = roleLabel(u"※ Word / Excel / PowerPoint / TXT / CSV に対応。書式を保持したまま復号します。"_s,
                            Role::Secondary, this);
    note->setObjectName(u"decFileNote"_s);
    fitToRemainingWidth(note);
    layout->addWidget(note);
    layout->addStretch(1);
}

void RestoreFilePage::open_dec_file()
{
    const QString path = dialogs_.openFile(
        {{u"対応ファイル"_s, {u"*.txt"_s, u"*.csv"_s, u"*.docx"_s, u"*.xlsx"_s, u"*.pptx"_s}},
         {u"すべて"_s, {u"*.*"_s}}});
    if (path.isEmpty())
        return;
    // The full path is kept for the restore, while the label shows the file name only.
    dec_file_path_ = path;
    dec_file_lbl_->setText(QFileInfo(path).fileName());
}

void RestoreFilePage::do_dec_file()
{
    // Document and key are checked before the destination is asked for, so the user never picks a
    // place for a restore that cannot start.
    if (!dec_file_path_) {
        dialogs_.warning(u"警告"_s, u"復号するファイルを選択してください"_s);
        return;
    }
    // When there is no usable key the bar has already shown its message, so nothing more is said
    // here.
    const std::optional<QString> key = keys_.get_key();
    if (!key)
        return;
    // For "見積書.xlsx" the filter becomes "*.xlsx" and the proposed name "見積書_復号済.xlsx".
    const auto [stem, ext] = stem_and_suffix(QFileInfo(*dec_file_path_).fileName());
    const QString dst =
        dialogs_.saveFile({{ext + u" ファイル"_s, {u"*"_s + ext}}}, ext, stem + u"_復号済"_s + ext);
    if (dst.isEmpty())
        return;
    // The key file is read anew on each run, before decrypt_file is called. The status is set
    // last, so a failure in either call skips it and the previous text stays.
    guarded(dialogs_, [&] {
        const Mapping mapping = key_mgr_.load_key(*key);
        const auto count = decrypt_file(*dec_file_path_, dst, mapping);
        dec_file_status_->setText(u"復号完了："_s + QString::number(count) + u" 件"_s);
    });
}

} // namespace verindo
