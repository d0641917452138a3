#include "documents/file_io.h"

#include "engine/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace verindo {

QString displayPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

namespace {

QString reasonOf(QFileDevice::FileError error)
{
    switch (error) {
    case QFileDevice::PermissionsError:
        return u"アクセスが拒否されました"_s;
    case QFileDevice::ResourceError:
        return u"ディスクの空き容量などの資源が不足しています"_s;
    default:
        return u"入出力エラー"_s;
    }
}

} // namespace

QByteArray readFileBytes(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        throw Error(u"ファイルが見つかりません: %1"_s.arg(displayPath(path)));
    if (info.isDir())
        throw Error(u"ファイルではなくフォルダです: %1"_s.arg(displayPath(path)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(u"ファイルを開けません（%2）: %1"_s.arg(displayPath(path), reasonOf(file.error())));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(u"ファイルを読み込めません（%2）: %1"_s.arg(displayPath(path), reasonOf(file.error())));
    return bytes;
}

namespace {

Error cannotWrite(const QString &path, const QString &reason)
{
    return Error(u"ファイルを書き込めません（%2）: %1"_s.arg(displayPath(path), reason));
}

std::filesystem::path nativePath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Writes bytes through QSaveFile to a new hidden file beside path (same folder, so the final rename
// is one step; a name of its own, so that concurrent saves never meet; a name the program never
// lists) and returns that file's path. Throws Error naming path.
QString writeStaging(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    const QString staging = info.dir().filePath(
        u"."_s + info.fileName() + u'.' + QString::number(QRandomGenerator::global()->generate(), 36) + u".~tmp"_s);
    QSaveFile file(staging);
    if (!file.open(QIODevice::WriteOnly))
        throw cannotWrite(path, reasonOf(file.error()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw cannotWrite(path, reasonOf(file.error()));
    return staging;
}

} // namespace

// QSaveFile alone replaces an existing file through a visible temporary name ("name.XXXXXX") that a
// crash at the wrong moment leaves behind; staging under a hidden name and renaming that over the
// file leaves nothing in sight. (On Linux the bytes are written to an unnamed file, so a crash
// before the last two steps leaves nothing at all.)
void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    if (info.isDir())
        throw Error(u"保存先がフォルダのため書き込めません: %1"_s.arg(displayPath(path)));
    // A link is followed, so that the file it points to gets the new content.
    const QString target = info.isSymLink() ? info.symLinkTarget() : path;
    const QString staging = writeStaging(target, bytes);
    if (QFileInfo::exists(target))
        QFile::setPermissions(staging, QFileInfo(target).permissions());
    std::error_code error;
    std::filesystem::rename(nativePath(staging), nativePath(target), error);
    if (error) {
        QFile::remove(staging);
        throw cannotWrite(path, error == std::errc::permission_denied ? reasonOf(QFileDevice::PermissionsError)
                                                                      : reasonOf(QFileDevice::WriteError));
    }
}

bool writeNewFileAtomically(const QString &path, const QByteArray &bytes)
{
    const auto taken = [&] { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); };
    if (taken())
        return false;
    const QFileInfo info(path);
    // QTemporaryFile::rename never replaces a file, nor falls back to copying over one the way
    // QFile::rename does, so a file that appears meanwhile stays as it is.
    QTemporaryFile file(info.dir().filePath(u"."_s + info.fileName() + u".XXXXXX.~tmp"_s));
    if (!file.open())
        throw cannotWrite(path, reasonOf(file.error()));
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw cannotWrite(path, reasonOf(file.error()));
    const QString staging = file.fileName();
    file.setAutoRemove(false);
    if (file.rename(path))
        return true;
    QFile::remove(staging);
    if (taken())
        return false;
    throw cannotWrite(path, reasonOf(QFileDevice::RenameError));
}

} // namespace verindo
