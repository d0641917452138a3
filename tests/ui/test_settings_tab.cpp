/*
 * Drives the settings tab of a complete application window: tests type into the folder entry and
 * the profile selector, click buttons, and compare the message boxes, the settings in memory, the
 * bytes of settings.json and the state of the masking and restore tabs. A test builds its own
 * Window on a fresh temporary folder, so no settings pass from one test to the next. Dialog
 * answers must be queued before the action that asks for them, and the boxes shown pile up until a
 * test clears them or restarts the window. Persistence is checked by starting a second window on
 * the same folder.
 */
#include "documents/key_manager.h"
#include "engine/engine.h"
#include "file_helpers.h"
#include "scripted_dialogs.h"
#include "ui/app.h"
#include "ui/candidate_list.h"
#include "ui/mask_tab.h"
#include "ui/profiles.h"
#include "ui/restore_key_bar.h"
#include "ui/restore_tab.h"
#include "ui/settings_tab.h"
#include "ui/text_pane.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

// A window started on a temporary application folder, with scripted dialogs.
struct Window
{
    // Declared before app so that it is destroyed after it: the window closes while its folder
    // still exists.
    QTemporaryDir dir;
    // Points into the object handed to app, so it owns nothing. start() replaces it, and the
    // messages, requests and queued answers of the previous window are no longer reachable through
    // it.
    ScriptedDialogs *dialogs = nullptr;
    std::unique_ptr<App> app;

    // settings: the bytes of settings.json before the start; null writes no file.
    explicit Window(const QByteArray &settings = QByteArray())
    {
        // The file has to be in place before start(), because the App is constructed on this
        // folder there. The test is isNull(), so an empty but non-null array would still write a
        // file, of zero bytes.
        if (!settings.isNull())
            writeFile(settingsPath(), settings);
        start();
    }

    // Closes the window and starts a new one on the same folder.
    void start()
    {
        // The old window goes first, so two windows never work on the folder at once. On the first
        // call app is null and this does nothing.
        app.reset();
        auto scripted = std::make_unique<ScriptedDialogs>();
        // Taken before the move below, which leaves scripted null.
        dialogs = scripted.get();
        app = std::make_unique<App>(app_files(dir.path()), std::move(scripted));
    }

    QString settingsPath() const { return dir.filePath(u"settings.json"_s); }
    QString path(const QString &name) const { return dir.filePath(name); }

    SettingsTab *tab() const { return app->settings_tab(); }
    MaskTab *mask() const { return app->mask_tab(); }
    QComboBox *combo() const { return tab()->prof_combo(); }

