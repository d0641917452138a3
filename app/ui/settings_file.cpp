#include "ui/settings_file.h"

#include "documents/file_io.h"
#include "engine/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace verindo {

std::string json_text(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

namespace {

// Far deeper than the settings nest (an object of profiles of lists of words).
constexpr int MAX_DEPTH = 64;

// The parsed top-level object of the file, or a discarded value for every kind of damage.
Settings parseSettingsFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Settings(Settings::value_t::discarded);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Settings(Settings::value_t::discarded);
    // The JSON reader would skip a byte-order mark; a file that carries one is refused instead.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return Settings(Settings::value_t::discarded);
    QStringDecoder strictUtf8(QStringDecoder::Utf8);
    (void)strictUtf8.decode(bytes);
    if (strictUtf8.hasError())
        return Settings(Settings::value_t::discarded);
    // Copying and writing the settings recurse once per level: a file nested absurdly deep would
    // overflow the stack, so it is refused like a damaged one. The parser itself does not recurse.
    bool tooDeep = false;
    const auto limitDepth = [&tooDeep](int depth, Settings::parse_event_t, Settings &) {
        tooDeep = tooDeep || depth > MAX_DEPTH;
        return !tooDeep;
    };
    Settings parsed = Settings::parse(bytes.constBegin(), bytes.constEnd(), limitDepth, /*allow_exceptions=*/false);
    return tooDeep ? Settings(Settings::value_t::discarded) : parsed;
}

} // namespace

Settings default_settings(const QString &defaultKeyDir)
{
    Settings settings = Settings::object();
    settings["key_dir"] = json_text(defaultKeyDir);
    settings["profiles"] = Settings::object();
    return settings;
}

Settings load_settings_file(const QString &path, const QString &defaultKeyDir)
{
    Settings settings = default_settings(defaultKeyDir);
    if (!QFileInfo::exists(path))
        return settings;
    const Settings file = parseSettingsFile(path);
    if (!file.is_object())
        return settings;
    for (const auto &[key, value] : file.items()) {
        // A member of the wrong type would stop the window later on; the default stands instead.
        if (key == "key_dir" && !value.is_string())
            continue;
        if (key == "profiles" && !value.is_object())
            continue;
        settings[key] = value;
    }
    return settings;
}

QByteArray settings_file_bytes(const Settings &settings)
{
    const std::string text = settings.dump(2, ' ', /*ensure_ascii=*/false, Settings::error_handler_t::replace);
    QByteArray bytes(text.data(), qsizetype(text.size()));
    // Line feeds inside strings are escaped, so every raw line feed is a line end.
    bytes.replace("\n", "\r\n");
    return bytes;
}

void save_settings_file(const QString &path, const Settings &settings)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw Error(u"設定ファイルのフォルダを作成できませんでした: "_s + QDir::toNativeSeparators(folder));

    try {
        // The profiles' free words name clients: the file is its owner's alone.
        writeFileAtomically(path, settings_file_bytes(settings), FileAccess::OwnerOnly);
    } catch (const Error &error) {
        throw Error(u"設定ファイルを保存できませんでした: "_s + error.message());
    }
}

QString key_dir_from_text(const QString &text)
{
    if (text.isEmpty())
        return QDir::currentPath();
    return QDir::cleanPath(QDir::current().absoluteFilePath(text));
}

} // namespace verindo
