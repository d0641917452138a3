/*
 * Checks how settings are read from and written to a JSON file: the merge over the defaults, the
 * exact bytes, failing reads and writes, and several writers on one path. Most tests work in a
 * temporary folder, where they load or build a Settings, change it, save it and read the file
 * again. save_settings_changes compares the current settings with those last saved, so a caller
 * that goes on editing takes the returned value as both its window and its new saved state. Cases
 * that depend on Unix calls are left out on other systems.
 */
#include "engine/error.h"
#include "file_helpers.h"
#include "ui/settings_file.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>

#include <future>
#include <string>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

const QString defaultKeyDir = u"C:\\Verindo\\keys"_s;
// How the default key folder reads in the file: backslashes doubled.
const QByteArray defaultKeyDirJson = R"("C:\\Verindo\\keys")";

// Lets the expected texts be written with plain line feeds. The input must not hold CRLF already,
// since its carriage returns would be doubled.
QByteArray crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    // Each file is loaded over the defaults and written back; the bytes written show both the
    // merge and the layout.
    void loadThenSave_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("written");

        // The fallback for input that is rejected as a whole; rows with just one bad member expect
        // the other member to survive.
        const QByteArray defaults = crlf("{\n  \"key_dir\": " + defaultKeyDirJson + ",\n  \"profiles\": {}\n}");
        QTest::newRow("missing file") << false << QByteArray() << defaults;
        QTest::newRow("empty file") << true << QByteArray() << defaults;
        QTest::newRow("only key_dir") << true << QByteArray(R"({"key_dir": "D:\\鍵"})")
                                      << crlf("{\n  \"key_dir\": \"D:\\\\鍵\",\n  \"profiles\": {}\n}");
        QTest::newRow("only profiles")
            << true << QByteArray(R"({"profiles": {"見積用": {"name": true, "free_words": []}}})")
            << crlf("{\n  \"key_dir\": " + defaultKeyDirJson
                    + ",\n  \"profiles\": {\n    \"見積用\": {\n      \"name\": true,\n      \"free_words\": []\n"
                      "    }\n  }\n}");
        QTest::newRow("unknown member kept after the two")
            << true << QByteArray(R"({"window": {"w": 1}, "profiles": {}, "key_dir": "k"})")
            << crlf("{\n  \"key_dir\": \"k\",\n  \"profiles\": {},\n  \"window\": {\n    \"w\": 1\n  }\n}");
        QTest::newRow("reversed order rewritten") << true << QByteArray(R"({"profiles": {}, "key_dir": "k"})")
                                                  << crlf("{\n  \"key_dir\": \"k\",\n  \"profiles\": {}\n}");
        // The expected result lacks "k", so a leading byte-order mark makes the whole file count
        // as unreadable.
        QTest::newRow("byte-order mark") << true << QByteArray("\xEF\xBB\xBF{\"key_dir\": \"k\"}") << defaults;
        QTest::newRow("syntax error") << true << QByteArray(R"({"key_dir": "k",})") << defaults;
        QTest::newRow("truncated") << true << QByteArray(R"({"key_dir": "k", "profiles": {)") << defaults;
        // 0x8C cannot start a character in UTF-8, so the text is rejected as a whole and not
        // repaired.
        QTest::newRow("not UTF-8") << true << QByteArray("{\"key_dir\": \"\x8C\xAE\"}") << defaults;
        // A wrong type costs only its own member: 42 gives way to the default folder, while
        // profile "p" is kept.
        QTest::newRow("key_dir not a string")
            << true << QByteArray(R"({"key_dir": 42, "profiles": {"p": {}}})")
            << crlf("{\n  \"key_dir\": " + defaultKeyDirJson + ",\n  \"profiles\": {\n    \"p\": {}\n  }\n}");
        QTest::newRow("key_dir null") << true << QByteArray(R"({"key_dir": null})") << defaults;
        QTest::newRow("profiles not an object")
            << true << QByteArray(R"({"key_dir": "k", "profiles": ["p"]})")
            << crlf("{\n  \"key_dir\": \"k\",\n  \"profiles\": {}\n}");
        QTest::newRow("top-level array") << true << QByteArray(R"([["key_dir", "k"]])") << defaults;
        QTest::newRow("top-level string") << true << QByteArray(R"("k")") << defaults;
    }
    void loadThenSave()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, written);

        QTemporaryDir dir;
        const QString path = dir.filePath(u"settings.json"_s);
        // Without this condition the missing-file row would test the same thing as the empty-file
        // row.
        if (exists)
            writeFile(path, content);
        const Settings settings = load_settings_file(path, defaultKeyDir);
        QCOMPARE(QFile::exists(path), exists); // loading never creates the file
        save_settings_file(path, settings);
        QCOMPARE(readFile(path), written);
    }

    void writesTheExactLayout()
    {
        Settings settings = default_settings(u"/srv/鍵"_s);
        // The expected text has "name" before "company", so members must come out in the order of
        // insertion, not sorted.
        settings["profiles"]["見積用"] = {{"name", false}, {"company", true}, {"free_words", {"山田", "東京支店"}}};
        settings["profiles"]["空"] = {{"free_words", Settings::array()}};
        settings["note"] = "quote\" backslash\\ lf\n cr\r tab\t bell\x07 unit\x1f";

        // Written without raw strings: moc misreads an escaped quote inside one.
        const QByteArray expected = crlf("{\n"
                                         "  \"key_dir\": \"/srv/鍵\",\n"
                                         "  \"profiles\": {\n"
                                         "    \"見積用\": {\n"
                                         "      \"name\": false,\n"
                                         "      \"company\": true,\n"
                                         "      \"free_words\": [\n"
                                         "        \"山田\",\n"
                                         "        \"東京支店\"\n"
                                         "      ]\n"
                                         "    },\n"
                                         "    \"空\": {\n"
                                         "      \"free_words\": []\n"
                                         "    }\n"
                                         "  },\n"
                                         "  \"note\": \"quote\\\" backslash\\\\ lf\\n cr\\r tab\\t bell\\u0007 unit\\u001f\"\n"
                                         "}");
        QCOMPARE(settings_file_bytes(settings), expected);
        QVERIFY(!settings_file_bytes(settings).endsWith('\n'));
        // loadThenSave shows that a file starting with this mark loads as the defaults, so writing
        // one would lose the settings at the next load.
        QVERIFY(!settings_file_bytes(settings).startsWith("\xEF\xBB\xBF"));
    }

    void savingCreatesTheMissingFolder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"a/b/settings.json"_s);
        save_settings_file(path, default_settings(u"k"_s));
        QVERIFY(QFile::exists(path));
        // The fallback "other" differs from the saved "k", so a load that fell back to the
        // defaults could not pass.
        QCOMPARE(load_settings_file(path, u"other"_s)["key_dir"].get<std::string>(), std::string("k"));
    }

    void savingWhereAFileBlocksTheFolderFailsWithTheName()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(u"blocker"_s), "x");
        // The path uses a regular file as a folder, so the parent folder can be neither found nor
        // created.
        const QString path = dir.filePath(u"blocker/settings.json"_s);
        try {
            save_settings_file(path, default_settings(u"k"_s));
            QFAIL("no error");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(dir.filePath(u"blocker"_s))),
                     qPrintable(e.message()));
        }
        // The failed save must not have replaced or emptied the file that stood in its way.
        QCOMPARE(readFile(dir.filePath(u"blocker"_s)), QByteArray("x"));
    }

    void aFailedSaveKeepsTheOldFile()
    {
#ifdef Q_OS_UNIX
        QTemporaryDir dir;
        const QString path = dir.filePath(u"settings.json"_s);
        const QByteArray old = R"({"key_dir": "old"})";
        writeFile(path, old);
        Settings settings = default_settings(u"new"_s);
        // Each name takes 12 bytes in UTF-8, so 4000 of them make 48,000 bytes even before quotes
        // and layout, far above the limit of 4096 set below.
        settings["profiles"]["大きい"]["free_words"] = std::vector<std::string>(4000, "東京支店");

        // A file-size limit makes the write fail halfway, as a full disk would.
        rlimit saved {};
        getrlimit(RLIMIT_FSIZE, &saved);
        // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that the
        // save can report.
        const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered; the hard limit stays, so that the process may raise the
        // soft one again afterwards.
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        // The outcome is kept in a flag and checked after the limit and the handler are restored,
        // because a failing QVERIFY returns at once and would leave both in place for later tests.
        bool failed = false;
        try {
            save_settings_file(path, settings);
        } catch (const Error &e) {
            failed = e.message().contains(QDir::toNativeSeparators(path));
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previousHandler);

        QVERIFY(failed);
        QCOMPARE(readFile(path), old);
        // The settings file must be the only one left, so a partly written helper file may not
        // stay behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {u"settings.json"_s});
#else
        QSKIP("needs a file-size limit");
#endif
    }

    // A pipe, a device or a huge file where settings.json should be: the defaults, at once.
    void hostileFilesLeaveTheDefaults_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << u"pipe"_s;
        QTest::newRow("link to /dev/zero") << u"zero"_s;
        QTest::newRow("sparse file over the limit") << u"sparse"_s;
    }
    void hostileFilesLeaveTheDefaults()
    {
#ifdef Q_OS_UNIX
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"settings.json"_s);
        const QByteArray native = QFile::encodeName(path);
        // Opening a pipe for reading normally waits for a writer, and none comes here; /dev/zero
        // never reaches an end. A plain read of the whole file would therefore not return in
        // either case.
        if (kind == u"pipe"_s)
            QVERIFY(::mkfifo(native.constData(), 0600) == 0);
        else if (kind == u"zero"_s)
            QVERIFY(QFile::link(u"/dev/zero"_s, path));
        else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Sets a length of 6 GiB without writing any data. The cast comes before the shift
            // because the result does not fit in 32 bits.
            QVERIFY(file.resize(qint64(6) << 30));
        }
        QVERIFY(load_settings_file(path, defaultKeyDir) == default_settings(defaultKeyDir));
