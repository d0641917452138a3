/*
 * Builds the settings page and carries out its buttons for the key folder and the option profiles.
 * Commands that change something edit the settings map shared with the window first and then have
 * it written through a link, so a failed write leaves the change in effect in memory. After such a
 * save the profile list is refilled from the map. Each button click runs its command inside
 * guarded(), which is where an Error thrown on the way ends up.
 */
#include "ui/settings_tab.h"

#include "documents/key_manager.h"
#include "engine/error.h"
#include "engine/text_rules.h"
#include "ui/dialogs.h"
#include "ui/error_guard.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace verindo {

namespace {

// Width of the key folder entry and of the profile selector, in digits of their font.
constexpr int keyDirEntryChars = 52;
constexpr int profileComboChars = 22;

// Returns the button it was given, so that creating and naming fit in one expression.
QPushButton *named(QPushButton *button, const QString &name)
{
    button->setObjectName(name);
    return button;
}

} // namespace

// No link is called during construction, but links is taken by value: its functions must be set
// before the tab is made.
SettingsTab::SettingsTab(Settings &settings, KeyManager &key_mgr, Dialogs &dialogs, Links links, QWidget *parent)
    : QWidget(parent), settings_(settings), key_mgr_(key_mgr), dialogs_(dialogs), links_(std::move(links))
{
    setObjectName(u"settingsTab"_s);
    build_settings_tab();
}

void SettingsTab::build_settings_tab()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(0);
    layout->addWidget(build_key_dir_box());
    layout->addSpacing(16);
    layout->addWidget(build_profile_box());
    layout->addSpacing(8);
    auto *note = role_label(u"※ プロファイルにはチェックボックスのON/OFFと自由入力の内容が保存されます"_s, Role::Secondary, this);
    note->setObjectName(u"profileNote"_s);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch(1);
    // Comes last because it fills the selector that build_profile_box() creates.
    refresh_profiles();
}

QWidget *SettingsTab::build_key_dir_box()
{
    auto *box = new QGroupBox(u"キーファイル保存フォルダ"_s, this);
    box->setObjectName(u"keyDirGroup"_s);
    auto *row = new QHBoxLayout(box);
    row->setSpacing(4);

    // A missing "key_dir" gives an empty entry. A value that is not text would make value() throw;
    // load_settings_file() keeps the default in that case.
    const QString text = QString::fromStdString(settings_.value("key_dir", std::string()));
    key_dir_entry_ = new QLineEdit(text, box);
    key_dir_entry_->setObjectName(u"keyDirEntry"_s);
    // Padding and border of the entry as the style sheet draws it.
    key_dir_entry_->setFixedWidth(key_dir_entry_->fontMetrics().horizontalAdvance(u'0') * keyDirEntryChars + 16);
    row->addWidget(key_dir_entry_);

    auto *browse = named(new QPushButton(u"参照..."_s, box), u"browseKeyDirButton"_s);
    connect(browse, &QPushButton::clicked, this, [this] { guarded(dialogs_, [this] { browse_key_dir(); }); });
    row->addWidget(browse);
    auto *apply = named(role_button(u"適用"_s, Role::Success, false, box), u"applyKeyDirButton"_s);
    connect(apply, &QPushButton::clicked, this, [this] { guarded(dialogs_, [this] { apply_key_dir(); }); });
    row->addWidget(apply);
    row->addStretch(1);
    return box;
}

QWidget *SettingsTab::build_profile_box()
{
    auto *box = new QGroupBox(u"設定プロファイル"_s, this);
    box->setObjectName(u"profileGroup"_s);
    auto *row = new QHBoxLayout(box);
    row->setSpacing(4);
    row->addWidget(new QLabel(u"プロファイル名："_s, box));

    prof_combo_ = new QComboBox(box);
    prof_combo_->setObjectName(u"profileCombo"_s);
    prof_combo_->setEditable(true);
    // The text is exactly what the user typed or chose: Enter adds nothing to the list and no
    // completion fills in a stored name that merely begins alike.
    prof_combo_->setInsertPolicy(QComboBox::NoInsert);
    prof_combo_->setCompleter(nullptr);
    prof_combo_->setMinimumContentsLength(profileComboChars);
    // The width follows the minimum length set above, so a long profile name does not widen the
    // row.
    prof_combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    row->addWidget(prof_combo_);

    struct Button
    {
        QString text;
        QString name;
        Role role;
        void (SettingsTab::*command)();
    };
    const Button buttons[] = {
        {u"保存"_s, u"saveProfileButton"_s, Role::Success, &SettingsTab::save_profile},
        {u"読み込み"_s, u"loadProfileButton"_s, Role::Info, &SettingsTab::load_profile},
        {u"削除"_s, u"deleteProfileButton"_s, Role::Danger, &SettingsTab::del_profile},
    };
    for (const Button &b : buttons) {
        auto *button = named(role_button(b.text, b.role, false, box), b.name);
        // The command is copied into the lambda because the buttons array is gone by the time a
        // click arrives.
        connect(button, &QPushButton::clicked, this,
                [this, command = b.command] { guarded(dialogs_, [this, command] { (this->*command)(); }); });
        row->addWidget(button);
    }
    row->addStretch(1);
    return box;
}

