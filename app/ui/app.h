#pragma once

#include "documents/key_manager.h"
#include "engine/engine.h"
#include "ui/dialogs.h"
#include "ui/settings_file.h"

#include <QMainWindow>
#include <QString>

#include <memory>

class QTabWidget;

namespace verindo {

class AboutTab;
class MaskTab;
class RestoreTab;
class SettingsTab;

// The files beside the executable that the window reads.
struct AppFiles
{
    QString settings_file; // settings.json
    QString icon_file;     // app_icon.ico
};

// SETTINGS_FILE and ICON_FILE of the application folder app_dir.
AppFiles app_files(const QString &app_dir);

// The main window: it owns the masking engine, the key manager, the settings and the four tabs.
class App final : public QMainWindow
{
    Q_OBJECT

public:
    // Builds the whole window: loads the settings from files.settings_file (never writing it),
    // sets the key folder from them, sets the icon when files.icon_file is usable, builds the
    // four tabs. dialogs answers every file dialog and message box; none = the Qt dialogs.
    explicit App(const AppFiles &files, std::unique_ptr<Dialogs> dialogs = nullptr, QWidget *parent = nullptr);
    ~App() override;

    MaskingEngine &engine() { return engine_; }
    KeyManager &key_mgr() { return key_mgr_; }
    Dialogs &dialogs() { return *dialogs_; }
    // The settings map: "key_dir", "profiles" and any member the file brought.
    Settings &settings() { return settings_; }
    // Writes what this window changed in the settings map since it last read or wrote the settings
    // file, keeping what another window saved meanwhile (save_settings_changes()), and takes the
    // settings as written. Throws Error naming the file when it cannot be written; the old file then
    // stays as it was and the changes are written with the next save.
    void save_settings();

    QTabWidget *notebook() const { return nb_; }
    MaskTab *mask_tab() const { return f_mask_; }
    RestoreTab *restore_tab() const { return f_decrypt_; }
    SettingsTab *settings_tab() const { return f_settings_; }
    AboutTab *about_tab() const { return f_about_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Keeps the window's size where the screen's available area holds it with its frame, and shrinks
    // it (and its smallest size) into that area where it does not.
    void fit_into_screen();
    void set_icon();
    void load_settings();
    void build_ui();
    void on_tab_changed(int index);

    AppFiles files_;
    std::unique_ptr<Dialogs> dialogs_;
    MaskingEngine engine_;
    KeyManager key_mgr_;
    Settings settings_;
    // The settings as last read from or written to the file: what settings_ changed since is this window's.
    Settings saved_;
    bool fitted_ = false;

    MaskTab *f_mask_ = nullptr;
    RestoreTab *f_decrypt_ = nullptr;
    SettingsTab *f_settings_ = nullptr;
    AboutTab *f_about_ = nullptr;
    QTabWidget *nb_ = nullptr;
};

} // namespace verindo