#else
        QSKIP("pipes and /dev/zero are Unix matters");
#endif
    }

    // A file that cannot be read as settings at the moment of a save (damaged by another program meanwhile) is
    // not merged as the defaults: the window's own profiles are written whole.
    void aSaveOverAnUnreadableFileKeepsTheWindowsProfiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"settings.json"_s);
        Settings window = load_settings_file(path, defaultKeyDir);
        window["profiles"]["見積用"] = Settings{{"name", true}};
        window = save_settings_changes(path, default_settings(defaultKeyDir), window, defaultKeyDir);
        // The state after the first save, which already holds the first profile; the next save is
        // compared with it.
        const Settings saved = window;
        window["profiles"]["請求用"] = Settings{{"name", false}};
        writeFile(path, "{\"profiles\": ");
        // Between saved and window only the second profile is new. If the damaged file were merged
        // as the defaults, the first would count as unchanged and be missing from the result,
        // which is why both are checked.
        save_settings_changes(path, saved, window, defaultKeyDir);
        const Settings file = load_settings_file(path, defaultKeyDir);
        QVERIFY2(file["profiles"].contains("見積用") && file["profiles"].contains("請求用"), file.dump().c_str());
    }

    // Two windows on one file, saving in turns: each keeps what the other saved and removes only
    // what it removed itself.
    void twoWindowsLoseNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"settings.json"_s);
        Settings a = load_settings_file(path, defaultKeyDir);
        Settings b = load_settings_file(path, defaultKeyDir);
        Settings savedA = a;
        Settings savedB = b;
        // After each save the merged result becomes both the window's state and the base for its
        // next comparison. With an old base, earlier edits would be taken for new ones.
        const auto save = [&](Settings &window, Settings &saved) {
            window = save_settings_changes(path, saved, window, defaultKeyDir);
            saved = window;
        };
        a["profiles"]["見積用"] = Settings{{"name", true}};
        save(a, savedA);
        b["profiles"]["請求用"] = Settings{{"name", false}};
        save(b, savedB);
        // b was loaded before a saved, so its second profile can only have come from the file
        // during the save.
        QCOMPARE(b["profiles"].size(), size_t(2));
        a["key_dir"] = "D:\\keys";
        // The profile is in savedA but no longer in a, which marks it as removed. The profile
        // added by b is in neither, so its absence from a must not count as a removal.
        a["profiles"].erase("見積用");
        save(a, savedA);
        // b still holds the profile that a removed, but it is also in savedB, so it counts as
        // unchanged and must not be written back.
        b["profiles"]["請求用"]["email"] = true;
        save(b, savedB);

        const Settings file = load_settings_file(path, defaultKeyDir);
        QVERIFY2(file["key_dir"] == "D:\\keys", file.dump().c_str());
        QVERIFY2(file["profiles"] == (Settings{{"請求用", {{"name", false}, {"email", true}}}}), file.dump().c_str());
        // The returned settings are the complete merged state, including the key_dir that a
        // changed.
        QVERIFY(b == file);
    }

    // The lock decides only between windows: a folder that takes no file names the cause, and a lock
    // another window holds makes the save wait and then say so.
    void aSaveThatCannotLockNamesTheCause()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"settings.json"_s);
        Settings before = load_settings_file(path, defaultKeyDir);
        Settings after = before;
        after["profiles"]["見積用"] = Settings{{"name", true}};
        QLockFile other(path + u".lock"_s);
        QVERIFY(other.tryLock(0));
        // The save runs in a thread of its own while this one keeps the lock. The lock is released
        // only after held.get() returns, so the save cannot succeed by waiting and has to give up
        // by itself.
        auto held = std::async(std::launch::async, [&] {
            try {
                save_settings_changes(path, before, after, defaultKeyDir);
            } catch (const Error &error) {
                return error.message();
            }
            return QString();
        });
        QVERIFY2(held.get().contains(u"他のウィンドウが保存中です"_s), "the held lock is not reported");
        // Released before the second part, so that the next failure comes from the folder and not
        // from this lock.
        other.unlock();
