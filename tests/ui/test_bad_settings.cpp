// Settings files no one should have to face: nested past any sense, a folder in the file's place.
// The window starts with the defaults and tells the user when the settings cannot be saved.

#include "engine/error.h"
#include "file_helpers.h"
#include "ui/settings_file.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

const QString defaultKeyDir = u"C:\\Verindo\\keys"_s;

// An object whose member "x" holds arrays nested depth deep.
QByteArray nested(int depth)
{
    return "{\"key_dir\": \"k\", \"x\": " + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
}

} // namespace

class TestBadSettings : public QObject
{
    Q_OBJECT

private slots:
    // Copying and writing the settings recurse per level, so a deep file would crash the start.
    void deeplyNestedFilesLeaveTheDefaults_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("deepest kept") << 64 << true;
        QTest::newRow("one level more") << 65 << false;
        QTest::newRow("a million levels") << 1000000 << false;
    }
    void deeplyNestedFilesLeaveTheDefaults()
    {
        QFETCH(int, depth);
        QFETCH(bool, loaded);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"settings.json"_s);
        writeFile(path, nested(depth));

        const Settings settings = load_settings_file(path, defaultKeyDir);
        QCOMPARE(settings.contains("x"), loaded);
        QCOMPARE(settings.at("key_dir").get<std::string>() == "k", loaded);
        save_settings_file(dir.filePath(u"again.json"_s), settings);
        QVERIFY(load_settings_file(dir.filePath(u"again.json"_s), defaultKeyDir) == settings);
    }

    void aFolderInPlaceOfTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"settings.json"_s);
        QVERIFY(QDir(dir.path()).mkdir(u"settings.json"_s));

        QVERIFY(load_settings_file(path, defaultKeyDir) == default_settings(defaultKeyDir));
        try {
            save_settings_file(path, default_settings(defaultKeyDir));
            QFAIL("no error");
        } catch (const Error &error) {
            QVERIFY2(error.message().contains(QDir::toNativeSeparators(path)), qPrintable(error.message()));
        }
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(QDir(path).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
            QStringList { u"settings.json"_s });
    }
};

QTEST_GUILESS_MAIN(TestBadSettings)
#include "test_bad_settings.moc"
