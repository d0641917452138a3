#pragma once

#include "ui/profiles.h"
#include "ui/settings_file.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLineEdit;

namespace verindo {

class Dialogs;
class KeyManager;

// The page of the settings tab: the key folder and the option profiles.
class SettingsTab : public QWidget
{
    Q_OBJECT

public:
    // What the tab reaches in the rest of the window; the window fills these in.
    struct Links
    {
        // Writes the whole settings map to the settings file; throws Error when it cannot.
        std::function<void()> save_settings;
        // Relists the key files of the key manager's folder in the restore tab; may throw Error.
        std::function<void()> refresh_keys;
        // The masking tab's switches and free words as they stand.
        std::function<ProfileState()> current_state;
        // Puts a profile into the masking tab's options column without running any detection.
        std::function<void(const ProfileState &)> apply_state;
    };

    // Builds the tab: the key folder entry shows settings["key_dir"], the profile list the
    // stored profile names. settings, key_mgr and dialogs belong to the window and outlive the tab.
    SettingsTab(Settings &settings, KeyManager &key_mgr, Dialogs &dialogs, Links links, QWidget *parent = nullptr);

    // "参照...": asks for a folder and puts its path into the entry; cancel changes nothing.
    // Nothing is applied or saved.
    void browse_key_dir();
    // "適用": makes the entry's text, unchanged (spaces kept, empty accepted), the key folder of
    // the settings and the key manager, writes the settings file, relists the restore tab's keys
    // and confirms. When the file cannot be written an error box says so; the folder still holds
    // until the window closes.
    void apply_key_dir();

    // Sets the profile selector's list to the stored profile names; its text stays as it is.
    void refresh_profiles();
    // "保存": stores the masking tab's options under the selector's text stripped of white space,
    // replacing a profile of that name in place, writes the settings file and confirms. Warns and
    // stores nothing when the stripped name is empty; an error box when the file cannot be written.
    void save_profile();
    // "読み込み": puts the profile named by the selector's text, stripped as saving strips it, into
    // the masking tab.
    // Warns when there is no such profile or it is empty; writes nothing.
    void load_profile();
    // "削除": removes the profile named by the selector's text, stripped, and writes the settings
    // file; silently nothing when there is none. The selector keeps its text.
    void del_profile();

    QLineEdit *key_dir_entry() const { return key_dir_entry_; }
    QComboBox *prof_combo() const { return prof_combo_; }

private:
    void build_settings_tab();
    QWidget *build_key_dir_box();
    QWidget *build_profile_box();
    // Writes the settings file; on failure shows an error box and returns false.
    bool save_settings_or_report();
    Settings &profile_store();

    Settings &settings_;
    KeyManager &key_mgr_;
    Dialogs &dialogs_;
    Links links_;

    QLineEdit *key_dir_entry_ = nullptr;
    QComboBox *prof_combo_ = nullptr;
};

} // namespace verindo