#ifdef Q_OS_UNIX
        // Permission bits do not stop root, so the save below would succeed and give no message.
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        // Without write permission existing entries can still be reached, but no new file, the
        // lock included, can be created in the folder.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QString message;
        try {
            save_settings_changes(path, before, after, defaultKeyDir);
        } catch (const Error &error) {
            message = error.message();
        }
        // Write permission comes back before the check, so that the temporary folder can be
        // deleted even if the check fails.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY2(message.contains(u"アクセスが拒否されました"_s), qPrintable(message));
#endif
    }

    // Two writers saving at the same moments, over and over: every profile each added is in the file.
    void concurrentWritersLoseNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"settings.json"_s);
        constexpr int rounds = 25;
        // Each call has its own window and saved state and shares only the path. The prefix keeps
        // the names apart, a0 to a24 and b0 to b24, so a lost save shows up as fewer than 50
        // profiles.
        const auto writer = [&](const std::string &prefix) {
            Settings window = load_settings_file(path, defaultKeyDir);
            Settings saved = window;
            for (int i = 0; i < rounds; ++i) {
                window["profiles"][prefix + std::to_string(i)] = Settings{{"name", true}};
                window = save_settings_changes(path, saved, window, defaultKeyDir);
                saved = window;
            }
        };
        // std::launch::async forces real threads; with the default policy both writers might run
        // one after the other inside get().
        auto first = std::async(std::launch::async, writer, std::string("a"));
        auto second = std::async(std::launch::async, writer, std::string("b"));
        // get() also rethrows an exception from its writer, so a save that failed there ends the
        // test instead of passing unnoticed.
        first.get();
        second.get();
        const Settings file = load_settings_file(path, defaultKeyDir);
        QCOMPARE(file["profiles"].size(), size_t(2 * rounds));
        // The lock file must be gone once both writers have finished.
        QVERIFY(!QFile::exists(path + u".lock"_s));
    }

    void keyDirTextToFolder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folder");
        QTest::newRow("empty is the current directory") << QString() << QDir::currentPath();
        QTest::newRow("relative") << u"鍵/sub"_s << QDir::currentPath() + u"/鍵/sub"_s;
        // Starting from rootPath() keeps the text absolute on Windows too, where a drive is
        // needed. The trailing slash is dropped from the result.
        QTest::newRow("absolute") << QDir::rootPath() + u"srv/keys/"_s << QDir::rootPath() + u"srv/keys"_s;
    }
    void keyDirTextToFolder()
    {
        QFETCH(QString, text);
        QFETCH(QString, folder);
        QCOMPARE(key_dir_from_text(text), folder);
    }
};

// These tests show no widgets and need no event loop, so this main function creates no application
// object.
QTEST_APPLESS_MAIN(TestSettingsFile)
#include "test_settings_file.moc"
