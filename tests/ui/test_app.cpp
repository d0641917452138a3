/*
 * Opens whole windows on temporary folders and checks what they make of the files there: the key
 * folder and profiles from settings.json, staging leftovers and the icon, besides the window's
 * size and tabs. A test puts its files in place before makeApp, because App reads them while it is
 * constructed. Results are read from the settings map, the key manager or the file on disk, which
 * have to agree. Scripted dialogs record the messages, so a test can also require that there were
 * none.
 */
#include "documents/key_manager.h"
#include "engine/error.h"
#include "file_helpers.h"
#include "scripted_dialogs.h"
#include "ui/app.h"
#include "ui/mask_tab.h"
#include "ui/restore_tab.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

// App takes the dialogs over, so the pointer handed out through dialogs does not own them and must
// not be used once the window is gone. It is taken before the move, which leaves scripted empty.
std::unique_ptr<App> makeApp(const QString &folder, ScriptedDialogs **dialogs = nullptr)
{
    auto scripted = std::make_unique<ScriptedDialogs>();
    if (dialogs)
        *dialogs = scripted.get();
    return std::make_unique<App>(app_files(folder), std::move(scripted));
}

// The map holds strings as UTF-8, which fromStdString decodes; the folder name with 鍵 in the table
// below depends on it.
QString keyDirSetting(App &app)
{
    return QString::fromStdString(app.settings()["key_dir"].get<std::string>());
}

} // namespace