    // Finds the button by object name and sends the click directly, so tests can check the result
    // on the next line. A missing button records a failure and leaves this helper; unless Qt Test
    // is set to throw, the calling test runs on.
    void click(const QString &button) const
    {
        auto *b = tab()->findChild<QPushButton *>(button);
        QVERIFY2(b, qPrintable(button));
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void typeFolder(const QString &text) const { tab()->key_dir_entry()->setText(text); }
    // Changes the edit text and leaves the list items alone, so a test can enter a name that is
    // not in the list.
    void typeProfile(const QString &text) const { combo()->setEditText(text); }

    QStringList comboItems() const
    {
        QStringList items;
        for (int i = 0; i < combo()->count(); ++i)
            items << combo()->itemText(i);
        return items;
    }
    QStringList rowTexts() const
    {
        QStringList texts;
        for (const MaskTab::FreeRow &row : mask()->free_rows())
            texts << row.entry->text();
        return texts;
    }
    // Leaves exactly the free-word rows texts (one empty row for none).
    void setRows(const QStringList &texts) const
    {
        // A copy of the rows, so that removing them from the tab does not disturb the loop.
        const auto rows = mask()->free_rows();
        for (const MaskTab::FreeRow &row : rows)
            mask()->rm_free(row.frame);
        for (const QString &text : texts)
            mask()->add_free_row(text);
    }
    // The boxes shown so far, one "kind / title / text" line each.
    QStringList shown() const
    {
        QStringList lines;
        // as_const keeps the loop from detaching the Qt container.
        for (const ScriptedDialogs::Message &m : std::as_const(dialogs->messages))
            lines << m.kind + u" / "_s + m.title + u" / "_s + m.text;
        return lines;
    }
    // Reads the settings in memory, not the file. The two can differ: after a failed save, memory
    // holds a folder that the disk does not.
    QString keyDirSetting() const { return QString::fromStdString(app->settings()["key_dir"].get<std::string>()); }
};

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

// The six switches of the masking tab, in profile order.
QList<bool> switches(MaskTab *tab)
{
    return {tab->opt_name()->isChecked(),  tab->opt_company()->isChecked(), tab->opt_money()->isChecked(),
            tab->opt_phone()->isChecked(), tab->opt_email()->isChecked(),   tab->opt_address()->isChecked()};
}

// Takes the list in the order switches() returns it, so a list set here compares equal when read
// back. It must hold at least six values.
void setSwitches(MaskTab *tab, const QList<bool> &on)
{
    QCheckBox *boxes[] = {tab->opt_name(),  tab->opt_company(), tab->opt_money(),
                          tab->opt_phone(), tab->opt_email(),   tab->opt_address()};
    for (int i = 0; i < 6; ++i)
        boxes[i]->setChecked(on[i]);
}

// Backdates the file so that tests decide which key file is newer without waiting: 120 makes it
// two minutes old, 0 makes it current.
void writeKeyFile(const QString &path, int secondsAgo)
{
    writeFile(path, "\xEF\xBB\xBF\xE4\xBB\xAE\xE5\x90\x8D,\xE5\x85\x83\xE3\x81\xAE\xE5\x80\xA4\r\n");
    QFile file(path);
    // Setting a file time needs an open file. ReadWrite keeps the content just written, where
    // WriteOnly alone would truncate it.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
}

} // namespace

