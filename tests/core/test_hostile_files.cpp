// Files made to be hostile in what they are rather than in what they hold: pipes, devices, huge sparse
// files, names that are not UTF-8, and what interrupted saves leave beside their destinations.
#include "documents/file_io.h"
#include "documents/key_manager.h"
#include "documents/readers.h"
#include "engine/error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <functional>
#include <future>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
using namespace verindo;

namespace {

enum class Kind { Pipe, DeviceLink, OverSize, UnreadableName };

using Reader = std::function<void(const QString &)>;

struct NamedReader
{
    const char *name;
    QString suffix;
    qint64 limit;
    Reader read;
};

const QList<NamedReader> &readersUnderTest()
{
    static const QList<NamedReader> list{
        {"text", u".txt"_s, maxDocumentBytes, [](const QString &path) { read_file(path); }},
        {"Word", u".docx"_s, maxDocumentBytes, [](const QString &path) { read_file(path); }},
        {"workbook", u".xlsx"_s, maxDocumentBytes, [](const QString &path) { read_file(path); }},
        {"PDF", u".pdf"_s, maxDocumentBytes, [](const QString &path) { read_file(path); }},
        {"key file", u"_key.csv"_s, qint64(256) << 20,
         [](const QString &path) { KeyManager(QFileInfo(path).absolutePath()).load_key(path); }},
    };
    return list;
}

// Makes the hostile file of kind in dir for a reader of files ending in suffix and returns the path as
// the program is given it; empty (with reason set) where this system cannot make it.
QString makeHostile(Kind kind, const QDir &dir, const QString &suffix, qint64 limit, QString &reason)
{
#ifdef Q_OS_UNIX
    const QString path = dir.filePath(u"hostile"_s + suffix);
    const QByteArray native = QFile::encodeName(path);
    switch (kind) {
    case Kind::Pipe:
        if (::mkfifo(native.constData(), 0600) == 0)
            return path;
        reason = u"no named pipes here"_s;
        return {};
    case Kind::DeviceLink:
        if (::symlink("/dev/zero", native.constData()) == 0)
            return path;
        reason = u"no links here"_s;
        return {};
    case Kind::OverSize: {
        // Sparse: one byte past the limit costs no disk.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.resize(limit + 1))
            return path;
        reason = u"cannot make a large sparse file here"_s;
        return {};
    }
    case Kind::UnreadableName: {
        // "caf" + Latin-1 é: what another program may write on a system that is not UTF-8.
        const QByteArray raw = QFile::encodeName(dir.path()) + "/caf\xE9" + suffix.toUtf8();
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            reason = u"the file system refuses names that are not UTF-8"_s;
            return {};
        }
        ::close(fd);
        // The name as the program gets it from a dropped or chosen file's address; Qt's own folder
        // listings leave such names out.
        return QFile::decodeName(raw);
    }
    }
    return {};
#else
    Q_UNUSED(kind);
    Q_UNUSED(dir);
    Q_UNUSED(suffix);
    Q_UNUSED(limit);
    reason = u"pipes, /dev/zero and byte names are Unix matters"_s;
    return {};
#endif
}

// Removes what QTemporaryDir cannot: a file whose name is not UTF-8.
void removeRawNames([[maybe_unused]] const QString &folder)
{
#ifdef Q_OS_UNIX
    for (const char *suffix : {".txt", ".docx", ".xlsx", ".pdf", "_key.csv", "_masked.txt"})
        ::unlink((QFile::encodeName(folder) + "/caf\xE9" + suffix).constData());
#endif
}

// The message of the Error read throws on path, failing the test when it returns or takes long: a read
// that blocks on a pipe is released by opening the pipe for writing once.
QString errorOfRead(const Reader &read, const QString &path)
{
    auto result = std::async(std::launch::async, [&]() -> QString {
        try {
            read(path);
        } catch (const Error &error) {
            return error.message();
        }
        return u"(no error)"_s;
    });
    if (result.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) {
#ifdef Q_OS_UNIX
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
#endif
        result.wait();
        return u"(hung)"_s;
    }
    return result.get();
}

QDateTime anHourAgo() { return QDateTime::currentDateTime().addSecs(-3600); }

} // namespace