class TestApp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void opensWithTitleSizeAndTabs()
    {
        QTemporaryDir dir;
        auto app = makeApp(dir.path());
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        QCOMPARE(app->windowTitle(), u"Verindo v1.0"_s);
        QCOMPARE(app->size(), QSize(1100, 720));
        QCOMPARE(app->minimumSize(), QSize(900, 600));
        // Both sides are below the minimum, so the window stops at 900 x 600.
        app->resize(400, 300);
        QCOMPARE(app->size(), QSize(900, 600));

        QTabWidget *nb = app->notebook();
        QCOMPARE(nb->count(), 4);
        const QStringList texts {u"  仮名化  "_s, u"  復号  "_s, u"  設定  "_s, u"  About  "_s};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(nb->tabText(i), texts[i]);
        // Two spaces, the five letters of About and two spaces make 9, so the padding must not be
        // trimmed.
        QCOMPARE(nb->tabText(3).size(), 9);
        QCOMPARE(nb->currentWidget(), app->mask_tab());
        QCOMPARE(nb->widget(1), app->restore_tab());
    }

    void fitsIntoAScreenTooLowForIt()
    {
        // The test screens (tests/offscreen_screens.json): a large one, then 1280 x 720 as a 2560 x 1440
        // screen gives at scale factor 2.
        const QList<QScreen *> screens = QGuiApplication::screens();
        if (screens.size() < 2)
            QSKIP("needs the second test screen");
        QTemporaryDir dir;
        auto app = makeApp(dir.path());
        // The window is placed before show(), so that it opens on the low screen and is not moved
        // there afterwards.
        app->setScreen(screens.at(1));
        app->move(screens.at(1)->geometry().topLeft());
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        const QRect available = screens.at(1)->availableGeometry();
        // frameGeometry includes the title bar and borders, so these have to lie on the screen as
        // well.
        QVERIFY2(available.contains(app->frameGeometry()),
                 qPrintable(u"%1,%2 %3x%4"_s.arg(app->frameGeometry().x()).arg(app->frameGeometry().y())
                                    .arg(app->frameGeometry().width()).arg(app->frameGeometry().height())));
        // The width fits and is kept.
        QCOMPARE(app->width(), 1100);
        // The whole screen is 720 high, so any frame leaves less than that for the inside of the
        // window.
        QVERIFY(app->height() < 720);
    }

    void keyFolderAndSettingsComeFromTheFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<QString>("keyDirText"); // null: the default key folder
        QTest::addColumn<QString>("keyDir");     // the key manager's folder; null: the default
        QTest::newRow("no file") << QByteArray() << QString() << QString();
        // An absolute folder of this system: /srv/鍵, or C:/srv/鍵 on Windows.
        const QString absolute = QDir::rootPath() + u"srv/鍵"_s;
        // rootPath() uses forward slashes on every system, so the path can go into the JSON
        // without escaping.
        QTest::newRow("key_dir from the file") << "{\"key_dir\": \"" + absolute.toUtf8() + "\"}" << absolute
                                               << absolute;
        QTest::newRow("empty key_dir is the current directory")
            << QByteArray(R"({"key_dir": ""})") << u""_s << QDir::currentPath();
        // The settings keep the text as written, while the key manager resolves it against the
        // current directory: keys2 becomes keys2 inside that directory.
        QTest::newRow("relative key_dir") << QByteArray(R"({"key_dir": "keys2"})") << u"keys2"_s
                                          << QDir::current().filePath(u"keys2"_s);
        // Damage never stops the window; the default stands in.
        QTest::newRow("key_dir not a string") << QByteArray(R"({"key_dir": ["x"]})") << QString() << QString();
        // Only the damaged entry is replaced: key_dir keeps its value, and the test below requires
        // profiles to be an object again.
        QTest::newRow("profiles not an object")
            << "{\"key_dir\": \"" + (QDir::rootPath() + u"k"_s).toUtf8() + "\", \"profiles\": 3}"
            << QDir::rootPath() + u"k"_s << QDir::rootPath() + u"k"_s;
        // This is valid JSON, but an array has no key_dir entry to look up, so the default is
        // expected.
        QTest::newRow("top-level array") << QByteArray(R"([["key_dir", "/k"]])") << QString() << QString();
        QTest::newRow("syntax error") << QByteArray("{\"key_dir\": ") << QString() << QString();
    }
    void keyFolderAndSettingsComeFromTheFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, keyDirText);
        QFETCH(QString, keyDir);
        QTemporaryDir dir;
        const QString settingsPath = dir.filePath(u"settings.json"_s);
        if (!content.isEmpty())
            writeFile(settingsPath, content);

        ScriptedDialogs *dialogs = nullptr;
        auto app = makeApp(dir.path(), &dialogs);
        // A null entry stands for the default, and isNull() keeps one that is merely empty apart
        // from it. The default is expected in two forms: with the system's separators in the
        // settings, and as a clean path with forward slashes in the key manager.
        if (keyDirText.isNull())
            keyDirText = QDir::toNativeSeparators(DEFAULT_KEY_DIR());
        if (keyDir.isNull())
            keyDir = QDir::cleanPath(DEFAULT_KEY_DIR());
        QCOMPARE(keyDirSetting(*app), keyDirText);
        QCOMPARE(app->key_mgr().key_dir(), keyDir);
        QVERIFY(app->settings()["profiles"].is_object());
        QVERIFY(dialogs->messages.isEmpty()); // silently

        // Neither start-up nor closing writes the file.
        app->show();
        app->close();
        // Destroying the window here brings its destructor under the check too.
        app.reset();
        QCOMPARE(QFile::exists(settingsPath), !content.isEmpty());
        if (!content.isEmpty())
            QCOMPARE(readFile(settingsPath), content);
    }

    void saveSettingsWritesTheWholeMap()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(u"settings.json"_s), R"({"extra": 1, "key_dir": "/a"})");
        auto app = makeApp(dir.path());
        app->settings()["key_dir"] = "/b";
        app->save_settings();
        // The entry extra survives but moves behind key_dir and profiles, though the file had it
        // first, and the missing profiles is written as an empty object. Lines end in CR LF, with
        // none after the closing brace.
        QCOMPARE(readFile(dir.filePath(u"settings.json"_s)),
                 QByteArray("{\r\n  \"key_dir\": \"/b\",\r\n  \"profiles\": {},\r\n  \"extra\": 1\r\n}"));
    }

    void twoWindowsOnOneSettingsFileKeepEachOthersProfiles()
    {
        QTemporaryDir dir;
        auto first = makeApp(dir.path());
        auto second = makeApp(dir.path());
        // Both windows were opened before either saved, so neither has seen the other's profile,
        // and a save that wrote only its own map would lose one.
        first->settings()["profiles"]["見積用"] = Settings{{"name", true}};
        first->save_settings();
        second->settings()["profiles"]["請求用"] = Settings{{"name", false}};
        second->save_settings();
        // The first window learns of the second's profile with its next save; its removal stays its own.
        first->settings()["profiles"].erase("見積用");
        // This map now lacks both profiles, for different reasons: it removed 見積用 itself and has
        // not yet seen 請求用. The save has to drop the first from the file and take in the second.
        first->save_settings();
        QVERIFY(first->settings()["profiles"] == (Settings{{"請求用", {{"name", false}}}}));
        // A third window reads the file afresh, which shows that the disk holds the same profiles
        // as the map.
        QVERIFY(makeApp(dir.path())->settings()["profiles"] == first->settings()["profiles"]);
    }

    void startRemovesStagingLeftoversBesideTheSettings()
    {
        QTemporaryDir dir;
        const QString stale = dir.filePath(u".settings.json.Ab3xYz.~tmp"_s);
        QFile file(stale);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // setFileTime works only on an open file, so the time is set before close().
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        // Windows does not delete a file that is still held open like this, so it is closed before
        // the window starts.
        file.close();
        // The window is never shown and is destroyed at the end of this statement, so the cleaning
        // cannot depend on show().
        makeApp(dir.path());
        QVERIFY(!QFile::exists(stale));
    }

    void aSettingsFileThatCannotBeWrittenRaisesAndKeepsTheMap()
    {
        QTemporaryDir dir;
        // A folder standing where the file should be: the save cannot replace it.
        QVERIFY(QDir(dir.path()).mkdir(u"settings.json"_s));
        auto app = makeApp(dir.path());
        app->settings()["key_dir"] = "/changed";
        QVERIFY_THROWS_EXCEPTION(Error, app->save_settings());
        // The change stays in the map after the failed save, so it is not lost to the running
        // window.
        QCOMPARE(keyDirSetting(*app), u"/changed"_s);
        QVERIFY(QFileInfo(dir.filePath(u"settings.json"_s)).isDir());
    }

    void iconOnlyWhenTheFileIsUsable_data()
    {
        QTest::addColumn<QString>("source"); // file copied as app_icon.ico; empty: none
        QTest::addColumn<bool>("hasIcon");
        QTest::newRow("no icon file") << QString() << false;
        QTest::newRow("not an icon") << u"garbage"_s << false;
#ifdef Q_OS_UNIX
        // Opening a pipe that has no writer can block, so a start that simply opened the file for
        // reading could hang.
        QTest::newRow("a named pipe") << u"pipe"_s << false;
#endif
        QTest::newRow("the program's icon") << QStringLiteral(VERINDO_FIXTURES "/../../resources/app_icon.ico") << true;
    }
    void iconOnlyWhenTheFileIsUsable()
    {
        QFETCH(QString, source);
        QFETCH(bool, hasIcon);
        QTemporaryDir dir;
        const QString icon = dir.filePath(u"app_icon.ico"_s);
        // garbage and pipe are not paths but tell the test what to create; any other source that
        // is not empty is copied. The file has to be there before makeApp.
        if (source == u"garbage"_s)
            writeFile(icon, "this is no icon");
#ifdef Q_OS_UNIX
        else if (source == u"pipe"_s)
            QVERIFY(::mkfifo(QFile::encodeName(icon).constData(), 0600) == 0);
#endif
        else if (!source.isEmpty())
            QVERIFY(QFile::copy(source, icon));
        auto app = makeApp(dir.path());
        QCOMPARE(!app->windowIcon().isNull(), hasIcon);
        if (hasIcon) {
            const QList<QSize> sizes = app->windowIcon().availableSizes();
            // availableSizes lists the sizes the icon holds, so this fails if loading kept only
            // one of the file's images.
            for (int side : {16, 32, 48, 256})
                QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
        }
    }
};

QTEST_MAIN(TestApp)
#include "test_app.moc"
