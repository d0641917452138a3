// Saves that survive a crash: a child process saves a key file, the settings file, text files,
// masked copies and restored copies over and over, and is killed at a random moment. Afterwards
// each destination holds the old complete file or a new complete one, never a mix, and no other
// file is in sight in its folder (a hidden temporary file may stay, readable by its owner alone).
//
// The same program is the child: started with "--child <kind> <source folder> <folder>" it saves
// in a loop until it is killed.

#include "documents/file_decryptor.h"
#include "documents/file_io.h"
#include "documents/file_masker.h"
#include "documents/key_manager.h"
#include "documents/ooxml/package.h"
#include "documents/readers.h"
#include "engine/error.h"
#include "ui/settings_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

const QString SOURCE_DOCX = u"source.docx"_s;
const QString SOURCE_TEXT = u"source.csv"_s;
const QString MASKED_DOCX = u"masked.docx"_s;
const QString MASKED_TEXT = u"masked.txt"_s;

// Large enough that one save takes a while, so that most kills land inside a save.
constexpr int ROWS = 4000;

// The two mappings the child alternates between; both know every value of the source.
Mapping mappingOf(int generation)
{
    Mapping mapping;
    for (int i = 0; i < ROWS; i += 97)
        mapping.insert(
            u"山田太郎%1"_s.arg(i), u"≪仮%1-%2≫"_s.arg(generation ? u'N' : u'X').arg(i, 5, 10, QChar(u'0')));
    return mapping;
}

QString sourceText()
{
    QString text;
    for (int i = 0; i < ROWS; ++i)
        text += u"%1行目,山田太郎%1,03-1234-5678\r\n"_s.arg(i);
    return text;
}

Settings settingsOf(int generation)
{
    Settings settings = default_settings(u"C:\\keys"_s);
    for (int i = 0; i < ROWS / 4; ++i) {
        Settings profile = Settings::object();
        profile["name"] = generation == 0;
        profile["free_words"] = Settings::array({ "山田", "株式会社テスト", std::to_string(i) });
        settings["profiles"]["プロファイル" + std::to_string(i)] = profile;
    }
    return settings;
}

QByteArray textOf(int generation)
{
    return (generation ? u"新しい本文\r\n"_s : u"次の本文\r\n"_s).repeated(ROWS * 4).toUtf8();
}

// The Word document the copies start from: one paragraph per row of sourceText().
void writeSourceDocx(const QString &path)
{
    QByteArray body;
    const QStringList lines = sourceText().split(u"\r\n"_s, Qt::SkipEmptyParts);
    for (const QString &line : lines)
        body += "<w:p><w:r><w:t>" + line.toUtf8() + "</w:t></w:r></w:p>";
    QVERIFY(QFile::copy(QStringLiteral(VERINDO_FIXTURES "/copies/word.docx"), path + u".base"_s));
    Package package(path + u".base"_s, u"test"_s);
    package.replacePart(u"word/document.xml"_s,
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" + body
            + "</w:body></w:document>");
    package.save(path);
    QFile::remove(path + u".base"_s);
}

// One save of generation into folder, as the kind of save does it; the copies start from the
// documents in the folder in.
void save(const QString &kind, const QDir &in, const QDir &folder, int generation)
{
    if (kind == u"key")
        KeyManager(folder.path()).save_key(mappingOf(generation), u"見積書"_s);
    else if (kind == u"settings")
        save_settings_file(folder.filePath(u"settings.json"_s), settingsOf(generation));
    else if (kind == u"text")
        writeFileAtomically(folder.filePath(u"saved.txt"_s), textOf(generation));
    else if (kind == u"masked text")
        mask_file(in.filePath(SOURCE_TEXT), folder.filePath(u"copy.csv"_s), mappingOf(generation));
    else if (kind == u"masked copy")
        mask_file(in.filePath(SOURCE_DOCX), folder.filePath(u"copy.docx"_s), mappingOf(generation));
    else if (kind == u"restored text")
        decrypt_file(in.filePath(MASKED_TEXT), folder.filePath(u"copy.txt"_s), mappingOf(generation));
    else if (kind == u"restored copy")
        decrypt_file(in.filePath(MASKED_DOCX), folder.filePath(u"copy.docx"_s), mappingOf(generation));
}

// The child: saves generation 0, 1, 0, 1, ... into folder until it is killed.
int runChild(const QString &kind, const QString &in, const QString &folder)
{
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    try {
        for (int n = 0;; ++n)
            save(kind, QDir(in), QDir(folder), n % 2);
    } catch (const Error &error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    return 1;
}

// What a file of a save holds, as its reader sees it: a document's text, a key file's mapping,
// the settings, or the bytes of any other file. Empty when it cannot be read.
QString contentOf(const QString &path)
{
    try {
        if (path.endsWith(u"_key.csv")) {
            QString pairs;
            for (const auto &[value, token] : KeyManager(QString()).load_key(path))
                pairs += value + u'\t' + token + u'\n';
            return pairs;
        }
        if (path.endsWith(u".json"))
            return QString::fromStdString(load_settings_file(path, u"C:\\keys"_s).dump());
        if (path.endsWith(u".docx"))
            return read_file(path);
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toBase64()) : QString();
    } catch (const Error &) {
        return QString();
    }
}