class TestHostileFiles : public QObject
{
    Q_OBJECT

private slots:
    void readersAnswerAtOnce_data()
    {
        QTest::addColumn<int>("reader");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("expected");
        for (int r = 0; r < readersUnderTest().size(); ++r) {
            const char *name = readersUnderTest().at(r).name;
            QTest::addRow("%s, named pipe", name) << r << Kind::Pipe << u"通常のファイルではありません"_s;
            QTest::addRow("%s, link to /dev/zero", name) << r << Kind::DeviceLink << u"通常のファイルではありません"_s;
            QTest::addRow("%s, over the limit", name) << r << Kind::OverSize << u"ファイルが大きすぎます"_s;
            QTest::addRow("%s, name not UTF-8", name) << r << Kind::UnreadableName << u"ファイル名を読み取れません"_s;
        }
    }
    void readersAnswerAtOnce()
    {
        QFETCH(int, reader);
        QFETCH(Kind, kind);
        QFETCH(QString, expected);
        const NamedReader &under = readersUnderTest().at(reader);
        QTemporaryDir dir;
        const auto clean = qScopeGuard([&] { removeRawNames(dir.path()); });
        QString reason;
        const QString path = makeHostile(kind, QDir(dir.path()), under.suffix, under.limit, reason);
        if (path.isEmpty())
            QSKIP(qPrintable(reason));
        const QString message = errorOfRead(under.read, path);
        QVERIFY2(message.contains(expected), qPrintable(message));
        QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
    }

    void keyFileLimitSaysWhy()
    {
        QTemporaryDir dir;
        QString reason;
        const QString path = makeHostile(Kind::OverSize, QDir(dir.path()), u"_key.csv"_s, qint64(256) << 20, reason);
        if (path.isEmpty())
            QSKIP(qPrintable(reason));
        const QString message = errorOfRead(readersUnderTest().last().read, path);
        QVERIFY2(message.contains(u"256 MB"_s) && message.contains(u"メモリ"_s), qPrintable(message));
    }

    void savingUnderAnUnreadableNameIsRefused()
    {
        QTemporaryDir dir;
        const auto clean = qScopeGuard([&] { removeRawNames(dir.path()); });
        QString reason;
        const QString source = makeHostile(Kind::UnreadableName, QDir(dir.path()), u".txt"_s, 0, reason);
        if (source.isEmpty())
            QSKIP(qPrintable(reason));
        // A copy named after the source, as the save dialog proposes it.
        const QString copy = source.chopped(4) + u"_masked.txt"_s;
        try {
            writeFileAtomically(copy, "text");
            QFAIL("saved");
        } catch (const Error &error) {
            QVERIFY2(error.message().contains(u"UTF-8 ではない文字を含む名前です"_s), qPrintable(error.message()));
        }
        // Nothing new under any name: Qt's listing leaves the source out, so the folder looks empty.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    }

    // Files that the staging cleanup before a save into the folder must leave or take.
    void staleStagingFilesGoFreshOnesStay_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("old");
        QTest::addColumn<bool>("removed");
        QTest::newRow("left by a cut-off save") << u".report.txt.Ab3xYz.~tmp"_s << true << true;
        QTest::newRow("of another document") << u".other.docx.QwErTy.~tmp"_s << true << true;
        QTest::newRow("short form") << u".Ab3xYz.~tmp"_s << true << true;
        QTest::newRow("of a save under way") << u".report.txt.Ab3xYz.~tmp"_s << false << false;
        QTest::newRow("not hidden") << u"report.txt.Ab3xYz.~tmp"_s << true << false;
        QTest::newRow("without the random part") << u".report.txt.~tmp"_s << true << false;
        QTest::newRow("another suffix") << u".report.txt.Ab3xYz.tmp"_s << true << false;
    }
    void staleStagingFilesGoFreshOnesStay()
    {
        QFETCH(QString, name);
        QFETCH(bool, old);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("original values");
        file.flush();
        if (old)
            QVERIFY(file.setFileTime(anHourAgo(), QFileDevice::FileModificationTime));
        file.close();

        writeFileAtomically(QDir(dir.path()).filePath(u"report.txt"_s), "saved");
        QCOMPARE(!QFile::exists(path), removed);
    }

    void stagingCleanupLeavesLinksAndFolders()
    {
#ifdef Q_OS_UNIX
        QTemporaryDir dir;
        const QDir folder(dir.path());
        QFile target(folder.filePath(u"target.bin"_s));
        QVERIFY(target.open(QIODevice::WriteOnly));
        QVERIFY(target.setFileTime(anHourAgo(), QFileDevice::FileModificationTime));
        target.close();
        const QString link = folder.filePath(u".link.txt.Ab3xYz.~tmp"_s);
        QVERIFY(QFile::link(target.fileName(), link));
        const QString sub = folder.filePath(u".sub.txt.Ab3xYz.~tmp"_s);
        QVERIFY(folder.mkdir(u".sub.txt.Ab3xYz.~tmp"_s));
        const timeval hourAgo{::time(nullptr) - 3600, 0};
        const timeval times[2] = {hourAgo, hourAgo};
        QVERIFY(::utimes(QFile::encodeName(sub).constData(), times) == 0);

        removeStaleStaging(dir.path());
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(QFile::exists(target.fileName()));
        QVERIFY(QFileInfo(sub).isDir());
#else
        QSKIP("links need privileges on Windows");
#endif
    }
};

QTEST_GUILESS_MAIN(TestHostileFiles)
#include "test_hostile_files.moc"
