#include "documents/app_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <vector>
#endif

namespace verindo {

namespace {

// The executable's path from the operating system, for code that runs before (or without) an
// application object; empty when the platform cannot tell.
QString executable_path()
{
#if defined(Q_OS_WIN)
    // GetModuleFileNameW truncates silently; grow the buffer until the whole path fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0)
            return QString();
        if (n < buffer.size())
            return QDir::fromNativeSeparators(QString::fromWCharArray(buffer.data(), int(n)));
        if (buffer.size() >= 32768)
            return QString();
        buffer.resize(buffer.size() * 2);
    }
#elif defined(Q_OS_LINUX)
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
#else
    return QString();
#endif
}

QString find_application_folder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    const QString exe = executable_path();
    if (!exe.isEmpty())
        return QFileInfo(exe).absolutePath();
    return QDir::currentPath();
}

} // namespace

QString application_folder()
{
    static const QString folder = find_application_folder();
    return folder;
}

} // namespace verindo