// Qt Test runs the private slots in order of declaration, and a slot ending in _data supplies the
// rows for the test of the same name. The class has no data members, so tests share nothing
// through it.
class TestSettingsTab : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. Test mode redirects the standard locations, which keeps
    // default folders away from those of the user running the tests.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void showsTheBoxesWithTheirTexts()
    {
        Window w;
        SettingsTab *tab = w.tab();
        QCOMPARE(tab->findChild<QGroupBox *>(u"keyDirGroup"_s)->title(), u"キーファイル保存フォルダ"_s);
        QCOMPARE(tab->findChild<QGroupBox *>(u"profileGroup"_s)->title(), u"設定プロファイル"_s);
        // click() finds buttons by these object names, so renaming one in the tab also breaks the
        // tests that press it.
        const QList<QPair<QString, QString>> buttons{{u"browseKeyDirButton"_s, u"参照..."_s},
                                                     {u"applyKeyDirButton"_s, u"適用"_s},
                                                     {u"saveProfileButton"_s, u"保存"_s},
                                                     {u"loadProfileButton"_s, u"読み込み"_s},
                                                     {u"deleteProfileButton"_s, u"削除"_s}};
        for (const auto &[name, text] : buttons)
            QCOMPARE(tab->findChild<QPushButton *>(name)->text(), text);
        // This label is found by position, as the first QLabel in the group; a label inserted
        // before it would fail the comparison.
        QCOMPARE(tab->findChild<QGroupBox *>(u"profileGroup"_s)->findChildren<QLabel *>().first()->text(),
                 u"プロファイル名："_s);
        QCOMPARE(tab->findChild<QLabel *>(u"profileNote"_s)->text(),
                 u"※ プロファイルにはチェックボックスのON/OFFと自由入力の内容が保存されます"_s);
        QVERIFY(w.combo()->isEditable());
        QCOMPARE(w.combo()->currentText(), QString());
    }

    void startShowsTheStoredFolderTextAndProfileNames()
    {
        // The names are stored in an order that sorting would change ("a b" sorts before "第二"), so
        // the list must follow the file. The spaces around the folder text must survive too.
        Window w(utf8(uR"({"profiles": {"第二": {"name": true}, "a b": {}}, "key_dir": " /srv/鍵 "})"_s));
        QCOMPARE(w.tab()->key_dir_entry()->text(), u" /srv/鍵 "_s);
        QCOMPARE(w.comboItems(), (QStringList{u"第二"_s, u"a b"_s}));
        // Filling an empty combo box normally selects its first item, yet the selector has to
        // start blank even when profiles exist.
        QCOMPARE(w.combo()->currentText(), QString());
        QVERIFY(w.dialogs->messages.isEmpty());
    }

    void browseFillsTheEntryOnly()
    {
        Window w;
        const QString before = w.tab()->key_dir_entry()->text();
        const QString keyDir = w.app->key_mgr().key_dir();

        w.dialogs->answers.enqueue(QString()); // cancel
        w.click(u"browseKeyDirButton"_s);
        QCOMPARE(w.tab()->key_dir_entry()->text(), before);

        w.dialogs->answers.enqueue(w.path(u"新しい鍵"_s));
        w.click(u"browseKeyDirButton"_s);
        QCOMPARE(w.dialogs->requests.size(), 2);
        QCOMPARE(w.dialogs->requests[1].kind, u"folder"_s);
        QCOMPARE(w.dialogs->requests[1].initial, QString());
        QCOMPARE(w.tab()->key_dir_entry()->text(), w.path(u"新しい鍵"_s));
        // Keys still go to the old folder until "適用".
        QCOMPARE(w.app->key_mgr().key_dir(), keyDir);
        // before is the entry's starting text, so this also shows that the entry and the stored
        // setting agreed at the start.
        QCOMPARE(w.keyDirSetting(), before);
        QVERIFY(!QFileInfo::exists(w.settingsPath()));
        QVERIFY(w.dialogs->messages.isEmpty());
    }

    void applyStoresTheTextAsTyped_data()
    {
        QTest::addColumn<QString>("text"); // "%1" stands for the application folder
        QTest::addColumn<bool>("relative"); // taken from the current directory
        // A null text marks this row; the test then puts in whatever the entry shows at the start.
        QTest::newRow("unchanged text") << QString() << false;
        // Leading spaces make even an absolute path relative.
        QTest::newRow("spaces kept") << u"  %1/鍵 フォルダ　"_s << true;
        QTest::newRow("empty text") << u""_s << true;
        QTest::newRow("relative text") << u"keys2"_s << true;
    }
    void applyStoresTheTextAsTyped()
    {
        QFETCH(QString, text);
        QFETCH(bool, relative);
        Window w;
        // isNull() rather than isEmpty(), so the "empty text" row is applied as it is and not
        // swapped for the starting text.
        if (text.isNull())
            text = w.tab()->key_dir_entry()->text();
        text.replace(u"%1"_s, w.dir.path());
        w.typeFolder(text);
        w.click(u"applyKeyDirButton"_s);

        QCOMPARE(w.shown(), QStringList{u"information / 適用 / キー保存フォルダを変更しました:\n"_s + text});
        QCOMPARE(w.keyDirSetting(), text);
        // With /work as current directory, "keys2" is expected to become /work/keys2. The setting
        // and the message keep the typed text; the key manager alone holds the resolved, cleaned
        // path.
        const QString expectedDir = relative ? QDir::current().absoluteFilePath(text) : text;
        QCOMPARE(w.app->key_mgr().key_dir(), QDir::cleanPath(expectedDir));

        QString escaped = text;
        // JSON doubles backslashes, so a folder text containing them appears escaped in the file.
        // The expected bytes also fix the CRLF line ends, the two-space indent, the key order and
        // the absence of a final line break.
        escaped.replace(u"\\"_s, u"\\\\"_s);
        QCOMPARE(readFile(w.settingsPath()),
                 utf8(u"{\r\n  \"key_dir\": \""_s + escaped + u"\",\r\n  \"profiles\": {}\r\n}"_s));

        // The new window can know the folder only from the file, so this covers reading as well as
        // writing.
        w.start();
        QCOMPARE(w.tab()->key_dir_entry()->text(), text);
        QCOMPARE(w.app->key_mgr().key_dir(), QDir::cleanPath(expectedDir));
    }

    void applyRelistsTheRestoreTabKeys()
    {
        Window w;
        const QString folder = w.path(u"other"_s);
        QVERIFY(QDir().mkpath(folder));
        writeKeyFile(folder + u"/old_key.csv"_s, 120);
        writeKeyFile(folder + u"/new_key.csv"_s, 10);
        // Has neither the _key ending nor the content of the other two, and must stay out of the
        // key list.
        writeFile(folder + u"/notes.csv"_s, "x");
        RestoreKeyBar *bar = w.app->restore_tab()->key_bar();
        QVERIFY(bar->key_names().isEmpty());

        w.typeFolder(folder);
        w.click(u"applyKeyDirButton"_s);
        QCOMPARE(bar->key_names(), (QStringList{u"new_key.csv"_s, u"old_key.csv"_s}));
        // Relisting also selects a key: the newest file, 10 seconds old against 120.
        QCOMPARE(bar->dec_key_var(), u"new_key.csv"_s);
    }

    // The settings file is a folder, so no save can succeed.
    void aFailedSaveSaysSoAndKeepsTheChangeForTheRun_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("apply folder") << u"applyKeyDirButton"_s;
        QTest::newRow("save profile") << u"saveProfileButton"_s;
        QTest::newRow("delete profile") << u"deleteProfileButton"_s;
    }
    void aFailedSaveSaysSoAndKeepsTheChangeForTheRun()
    {
        QFETCH(QString, button);
        Window w;
        // Made after the window has started, so the start itself is not affected and the first
        // save is what fails.
        QVERIFY(QDir().mkdir(w.settingsPath()));
        w.app->settings()["profiles"]["既存"] = profile_json({});
        // The profile was put straight into memory, behind the tab's back, so the selector has to
        // be refilled by hand.
        w.tab()->refresh_profiles();
        const QString folder = w.path(u"other"_s);
        QVERIFY(QDir().mkpath(folder));
        writeKeyFile(folder + u"/a_key.csv"_s, 0);
        w.typeFolder(folder);
        // Saving needs a new name to make a visible change. Deleting needs a stored one, since
        // deleting an unknown name writes nothing and so could not fail. Applying the folder does
        // not depend on the name.
        w.typeProfile(button == u"saveProfileButton"_s ? u"新規"_s : u"既存"_s);

        w.click(button);
        QCOMPARE(w.dialogs->messages.size(), 1);
        const auto &message = w.dialogs->messages[0];
        QCOMPARE(message.kind, u"error"_s);
        QCOMPARE(message.title, u"エラー"_s);
        QVERIFY2(message.text.contains(u"設定ファイルを保存できませんでした"_s), qPrintable(message.text));
        QVERIFY(message.text.contains(QDir::toNativeSeparators(w.settingsPath())));
        // The failed save must leave what stands at the path as it was.
        QVERIFY(QFileInfo(w.settingsPath()).isDir());

        // Memory holds the change, and what the window shows follows memory.
        QCOMPARE(w.comboItems(), profile_names(w.app->settings()));
        if (button == u"applyKeyDirButton"_s) {
            QCOMPARE(w.app->key_mgr().key_dir(), folder);
            QCOMPARE(w.app->restore_tab()->key_bar()->key_names(), QStringList{u"a_key.csv"_s});
        } else if (button == u"saveProfileButton"_s) {
            QCOMPARE(w.comboItems(), (QStringList{u"既存"_s, u"新規"_s}));
        } else {
            QCOMPARE(w.comboItems(), QStringList());
        }
    }

    void saveAndLoadStripTheName()
    {
        Window w;
        setSwitches(w.mask(), {false, true, true, true, true, false});
        // Of these three rows two are stored: the blank one is dropped, and " 東京支店 " loses its
        // outer spaces.
        w.setRows({u"山田"_s, u"  "_s, u" 東京支店 "_s});
        w.typeProfile(u"  見積用\u3000"_s);
        w.click(u"saveProfileButton"_s);

        QCOMPARE(w.shown(), QStringList{u"information / 保存 / プロファイル「見積用」を保存しました"_s});
        QCOMPARE(w.combo()->currentText(), u"  見積用\u3000"_s);
        QCOMPARE(w.comboItems(), QStringList{u"見積用"_s});
        // Serialises the folder text alone, which gives it quoted and escaped exactly as it has to
        // appear inside the expected file.
        const QString keyDir = QString::fromUtf8(settings_file_bytes(Settings(w.keyDirSetting().toStdString())));
        QCOMPARE(readFile(w.settingsPath()), utf8(u"{\r\n  \"key_dir\": "_s + keyDir + uR"(,
  "profiles": {
    "見積用": {
      "name": false,
      "company": true,
      "money": true,
      "phone": true,
      "email": true,
      "address": false,
      "free_words": [
        "山田",
        "東京支店"
      ]
    }
  }
})"_s.replace(u"\n"_s, u"\r\n"_s)));

        // Loading right after, with the spaces still in the selector, finds the name as stored.
        setSwitches(w.mask(), {true, false, false, false, false, true});
        // Switches and rows now both differ from the stored profile, so a load that did nothing
        // would be noticed.
        w.setRows({u"別"_s});
        w.click(u"loadProfileButton"_s);
        // Still the one box from saving: a successful load shows none.
        QCOMPARE(w.dialogs->messages.size(), 1);
        QCOMPARE(switches(w.mask()), (QList<bool>{false, true, true, true, true, false}));
        QCOMPARE(w.rowTexts(), (QStringList{u"山田"_s, u"東京支店"_s}));

        // So does the name chosen from the list.
        setSwitches(w.mask(), {true, false, false, false, false, true});
        w.setRows({u"別"_s});

        // Choosing from the popup needs a window on screen with this tab in front; the direct
        // clicks used elsewhere do not.
        w.app->show();
        w.app->notebook()->setCurrentWidget(w.tab());
        QVERIFY(QTest::qWaitForWindowExposed(w.app.get()));
        w.combo()->showPopup();
        QAbstractItemView *view = w.combo()->view();
        QTRY_VERIFY(view->isVisible());
        // Item views take mouse input on their viewport, so the click goes there, to the centre of
        // the first row. The selection may arrive through the event loop, hence the retrying
        // comparison below.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
        QTRY_COMPARE(w.combo()->currentText(), u"見積用"_s);
        w.click(u"loadProfileButton"_s);
        QCOMPARE(w.dialogs->messages.size(), 1);
        QCOMPARE(switches(w.mask()), (QList<bool>{false, true, true, true, true, false}));
        QCOMPARE(w.rowTexts(), (QStringList{u"山田"_s, u"東京支店"_s}));

        // Stored in the file: the next start lists it.
        w.start();
        QCOMPARE(w.comboItems(), QStringList{u"見積用"_s});
    }

    void saveTwiceKeepsOneEntryInPlace()
    {
        Window w;
        for (const QString &name : {u"A"_s, u"B"_s}) {
            w.typeProfile(name);
            w.click(u"saveProfileButton"_s);
        }
        // Differs from what the first save of A stored, so the comparison below can tell a
        // replaced profile from an untouched one.
        setSwitches(w.mask(), {true, true, false, false, false, true});
        w.setRows({u"後"_s});
        w.typeProfile(u"A"_s);
        w.click(u"saveProfileButton"_s);

        // A stays ahead of B: saving over a name replaces the value in place rather than removing
        // it and appending it again.
        QCOMPARE(w.comboItems(), (QStringList{u"A"_s, u"B"_s}));
        const Settings &store = w.app->settings()["profiles"];
        QCOMPARE(store.size(), size_t(2));
        QCOMPARE(profile_state(store["A"]), (ProfileState{true, true, false, false, false, true, {u"後"_s}}));
        // B was saved from an untouched masking tab, so this also ties that tab's starting state
        // to the defaults of ProfileState.
        QCOMPARE(profile_state(store["B"]), ProfileState{});
        QCOMPARE(w.dialogs->messages.size(), 3);
    }

    void saveWithoutANameWarns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << u""_s;
        QTest::newRow("spaces") << u"   "_s;
        QTest::newRow("ideographic space and tab") << u"\u3000\t"_s;
    }
    void saveWithoutANameWarns()
    {
        QFETCH(QString, text);
        Window w;
        w.typeProfile(text);
        w.click(u"saveProfileButton"_s);
        QCOMPARE(w.shown(), QStringList{u"warning / 警告 / プロファイル名を入力してください"_s});
        // The refusal comes before any change, so neither memory nor disk gains an entry.
        QVERIFY(w.app->settings()["profiles"].empty());
        QVERIFY(!QFileInfo::exists(w.settingsPath()));
    }

    // Loading starts from switches opposite to the profile's and from rows rows.
    void loadSetsSwitchesAndRows_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QList<bool>>("expectedSwitches");
        QTest::addColumn<QStringList>("initialRows");
        QTest::addColumn<QStringList>("expectedRows");
        // What a switch falls back to when its member is missing or is not a boolean, in the order
        // of switches(): money, phone and email on, the rest off.
        const QList<bool> defaults{false, false, true, true, true, false};
        QTest::newRow("no free words: one empty row")
            << QByteArray(R"({"name": true, "company": true, "money": false, "phone": false, "email": false,
                              "address": true, "free_words": []})")
            << QList<bool>{true, true, false, false, false, true} << QStringList{u"a"_s, u"b"_s}
            << QStringList{QString()};
        QTest::newRow("three words: three rows from one")
            << utf8(uR"({"money": true, "free_words": ["山田", "東京支店", "佐藤"]})"_s) << defaults
            << QStringList{u"x"_s} << QStringList{u"山田"_s, u"東京支店"_s, u"佐藤"_s};
        QTest::newRow("duplicate words stay two rows")
            << QByteArray(R"({"free_words": ["A", "A"]})") << defaults << QStringList{u"1"_s, u"2"_s, u"3"_s}
            << QStringList{u"A"_s, u"A"_s};
        QTest::newRow("missing members take defaults")
            << QByteArray(R"({"company": true})") << QList<bool>{false, true, true, true, true, false}
            << QStringList{u"old"_s} << QStringList{QString()};
        // "no" is not a boolean, so money stays on; the number 1 does not count as true, so
        // address stays off. From the words, 3 and null are dropped, leaving "a" and "b".
        QTest::newRow("wrong types take defaults, other members ignored")
            << QByteArray(R"({"money": "no", "address": 1, "free_words": ["a", 3, null, "b"], "extra": true})")
            << defaults << QStringList{QString()} << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("free words not an array") << QByteArray(R"({"name": true, "free_words": "abc"})")
                                                 << QList<bool>{true, false, true, true, true, false}
                                                 << QStringList{u"x"_s, u"y"_s} << QStringList{QString()};
    }
    void loadSetsSwitchesAndRows()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QList<bool>, expectedSwitches);
        QFETCH(QStringList, initialRows);
        QFETCH(QStringList, expectedRows);
        Window w;
        w.app->settings()["profiles"]["p"] = Settings::parse(stored.toStdString());
        w.tab()->refresh_profiles();
        // For an expected {true, true, false, false, false, true} the tab starts at {false, false,
        // true, true, true, false}. Every switch has to move, so one that the load forgets is
        // caught.
        QList<bool> opposite;
        for (bool on : expectedSwitches)
            opposite << !on;
        setSwitches(w.mask(), opposite);
        w.setRows(initialRows);

        w.typeProfile(u"p"_s);
        w.click(u"loadProfileButton"_s);
        QVERIFY(w.dialogs->messages.isEmpty());
        QCOMPARE(switches(w.mask()), expectedSwitches);
        QCOMPARE(w.rowTexts(), expectedRows);
        // An empty row is not a free word: a profile without words leaves one empty row on screen,
        // yet the list read from the tab is empty.
        QCOMPARE(w.mask()->get_free_words(), profile_state(w.app->settings()["profiles"]["p"])->free_words);
        // Loading never writes the settings file.
        QVERIFY(!QFileInfo::exists(w.settingsPath()));
    }

    void loadBringsListsAndHighlightingInLineWithTheSwitches()
    {
        Window w;
        writeFile(w.path(u"doc.txt"_s), utf8(u"山田太郎様と株式会社テストの住所は東京都千代田区丸の内1-1-1です"_s));
        // open_file() asks for a path, so the answer must be waiting before the call.
        w.dialogs->answers.enqueue(w.path(u"doc.txt"_s));
        w.mask()->open_file();
        QVERIFY(w.mask()->name_cands()->names().isEmpty());
        // Returns the highlighted pieces of the preview. The end of a range is exclusive and mid()
        // takes a length, so a range from 3 to 7 yields four characters starting at index 3.
        const auto texts = [&w] {
            QStringList found;
            const QString content = w.mask()->preview()->toPlainText();
            for (const TextRange &range : w.mask()->detected_ranges())
                found << content.mid(range.start, range.end - range.start);
            return found;
        };
        // Money, phone and email are on by default, but the document contains none of them, so
        // nothing is highlighted yet.
        QVERIFY(texts().isEmpty());

        // Switched on by the profile: the lists get what detection finds, and the addresses and the
        // names show at once, as masking would replace them.
        w.app->settings()["profiles"]["p"] = profile_json({true, true, true, true, true, true, {}});
        w.typeProfile(u"p"_s);
        w.click(u"loadProfileButton"_s);
        QVERIFY(w.dialogs->messages.isEmpty());
        // The expected list comes from the detector itself, brought to the form the candidate list
        // uses: sorted and without duplicates. A change in what is detected therefore does not
        // break the comparison.
        QStringList names = detect_names(w.mask()->original_text());
        names.removeDuplicates();
        names.sort();
        // Without this, two empty lists would compare equal and prove nothing.
        QVERIFY(!names.isEmpty());
        QCOMPARE(w.mask()->name_cands()->names(), names);
        QVERIFY(!w.mask()->co_cands()->names().isEmpty());
        const QStringList shown = texts();
        // The separator keeps a match from being pieced together out of two neighbouring ranges.
        QVERIFY2(shown.join(u'|').contains(u"東京都千代田区"_s), qPrintable(shown.join(u'|')));
        QVERIFY(shown.join(u'|').contains(u"山田太郎"_s));
        QVERIFY(shown.join(u'|').contains(u"株式会社テスト"_s));

        // Switched off by the next: the detected names go, and so do their highlights.
        w.app->settings()["profiles"]["q"] = profile_json({false, false, true, true, true, false, {}});
        w.typeProfile(u"q"_s);
        w.click(u"loadProfileButton"_s);
        QVERIFY(w.mask()->name_cands()->names().isEmpty());
        QVERIFY(w.mask()->co_cands()->names().isEmpty());
        QVERIFY(texts().isEmpty());
    }

    // Empty values, null and false are treated like a missing profile and give the warning. A
    // non-empty value that is not an object gives an error naming the profile.
    void loadRefusesWhatIsNoProfile_data()
    {
        QTest::addColumn<QByteArray>("stored"); // null: no profile of that name
        QTest::addColumn<QString>("kind");
        QTest::newRow("not stored") << QByteArray() << u"warning"_s;
        QTest::newRow("empty object") << QByteArray("{}") << u"warning"_s;
        QTest::newRow("null") << QByteArray("null") << u"warning"_s;
        QTest::newRow("false") << QByteArray("false") << u"warning"_s;
        QTest::newRow("empty array") << QByteArray("[]") << u"warning"_s;
        QTest::newRow("a text") << QByteArray(R"("abc")") << u"error"_s;
        QTest::newRow("an array") << QByteArray("[1]") << u"error"_s;
    }
    void loadRefusesWhatIsNoProfile()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, kind);
        Window w;
        if (!stored.isNull())
            w.app->settings()["profiles"]["p"] = Settings::parse(stored.toStdString());
        // Differs from the default switches in name and phone, so a refused load that still reset
        // the tab to defaults would show.
        setSwitches(w.mask(), {true, false, true, false, true, false});
        w.setRows({u"残る"_s});
        w.typeProfile(u"p"_s);
        w.click(u"loadProfileButton"_s);

        QCOMPARE(w.shown().size(), 1);
        if (kind == u"warning"_s)
            QCOMPARE(w.shown()[0], u"warning / 警告 / プロファイルを選択してください"_s);
        else
            QVERIFY2(w.shown()[0].startsWith(u"error / エラー / プロファイル「p」"_s), qPrintable(w.shown()[0]));
        QCOMPARE(switches(w.mask()), (QList<bool>{true, false, true, false, true, false}));
        QCOMPARE(w.rowTexts(), QStringList{u"残る"_s});
    }

    void deleteRemovesTheProfileButKeepsTheName()
    {
        Window w;
        for (const QString &name : {u"A"_s, u"B"_s}) {
            w.typeProfile(name);
            w.click(u"saveProfileButton"_s);
        }
        // Drops the two boxes from saving, so that the counts below start at zero.
        w.dialogs->messages.clear();

        w.typeProfile(u"A"_s);
        w.click(u"deleteProfileButton"_s);
        QVERIFY(w.dialogs->messages.isEmpty());
        QCOMPARE(w.combo()->currentText(), u"A"_s);
        QCOMPARE(w.comboItems(), QStringList{u"B"_s});
        // The quotes are part of the search, so a letter A inside the folder path does not count
        // as the profile.
        QVERIFY(!readFile(w.settingsPath()).contains("\"A\""));
        QVERIFY(readFile(w.settingsPath()).contains("\"B\""));

        // The deleted name is still in the selector, so loading it must be answered as for a name
        // that was never stored.
        w.click(u"loadProfileButton"_s);
        QCOMPARE(w.shown(), QStringList{u"warning / 警告 / プロファイルを選択してください"_s});

        // A name that is not stored changes nothing and writes nothing.
        QVERIFY(QFile::remove(w.settingsPath()));
        w.typeProfile(u"C"_s);
        w.click(u"deleteProfileButton"_s);
        // The one box is the warning from the load above; deleting an unknown name is silent.
        QCOMPARE(w.dialogs->messages.size(), 1);
        QCOMPARE(w.comboItems(), QStringList{u"B"_s});
        QVERIFY(!QFileInfo::exists(w.settingsPath()));

        // The name is stripped as saving strips it.
        w.typeProfile(u" B\u3000"_s);
        w.click(u"deleteProfileButton"_s);
        QVERIFY(w.comboItems().isEmpty());
    }
};

// Provides main() with the application object that widgets need. The include after it brings in
// the moc output, required because a Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestSettingsTab)
#include "test_settings_tab.moc"
