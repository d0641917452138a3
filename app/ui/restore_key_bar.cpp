/*
 * Keeps the list of selectable key files and resolves the selected name to a path when a restore
 * asks for it. key_files_ holds the list and key_var_ the selected name; the combo box only
 * mirrors them. Code changes the combo through set_values and set_key_var, which block its
 * signals, so on_user_choice reacts to the user's picks alone. A browsed key is remembered apart
 * from the folder listing, which lets it survive a refresh.
 */
#include "ui/restore_key_bar.h"

#include "documents/file_io.h"
#include "documents/key_manager.h"
#include "ui/dialogs.h"
#include "ui/error_guard.h"
#include "ui/theme.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>

using namespace Qt::StringLiterals;

namespace verindo {

KeyNameCombo::KeyNameCombo(QWidget *parent) : QComboBox(parent)
{
    // The popup list elides on its own, apart from the closed box, so it needs the same setting.
    view()->setTextElideMode(Qt::ElideMiddle);
}

QString KeyNameCombo::shown_text() const
{
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QString text = currentIndex() < 0 ? placeholderText() : currentText();
    // The edit field excludes the frame and the arrow. Two pixels are held back from it: a field
    // 200 wide elides the text to 198.
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().elidedText(text, Qt::ElideMiddle, field.width() - 2);
}

void KeyNameCombo::paintEvent(QPaintEvent *)
{
    // QComboBox's own painting, with the text elided in the middle instead of cut at the end.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    // The label is drawn in the ButtonText colour, so replacing that brush is what greys the
    // placeholder.
    if (currentIndex() < 0 && !placeholderText().isEmpty())
        opt.palette.setBrush(QPalette::ButtonText, opt.palette.placeholderText());
    // Only the style option gets the shortened text. The items keep their full names, which
    // get_key compares with.
    opt.currentText = shown_text();
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

RestoreKeyBar::RestoreKeyBar(KeyManager &key_mgr, Dialogs &dialogs, QWidget *parent)
    : QWidget(parent), key_mgr_(key_mgr), dialogs_(dialogs)
{
    setObjectName(u"keyBar"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    layout->addWidget(new QLabel(u"キーファイル："_s, this));

    combo_ = new KeyNameCombo(this);
    combo_->setObjectName(u"keyCombo"_s);
    combo_->setEditable(false);
    combo_->setMinimumContentsLength(42);
    // The width follows the 42 characters set above and not the longest name, so long names do not
    // widen the bar.
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // This signal also fires when code changes the index, which is why set_values and set_key_var
    // block it.
    connect(combo_, &QComboBox::currentIndexChanged, this, &RestoreKeyBar::on_user_choice);
    layout->addWidget(combo_);
    layout->addSpacing(2);

    auto *refresh = role_button(u"更新"_s, Role::Secondary, false, this);
    refresh->setObjectName(u"refreshKeysButton"_s);
    connect(refresh, &QPushButton::clicked, this, [this] { guarded(dialogs_, [this] { refresh_keys(); }); });
    layout->addWidget(refresh);
    auto *browse = role_button(u"参照..."_s, Role::Secondary, false, this);
    browse->setObjectName(u"browseKeyButton"_s);
    connect(browse, &QPushButton::clicked, this, [this] { guarded(dialogs_, [this] { browse_key(); }); });
    layout->addWidget(browse);
    layout->addStretch(1);
}

QStringList RestoreKeyBar::key_names() const
{
    QStringList names;
    for (const auto &entry : key_files_)
        names << entry.first;
    return names;
}

void RestoreKeyBar::refresh_keys()
{
    // Listing comes before any change, so if it throws, the list and the selection stay intact.
    const QStringList paths = key_mgr_.list_keys();
    key_files_.clear();
    // A key the user browsed to stays in the list, and chosen if it was, until another is browsed.
    const bool keep_browsed = browsed_ && key_var_ == browsed_->first;
    if (browsed_)
        key_files_.append(*browsed_);
    for (const QString &path : paths) {
        const QString name = QFileInfo(path).fileName();
        if (!browsed_ || name != browsed_->first)
            key_files_.append({name, path});
    }
    // set_values puts the old selection back first, and the lines after it may replace it. With k3
    // and k2 listed and k2 selected, a refresh moves to k3, unless k2 is the browsed key.
    set_values(key_names());
    if (keep_browsed)
        set_key_var(browsed_->first);
    else if (!paths.isEmpty())
        set_key_var(QFileInfo(paths.first()).fileName());
}

void RestoreKeyBar::browse_key()
{
    const QString key_dir = key_mgr_.key_dir();
    const QString initial = QFileInfo(key_dir).isDir() ? key_dir : QFileInfo(key_dir).absolutePath();
    const QString chosen = dialogs_.openFile(
        {{u"CSVキーファイル"_s, {u"*_key.csv"_s}}, {u"すべて"_s, {u"*.*"_s}}}, QDir::toNativeSeparators(initial));
    if (chosen.isEmpty())
        return;
    const QString name = QFileInfo(chosen).fileName();
    // The chosen file heads the list; a listed file of the same name gives way to it.
    key_files_.removeIf([&name](const auto &entry) { return entry.first == name; });
    // A previously browsed key from another folder remains listed for now; the next refresh
    // rebuilds the list with this one only.
    browsed_ = {name, chosen};
    key_files_.prepend(*browsed_);
    set_values(key_names());
    set_key_var(name);
}

std::optional<QString> RestoreKeyBar::get_key()
{
    const QString name = key_var_;
    if (name.isEmpty()) {
        dialogs_.warning(u"警告"_s, u"キーファイルを選択してください"_s);
        return std::nullopt;
    }
    // The file is checked now because it may have been removed since the listing. A selected name
    // that has dropped out of the list matches no entry and ends in the error below.
    for (const auto &entry : std::as_const(key_files_)) {
        // A name that cannot be read is not a missing file: loading it says so.
        if (entry.first == name && (QFileInfo(entry.second).isFile() || fileNameUnreadable(entry.second)))
            return entry.second;
    }
    dialogs_.error(u"エラー"_s, u"キーファイルが見つかりません："_s + name);
    return std::nullopt;
}

void RestoreKeyBar::set_values(const QStringList &names)
{
    // Without the blocker, refilling the combo could select its first item, and on_user_choice
    // would overwrite key_var_ before it is restored below.
    const QSignalBlocker blocker(combo_);
    combo_->clear();
    combo_->addItems(names);
    set_key_var(key_var_);
}

void RestoreKeyBar::set_key_var(const QString &name)
{
    key_var_ = name;
    const QSignalBlocker blocker(combo_);
    // A name that is not listed gives -1, which clears the combo's selection while key_var_ keeps
    // the name.
    const int index = combo_->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo_->setCurrentIndex(index);
    // A name that no longer stands in the list stays visible, greyed, so the user sees what a
    // restore would try to use.
    combo_->setPlaceholderText(index < 0 ? name : QString());
}

void RestoreKeyBar::on_user_choice(int index)
{
    // An index of -1 means nothing is selected; the last name is then kept.
    if (index >= 0)
        key_var_ = combo_->itemText(index);
}

} // namespace verindo