// The files a user sees in folder (hidden ones left out).
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The permissions of the group and of everyone else.
constexpr QFileDevice::Permissions OTHERS = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// What the owner, the group and everyone else may do with the file, as Unix states it.
[[maybe_unused]] QFileDevice::Permissions permissionsOf(const QString &path)
{
    return QFileInfo(path).permissions() & (OTHERS | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

class TestCrashSafeSaves : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(work_.isValid());
        QDir root(work_.path());
        QVERIFY(root.mkdir(u"in"_s));
        const QDir in(root.filePath(u"in"_s));
        writeSourceDocx(in.filePath(SOURCE_DOCX));
        writeFileAtomically(in.filePath(SOURCE_TEXT), sourceText().toUtf8());
        // The restore sources hold the tokens of generation 0, which both generations know.
        mask_file(in.filePath(SOURCE_DOCX), in.filePath(MASKED_DOCX), mappingOf(0));
        mask_file(in.filePath(SOURCE_TEXT), in.filePath(MASKED_TEXT), mappingOf(0));
    }

    void killedSavesLeaveOldOrNewFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("file");
        QTest::newRow("key file") << u"key"_s << QString();
        QTest::newRow("settings") << u"settings"_s << u"settings.json"_s;
        QTest::newRow("text file") << u"text"_s << u"saved.txt"_s;
        QTest::newRow("masked text") << u"masked text"_s << u"copy.csv"_s;
        QTest::newRow("masked copy") << u"masked copy"_s << u"copy.docx"_s;
        QTest::newRow("restored text") << u"restored text"_s << u"copy.txt"_s;
        QTest::newRow("restored copy") << u"restored copy"_s << u"copy.docx"_s;
    }
    void killedSavesLeaveOldOrNewFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, file);
        // The complete contents of each generation, made here without any kill, and how long a
        // save takes: the kills fall anywhere in the first three saves of the child.
        QDir root(work_.path());
        QSet<QString> complete;
        QElapsedTimer timer;
        timer.start();
        for (int generation : { 0, 1 }) {
            const QString folder = u"model/%1/%2"_s.arg(kind).arg(generation);
            QVERIFY(root.mkpath(folder));
            save(kind, QDir(root.filePath(u"in"_s)), QDir(root.filePath(folder)), generation);
            const QStringList saved = entriesOf(root.filePath(folder));
            QCOMPARE(saved.size(), 1);
            complete.insert(contentOf(QDir(root.filePath(folder)).filePath(saved.first())));
        }
        const qint64 saveMicroseconds = timer.nsecsElapsed() / 2000;
        QCOMPARE(complete.size(), 2);
        QVERIFY(!complete.contains(QString()));

        QVERIFY(root.mkpath(u"out/"_s + kind));
        const QDir out(root.filePath(u"out/"_s + kind));
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        for (int round = 0; round < ROUNDS; ++round) {
            QProcess child;
            child.start(
                QCoreApplication::applicationFilePath(), { u"--child"_s, kind, root.filePath(u"in"_s), out.path() });
            QVERIFY(child.waitForStarted());
            QVERIFY2(child.waitForReadyRead(30000), child.readAllStandardError().constData());
            QThread::usleep(random.bounded(3 * saveMicroseconds));
            child.kill();
            QVERIFY(child.waitForFinished());
            QVERIFY2(child.exitStatus() == QProcess::CrashExit, child.readAllStandardError().constData());

            const QStringList after = entriesOf(out.path());
            const QString context = u"round %1, seed %2: %3"_s.arg(round).arg(seed).arg(after.join(u", "_s));
            for (const QString &name : after) {
                // Each save makes one file of its own name; no temporary file may stay behind.
                QVERIFY2(kind == u"key" ? name.endsWith(u"_key.csv") : name == file, qPrintable(context));
                QVERIFY2(complete.contains(contentOf(out.filePath(name))), qPrintable(u"incomplete "_s + context));
            }
#ifdef Q_OS_UNIX
            // A temporary file the kill left behind holds the new content: nobody else may read it.
            for (const QFileInfo &left : QDir(out.path()).entryInfoList(QDir::Hidden | QDir::Files)) {
                if (left.fileName().startsWith(u'.'))
                    QVERIFY2((left.permissions() & OTHERS) == QFileDevice::Permissions(),
                             qPrintable(left.fileName() + u", "_s + context));
            }
#endif
        }
    }

    // The settings hold the profiles' free words, client names: the file is its owner's alone, also when an
    // older save left it readable by others. Other files get what a new file usually gets, or keep the
    // permissions of the file they replace.
    void savedFilesKeepOthersOut()
    {
#ifdef Q_OS_UNIX
        QTemporaryDir dir;
        const QString settings = dir.filePath(u"settings.json"_s);
        save_settings_file(settings, settingsOf(0));
        QCOMPARE(permissionsOf(settings) & OTHERS, QFileDevice::Permissions());
        QVERIFY(QFile::setPermissions(settings, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                   | QFileDevice::ReadOther));
        save_settings_file(settings, settingsOf(1));
        QCOMPARE(permissionsOf(settings) & OTHERS, QFileDevice::Permissions());

        QFile usual(dir.filePath(u"usual.txt"_s));
        QVERIFY(usual.open(QIODevice::WriteOnly));
        usual.close();
        const QString text = dir.filePath(u"saved.txt"_s);
        writeFileAtomically(text, textOf(0));
        QCOMPARE(permissionsOf(text), permissionsOf(usual.fileName()));
        const QFileDevice::Permissions chosen = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
        QVERIFY(QFile::setPermissions(text, chosen));
        writeFileAtomically(text, textOf(1));
        QCOMPARE(permissionsOf(text), chosen);
        QCOMPARE(contentOf(text), QString::fromLatin1(textOf(1).toBase64()));
#else
        QSKIP("Windows gives files the permissions of their folder");
#endif
    }

private:
    static constexpr int ROUNDS = 25;
    QTemporaryDir work_;
};

int main(int argc, char **argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return runChild(
            QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    }
    QCoreApplication app(argc, argv);
    TestCrashSafeSaves test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_crash_safe_saves.moc"
