#include "ui/settings_file.h"

#include "documents/file_io.h"
#include "engine/error.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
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
// Far more than any number of profiles a person keeps.
constexpr qint64 MAX_SETTINGS_BYTES = qint64(64) << 20;

// The parsed top-level object of the file, or a discarded value for every kind of damage.
Settings parseSettingsFile(const QString &path)
{
    QByteArray bytes;
    try {
        // A pipe, a device or a huge file in its place is refused like a damaged file, never waited on.
        bytes = readFileBytes(path, MAX_SETTINGS_BYTES);
    } catch (const Error &) {
        return Settings(Settings::value_t::discarded);
    }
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

namespace {

// The defaults with what a readable settings file holds over them; the defaults alone for any other file.
Settings settingsFrom(const Settings &file, const QString &defaultKeyDir)
{
    Settings settings = default_settings(defaultKeyDir);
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

} // namespace

Settings load_settings_file(const QString &path, const QString &defaultKeyDir)
{
    if (!QFileInfo::exists(path))
        return default_settings(defaultKeyDir);
    return settingsFrom(parseSettingsFile(path), defaultKeyDir);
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

namespace {

// Applies to into what "after" changed against "before": top-level members set or removed, and in
// "profiles" each profile added, replaced or removed. Everything else in into stays.
void apply_changes(Settings &into, const Settings &before, const Settings &after)
{
    const auto changed = [](const Settings &a, const Settings &b, const std::string &key) {
        const auto x = a.find(key);
        const auto y = b.find(key);
        return (x == a.end()) != (y == b.end()) || (x != a.end() && *x != *y);
    };
    const auto apply = [&changed](Settings &target, const Settings &a, const Settings &b, const std::string &key) {
        if (!changed(a, b, key))
            return;
        if (b.contains(key))
            target[key] = b.at(key);
        else
            target.erase(key);
    };
    const Settings none = Settings::object();
    const auto profiles = [&none](const Settings &settings) -> const Settings & {
        const auto found = settings.find("profiles");
        return found != settings.end() && found->is_object() ? *found : none;
    };
    for (const Settings *side : {&before, &after}) {
        for (const auto &[key, value] : side->items()) {
            if (key != "profiles")
                apply(into, before, after, key);
        }
    }
    if (!into.contains("profiles") || !into["profiles"].is_object())
        into["profiles"] = Settings::object();
    for (const Settings *side : {&before, &after}) {
        for (const auto &[name, value] : profiles(*side).items())
            apply(into["profiles"], profiles(before), profiles(after), name);
    }
}

} // namespace

Settings save_settings_changes(const QString &path, const Settings &before, const Settings &after,
                               const QString &defaultKeyDir)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw Error(u"設定ファイルのフォルダを作成できませんでした: "_s + QDir::toNativeSeparators(folder));
    // Another window saving meanwhile would otherwise write over what was read here.
    // A folder where no lock can be made cannot take the file either: the save then names the cause.
    QLockFile lock(path + u".lock"_s);
    if (!lock.tryLock(10000) && lock.error() == QLockFile::LockFailedError)
        throw Error(u"設定ファイルを保存できませんでした（他のウィンドウが保存中です。もう一度お試しください）: "_s
                    + QDir::toNativeSeparators(path));
    // Merged into what the file holds now; a file that cannot be read or parsed at this moment (held by another
    // program, damaged) would merge as the defaults and lose every profile, so then all this window holds is written.
    const bool exists = QFileInfo::exists(path);
    const Settings current = exists ? parseSettingsFile(path) : Settings(Settings::value_t::discarded);
    Settings merged = after;
    if (!exists || current.is_object()) {
        merged = settingsFrom(current, defaultKeyDir);
        apply_changes(merged, before, after);
    }
    save_settings_file(path, merged);
    return merged;
}

QString key_dir_from_text(const QString &text)
{
    if (text.isEmpty())
        return QDir::currentPath();
    return QDir::cleanPath(QDir::current().absoluteFilePath(text));
}

} // namespace verindo
