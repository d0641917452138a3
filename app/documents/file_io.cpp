#include "documents/file_io.h"

#include "engine/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
        return u"アクセスが拒否されました"_qs;
    case QFileDevice::ResourceError:
        return u"ディスクの空き容量などの資源が不足しています"_qs;
    default:
        return u"入出力エラー"_qs;
    }
}

} // namespace

QByteArray readFileBytes(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        throw Error(u"ファイルが見つかりません: %1"_qs.arg(displayPath(path)));
    if (info.isDir())
        throw Error(u"ファイルではなくフォルダです: %1"_qs.arg(displayPath(path)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(u"ファイルを開けません（%2）: %1"_qs.arg(displayPath(path), reasonOf(file.error())));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(u"ファイルを読み込めません（%2）: %1"_qs.arg(displayPath(path), reasonOf(file.error())));
    return bytes;
}

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    if (QFileInfo(path).isDir())
        throw Error(u"保存先がフォルダのため書き込めません: %1"_qs.arg(displayPath(path)));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(u"ファイルを書き込めません（%2）: %1"_qs.arg(displayPath(path), reasonOf(file.error())));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw Error(u"ファイルを書き込めません（%2）: %1"_qs.arg(displayPath(path), reasonOf(file.error())));
}

} // namespace verindo
