#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <string>

namespace verindo {

// The settings map: "key_dir" (text), "profiles" (object) and any member the file brings,
// in the order they are written.
using Settings = nlohmann::ordered_json;

// text as the UTF-8 string that a settings value or member name holds.
std::string json_text(const QString &text);

// The settings before any file is read: "key_dir" = defaultKeyDir, "profiles" = {}.
Settings default_settings(const QString &defaultKeyDir);

// The defaults with the members of the file at path merged over them, one level deep: a file
// member replaces the value under its key or is added at the end. A missing, unreadable or
// empty file, one that is not UTF-8, begins with a byte-order mark, is not valid JSON, nests
// deeper than 64 levels or is not an object leaves the defaults; a "key_dir" that is not a
// string or a "profiles" that is not an object keeps that default. Never throws and never reports.
Settings load_settings_file(const QString &path, const QString &defaultKeyDir);

// The bytes the settings file holds for settings: UTF-8 without byte-order mark, indent 2,
// non-ASCII characters as themselves, CR LF line ends, no line end after the last brace.
QByteArray settings_file_bytes(const Settings &settings);

// Writes settings to path atomically, creating the folder when it is missing. On failure the
// old file stays as it was and an Error names the file and the reason.
void save_settings_file(const QString &path, const Settings &settings);

// Saves what a window changed, keeping what another window saved meanwhile: under a lock file beside
// path, reads the file as it is now (as load_settings_file() does), applies what after changed against
// before (top-level members set or removed; profiles added, replaced or removed) and writes the result
// atomically. Returns the settings as written. Throws Error naming the file as save_settings_file()
// does, and when another window holds the lock for more than ten seconds.
Settings save_settings_changes(const QString &path, const Settings &before, const Settings &after,
                               const QString &defaultKeyDir);

// The key folder that the "key_dir" text names, as an absolute path: a relative text is taken
// from the current directory, an empty text is the current directory itself.
QString key_dir_from_text(const QString &text);

} // namespace verindo
