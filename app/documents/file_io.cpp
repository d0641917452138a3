#include "documents/file_io.h"

#include "engine/error.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#include <qt_windows.h>
#else
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace verindo {

QString pathSuffix(const QString &path)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot).toLower();
}

QString pathStem(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.left(name.size() - pathSuffix(name).size());
}

QString displayPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool fileNameUnreadable([[maybe_unused]] const QString &path)
{
#ifdef Q_OS_WIN
    return false;
#else
    return path.contains(QChar::ReplacementCharacter);
#endif
}

namespace {

// The error of the system call that just failed.
std::error_code lastError()
{
#ifdef Q_OS_WIN
    return std::error_code(int(GetLastError()), std::system_category());
#else
    return std::error_code(errno, std::generic_category());
#endif
}

// The cause of a failed file operation in the words a user acts on.
QString reasonOf(const std::error_code &error)
{
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
        return u"アクセスが拒否されました"_s;
    if (error == std::errc::read_only_file_system)
        return u"読み取り専用のドライブです"_s;
    if (error == std::errc::filename_too_long)
        return u"ファイル名が長すぎます"_s;
    if (error == std::errc::no_space_on_device || error == std::errc::file_too_large)
        return u"ディスクの空き容量が足りません"_s;
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
        return u"フォルダが見つかりません"_s;
    if (error == std::errc::too_many_files_open || error == std::errc::not_enough_memory)
        return u"システムの資源が不足しています"_s;
    return u"入出力エラー"_s;
}

#ifdef Q_OS_WIN
// The path in the form the Win32 calls take past MAX_PATH (260 characters), which the application manifest's
// longPathAware asks for but the system grants only under a policy: \\?\C:\... or \\?\UNC\server\share\....
// That form skips the system's own clean-up of the path, so it is made absolute and clean here.
std::wstring win32Path(const QString &path)
{
    QString native = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (native.startsWith(u"\\\\?\\"_s) || native.startsWith(u"\\\\.\\"_s))
        return native.toStdWString();
    if (native.startsWith(u"\\\\"_s))
        native = u"\\\\?\\UNC\\"_s + native.mid(2);
    else
        native.prepend(u"\\\\?\\"_s);
    return native.toStdWString();
}
#endif

std::filesystem::path nativePath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(win32Path(path));
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// When this process started: staging files written since may belong to a save under way.
const QDateTime processStart = QDateTime::currentDateTimeUtc();

Error cannotRead(const QString &path, const QString &reason)
{
    return Error(u"ファイルを開けません（%2）: %1"_s.arg(displayPath(path), reason));
}

Error missing(const QString &path)
{
    if (fileNameUnreadable(path))
        return Error(u"ファイル名を読み取れません（UTF-8 ではない文字を含む名前です。"
                     u"名前を変更してから開いてください）: %1"_s.arg(displayPath(path)));
    return Error(u"ファイルが見つかりません: %1"_s.arg(displayPath(path)));
}

// Opens path for reading when it is a regular file, as the opened handle tells; throws Error otherwise.
// Opening never waits for a pipe's writer.
void openRegularFile(QFile &file, const QString &path)
{
    const QString notRegular = u"通常のファイルではありません"_s;
#ifdef Q_OS_WIN
    if (!QFileInfo::exists(path))
        throw missing(path);
    if (QFileInfo(path).isDir())
        throw Error(u"ファイルではなくフォルダです: %1"_s.arg(displayPath(path)));
    file.setFileName(path);
    SetLastError(0);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw cannotRead(path, reasonOf(lastError()));
    const HANDLE handle = HANDLE(::_get_osfhandle(file.handle()));
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        throw cannotRead(path, notRegular);
#else
    const int fd = path.isEmpty()
            ? -1
            : ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (path.isEmpty() || errno == ENOENT || errno == ENOTDIR)
            throw missing(path);
        throw cannotRead(path, reasonOf(lastError()));
    }
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const bool folder = S_ISDIR(info.st_mode);
        ::close(fd);
        if (folder)
            throw Error(u"ファイルではなくフォルダです: %1"_s.arg(displayPath(path)));
        throw cannotRead(path, notRegular);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw cannotRead(path, reasonOf(lastError()));
    }
#endif
}

} // namespace