void SettingsTab::browse_key_dir()
{
    const QString folder = dialogs_.chooseFolder();
    if (!folder.isEmpty())
        key_dir_entry_->setText(folder);
}

void SettingsTab::apply_key_dir()
{
    const QString text = key_dir_entry_->text();
    // The settings keep the text as typed while the key manager gets an absolute path: with /work
    // as current directory, "keys" is stored as "keys" and used as /work/keys.
    settings_["key_dir"] = json_text(text);
    key_mgr_.set_key_dir(key_dir_from_text(text));
    const bool saved = save_settings_or_report();
    // A save brings the profiles another window saved meanwhile.
    refresh_profiles();
    // The folder is in use from now on, saved or not, so the restore tab lists from it.
    links_.refresh_keys();
    // When relisting the keys throws, this confirmation is skipped and the error goes to the
    // guarded() around the click.
    if (saved)
        dialogs_.information(u"適用"_s, u"キー保存フォルダを変更しました:\n"_s + text);
}

void SettingsTab::refresh_profiles()
{
    // Read before clear(), which empties the edit text too, and put back last because changing the
    // current index also changes it. The blocker keeps the steps in between from reaching anything
    // connected to the selector.
    const QString text = prof_combo_->currentText();
    const QSignalBlocker quiet(prof_combo_);
    prof_combo_->clear();
    prof_combo_->addItems(profile_names(settings_));
    // No item is current, so that choosing any name from the list puts it into the text.
    prof_combo_->setCurrentIndex(-1);
    prof_combo_->setEditText(text);
}

void SettingsTab::save_profile()
{
    const QString name = stripText(prof_combo_->currentText());
    if (name.isEmpty()) {
        dialogs_.warning(u"警告"_s, u"プロファイル名を入力してください"_s);
        return;
    }
    // The map changes before the file is written, so after a failed save the profile stays in the
    // list and can still be loaded; only the confirmation is left out.
    profile_store()[json_text(name)] = profile_json(links_.current_state());
    const bool saved = save_settings_or_report();
    refresh_profiles();
    if (saved)
        dialogs_.information(u"保存"_s, u"プロファイル「"_s + name + u"」を保存しました"_s);
}

void SettingsTab::load_profile()
{
    // Names are stored stripped, as saving leaves them.
    const QString name = stripText(prof_combo_->currentText());
    // An empty name needs no check of its own: save_profile() stores none, so the lookup normally
    // fails and the warning appears.
    const Settings &store = profile_store();
    const auto found = store.find(json_text(name));
    if (found == store.end() || profile_is_empty(*found)) {
        dialogs_.warning(u"警告"_s, u"プロファイルを選択してください"_s);
        return;
    }
    // The whole profile is converted before anything is applied, so malformed content ends in an
    // error with the masking tab untouched.
    const std::optional<ProfileState> state = profile_state(*found);
    if (!state)
        throw Error(u"プロファイル「"_s + name + u"」の内容が正しくないため読み込めません。"_s);
    links_.apply_state(*state);
}

void SettingsTab::del_profile()
{
    Settings &store = profile_store();
    // erase() returns how many members it removed; 0 means no such profile, and the file is not
    // written.
    if (store.erase(json_text(stripText(prof_combo_->currentText()))) == 0)
        return;
    // The result is not needed, as there is no confirmation to withhold. The list is refilled
    // either way to match the map.
    save_settings_or_report();
    refresh_profiles();
}

bool SettingsTab::save_settings_or_report()
{
    // The inner catch only adds to the message what the failure means for the user; the new Error
    // is then caught by guarded(), so callers get false and can go on to refresh their lists.
    return guarded(dialogs_, [this] {
        try {
            links_.save_settings();
        } catch (const Error &e) {
            throw Error(e.message() + u"\n\n変更はこのウィンドウを閉じるまで有効ですが、次回の起動時には反映されません。"_s);
        }
    });
}

// Creates "profiles" as an empty object when it is missing or of another type. The reference
// points into settings_, and adding a top-level member can move the members, so fetch it anew
// after such a change or a save.
Settings &SettingsTab::profile_store()
{
    Settings &store = settings_["profiles"];
    if (!store.is_object())
        store = Settings::object();
    return store;
}

} // namespace verindo