QByteArray readFileBytes(const QString &path, qint64 maxBytes, const QString &why)
{
    QFile file;
    openRegularFile(file, path);
    const auto tooLarge = [&] {
        const QString limit = u"上限 %1 MB"_s.arg(maxBytes >> 20);
        return Error(u"ファイルが大きすぎます（%2）: %1"_s.arg(displayPath(path),
                                                          why.isEmpty() ? limit : limit + u": "_s + why));
    };
    const auto readError = [&] {
        return Error(u"ファイルを読み込めません（%2）: %1"_s.arg(displayPath(path), reasonOf(lastError())));
    };
    const qint64 size = file.size();
    if (size > maxBytes)
        throw tooLarge();
    // The size the system gave is read in one buffer; a file that grows meanwhile is read on in pieces
    // up to the limit.
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 got = 0;
    errno = 0;
    while (got < size) {
        const qint64 n = file.read(bytes.data() + got, size - got);
        if (n < 0)
            throw readError();
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    char piece[64 * 1024];
    for (;;) {
        const qint64 n = file.read(piece, sizeof piece);
        if (n < 0)
            throw readError();
        if (n == 0)
            return bytes;
        if (bytes.size() + n > maxBytes)
            throw tooLarge();
        bytes.append(piece, n);
    }
}

void refuseSameFile(const QString &src, const QString &dst)
{
    // The file system decides by identity (device and file number), so links, hard links and letter case
    // all count without being spelled out here.
    std::error_code error;
    if (std::filesystem::equivalent(nativePath(src), nativePath(dst), error) && !error)
        throw Error(u"保存先が元のファイルと同じです。元のファイルを残すため、別の名前で保存してください: %1"_s.arg(
                displayPath(dst)));
}

QString fitFileName(const QString &text, qsizetype room)
{
    qsizetype units = 0;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                : char32_t(text.at(i).unicode());
        const qsizetype width = c > 0xFFFF ? 2 : 1;
        const qsizetype length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (units + width > room || bytes + length > room)
            return text.left(i);
        units += width;
        bytes += length;
        i += width;
    }
    return text;
}

namespace {

Error cannotWrite(const QString &path, const QString &reason)
{
    return Error(u"ファイルを書き込めません（%2）: %1"_s.arg(displayPath(path), reason));
}

// What a new file gets from the system when nobody asks: 0666 less the umask.
QFileDevice::Permissions usualPermissions()
{
    using P = QFileDevice;
#ifdef Q_OS_UNIX
    // The umask can only be read by setting it; read once, and meanwhile set to 0077, so that a file
    // another thread makes in that instant is only more private.
    static const mode_t mask = [] {
        const mode_t old = ::umask(0077);
        ::umask(old);
        return old;
    }();
    QFileDevice::Permissions permissions;
    const std::pair<mode_t, QFileDevice::Permissions> bits[] = {
        {S_IRUSR, P::ReadOwner | P::ReadUser}, {S_IWUSR, P::WriteOwner | P::WriteUser},
        {S_IRGRP, P::ReadGroup},               {S_IWGRP, P::WriteGroup},
        {S_IROTH, P::ReadOther},               {S_IWOTH, P::WriteOther},
    };
    for (const auto &[bit, permission] : bits) {
        if (!(mask & bit))
            permissions |= permission;
    }
    return permissions;
#else
    return P::ReadOwner | P::WriteOwner | P::ReadUser | P::WriteUser | P::ReadGroup | P::ReadOther;
#endif
}

// Hides or shows a staging file. On Unix its dot name hides it already.
void setHidden([[maybe_unused]] const QString &path, [[maybe_unused]] bool hidden)
{
#ifdef Q_OS_WIN
    const std::wstring native = win32Path(path);
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(native.c_str(),
                           hidden ? attributes | FILE_ATTRIBUTE_HIDDEN : attributes & ~DWORD(FILE_ATTRIBUTE_HIDDEN));
#endif
}

// Flushes the file and has the system put its bytes on the disk, so that a power cut after the rename
// cannot leave the name on an empty file.
bool syncFile(QFileDevice &file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    return ::_commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// Puts the folder's entries, the name a save just gave, on the disk. Windows journals the rename itself
// and offers no way to sync a folder.
void syncFolder([[maybe_unused]] const QString &folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

// True for errors of a file another program holds open: on Windows an antivirus or an indexer opens a file
// just written for a moment, and a sync client (OneDrive, Dropbox, Google Drive) may hold it for as long as
// it uploads; a rename meanwhile is refused. Elsewhere a busy file.
bool mayPass(const std::error_code &error)
{
#ifdef Q_OS_WIN
    if (error.category() == std::system_category()
        && (error.value() == ERROR_ACCESS_DENIED || error.value() == ERROR_SHARING_VIOLATION
            || error.value() == ERROR_LOCK_VIOLATION))
        return true;
#endif
    return error == std::errc::device_or_resource_busy;
}

std::atomic<int> forcedRenameFailures = 0;

// Gives the file at from the name to in one step; a file at to is replaced only when replace is set.
std::error_code moveOnce(const QString &from, const QString &to, bool replace)
{
    for (int left = forcedRenameFailures.load(); left > 0;) {
        if (forcedRenameFailures.compare_exchange_weak(left, left - 1))
            return std::make_error_code(std::errc::device_or_resource_busy);
    }
#ifdef Q_OS_WIN
    const std::wstring source = win32Path(from);
    const std::wstring target = win32Path(to);
    // Write-through: the rename is on the disk when the call returns, as the folder sync does elsewhere.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExW(source.c_str(), target.c_str(), flags))
        return {};
    return lastError();
#else
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (replace)
        return ::rename(source.constData(), target.constData()) == 0 ? std::error_code() : lastError();
#ifdef Q_OS_LINUX
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return lastError();
#endif
    // A file system without a no-replace rename: link() never replaces either.
    if (::link(source.constData(), target.constData()) != 0)
        return lastError();
    ::unlink(source.constData());
    return {};
#endif
}

// moveOnce(), tried again for about a second while the error may pass.
std::error_code moveFile(const QString &from, const QString &to, bool replace)
{
    for (int attempt = 1;; ++attempt) {
        const std::error_code error = moveOnce(from, to, replace);
        if (!error || !mayPass(error) || attempt == 10)
            return error;
        QThread::msleep(100);
    }
}

// A file with the bytes, readable by the owner alone, hidden beside target under a short name of its own
// (so that concurrent saves never meet, one the program never lists, and one that does not make a path
// that just fits Windows' limit too long). Synced and closed; the caller moves it into place or removes
// it. Throws Error naming path. Files ending in .~tmp are staging, which a later save may take for a crash's
// leftover; another suffix keeps a file out of that clean-up.
QString writeStaging(const QString &target, const QByteArray &bytes, const QString &path,
                     const QString &suffix = u".~tmp"_s)
{
    const QFileInfo info(target);
    // The file would take a name with U+FFFD in it, not the one the user saw, or miss its folder.
    if (fileNameUnreadable(target))
        throw cannotWrite(path, u"UTF-8 ではない文字を含む名前です。別の名前で保存してください"_s);
    removeStaleStaging(info.absolutePath());
    QTemporaryFile file(info.dir().filePath(u".XXXXXX"_s + suffix));
    errno = 0;
    if (!file.open())
        throw cannotWrite(path, reasonOf(lastError()));
    setHidden(file.fileName(), true);
    if (file.write(bytes) != bytes.size() || !syncFile(file)) {
        const std::error_code error = lastError();
        file.close();
        throw cannotWrite(path, reasonOf(error));
    }
    file.setAutoRemove(false);
    file.close();
    // Shown again before it takes target's name, which must not be hidden.
    setHidden(file.fileName(), false);
    return file.fileName();
}

// True when the link stands in a folder that everyone may write to and that keeps each entry to its
// owner (sticky, as /tmp), and someone other than this user or the folder's owner placed it there:
// following it would let that someone choose which file a save replaces. The system's own rule for
// opening files through links (protected_symlinks), applied to the rename a save ends with.
bool placedByAnother([[maybe_unused]] const QFileInfo &link)
{
#ifdef Q_OS_UNIX
    struct stat linkStat;
    struct stat folderStat;
    if (::lstat(QFile::encodeName(link.filePath()).constData(), &linkStat) != 0
        || ::stat(QFile::encodeName(link.absolutePath()).constData(), &folderStat) != 0)
        return false;
    const bool shared = (folderStat.st_mode & S_ISVTX) && (folderStat.st_mode & S_IWOTH);
    return shared && linkStat.st_uid != ::geteuid() && linkStat.st_uid != folderStat.st_uid;
#else
    return false;
#endif
}

// The file a save to path writes, resolved once: path, or the file its links lead to. Throws Error naming
// path for a link another user placed in a shared folder, and for a chain of links that never ends.
QString destinationOf(const QString &path)
{
    QString current = path;
    for (int hops = 0;; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymbolicLink())
            return current;
        if (placedByAnother(info))
            throw cannotWrite(path, u"他のユーザーが共有フォルダに置いたリンクです"_s);
        if (hops == 40)
            throw cannotWrite(path, u"リンクが循環しています"_s);
        current = info.symLinkTarget();
    }
}

// Writes bytes into the file at target itself, for when another program holds it so that no rename can
// replace it (a sync client uploading it). Its old content is first kept whole in a hidden file beside it
// and put back when the write fails; the kept copy goes once the new content is on the disk. Throws Error
// naming path, and the kept copy when even putting the old content back failed.
void replaceInPlace(const QString &target, const QByteArray &bytes, const QString &path)
{
    QFile file(target);
    errno = 0;
    if (!file.open(QIODevice::ReadWrite))
        throw cannotWrite(path, reasonOf(lastError()));
    const QByteArray old = file.readAll();
    if (file.error() != QFileDevice::NoError || old.size() != file.size())
        throw cannotWrite(path, reasonOf(lastError()));
    // The only copy of the old content while the file is written: kept out of the clean-up of staging files.
    const QString kept = writeStaging(target, old, path, u".~keep"_s);
    const auto overwrite = [&](const QByteArray &content) {
        return file.seek(0) && file.resize(0) && file.write(content) == content.size() && syncFile(file);
    };
    if (overwrite(bytes)) {
        file.close();
        QFile::remove(kept);
        return;
    }
    const std::error_code error = lastError();
    if (overwrite(old)) {
        file.close();
        QFile::remove(kept);
        throw cannotWrite(path, reasonOf(error));
    }
    file.close();
    // Shown under a name of its own, where the user is told to find it.
    QString backup = target + u".backup"_s;
    if (QFile::rename(kept, backup))
        setHidden(backup, false);
    else
        backup = kept;
    throw Error(u"ファイルを書き込めません（%2）。元の内容は %3 に残してあります: %1"_s.arg(
            displayPath(path), reasonOf(error), displayPath(backup)));
}

} // namespace

void failRenamesForTesting(int count)
{
    forcedRenameFailures = count;
}

void removeStaleStaging(const QString &folder)
{
    static const QRegularExpression pattern(u"^\\.(.*\\.)?[A-Za-z0-9]{6}\\.~tmp$"_s);
    // Ten minutes cover the slowest save: one of a large file to a slow drive writes, syncs and renames.
    const QDateTime before = std::min(processStart, QDateTime::currentDateTimeUtc().addSecs(-600));
    QDirIterator entries(folder, {u"*.~tmp"_s}, QDir::Files | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        const QFileInfo info = entries.nextFileInfo();
        if (!pattern.match(info.fileName()).hasMatch() || info.isSymLink() || !info.isFile()
            || info.lastModified().toUTC() >= before)
            continue;
#ifdef Q_OS_UNIX
        if (info.ownerId() != ::geteuid())
            continue;
#endif
        QFile::remove(info.filePath());
    }
}

// QSaveFile alone would replace an existing file through a visible temporary name ("name.XXXXXX") that a
// crash at the wrong moment leaves behind, readable by everyone its umask lets in; staging under a hidden
// name readable by the owner alone and renaming that over the file leaves nothing in sight or exposed.
void writeFileAtomically(const QString &path, const QByteArray &bytes, FileAccess access)
{
    if (QFileInfo(path).isDir())
        throw Error(u"保存先がフォルダのため書き込めません: %1"_s.arg(displayPath(path)));
    const QString target = destinationOf(path);
    if (QFileInfo(target).isDir())
        throw Error(u"保存先がフォルダのため書き込めません: %1"_s.arg(displayPath(path)));
    std::optional<QFileDevice::Permissions> permissions;
    if (access == FileAccess::Usual)
        permissions = QFileInfo::exists(target) ? QFileInfo(target).permissions() : usualPermissions();
    const QString staging = writeStaging(target, bytes, path);
    if (const std::error_code error = moveFile(staging, target, true)) {
        QFile::remove(staging);
        if (!mayPass(error) || !QFileInfo::exists(target))
            throw cannotWrite(path, reasonOf(error));
        replaceInPlace(target, bytes, path);
    }
    // Opened up only now that it stands in place: a copy a crash left behind stayed the owner's.
    if (permissions)
        QFile::setPermissions(target, *permissions);
    syncFolder(QFileInfo(target).absolutePath());
}

bool writeNewFileAtomically(const QString &path, const QByteArray &bytes)
{
    const auto taken = [&] { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); };
    if (taken())
        return false;
    const QString staging = writeStaging(path, bytes, path);
    if (const std::error_code error = moveFile(staging, path, false)) {
        QFile::remove(staging);
        if (error == std::errc::file_exists || taken())
            return false;
        throw cannotWrite(path, reasonOf(error));
    }
    syncFolder(QFileInfo(path).absolutePath());
    return true;
}

} // namespace verindo
