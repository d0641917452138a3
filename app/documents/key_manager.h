#pragma once

#include "engine/mapping.h"

#include <QString>
#include <QStringList>

namespace verindo {

// The default key folder: application_folder() + "/keys". Fixed for the whole run; never created here.
QString DEFAULT_KEY_DIR();

// Writes, lists and reads the key files (CSV, UTF-8 with byte-order mark) of one key folder.
class KeyManager
{
public:
    // Uses key_dir as the key folder; creates and checks nothing.
    explicit KeyManager(const QString &key_dir = DEFAULT_KEY_DIR());

    // The key folder; a relative path counts from the current directory at each call.
    QString key_dir() const { return key_dir_; }
    // Replaces the key folder; creates and checks nothing.
    void set_key_dir(const QString &dir) { key_dir_ = dir; }

    // Writes a new key file "<safe source_name>_<yyyyMMdd_HHmmss>_key.csv" for mapping (an empty mapping
    // gives a header-only file) and returns its path. Never replaces an existing file: a taken name gets
    // "_2", "_3", ... before "_key.csv". Creates the key folder with its parents. Throws Error when the
    // folder cannot be created or the file cannot be written; then no key file is left behind.
    QString save_key(const Mapping &mapping, const QString &source_name = QString());

    // Reads the key file at path into a new mapping, original value -> token, in file order; rows without
    // a token or value are skipped (a header-only or empty file gives an empty mapping). Throws Error when
    // the file cannot be read, is not UTF-8 or ends inside a quoted field; never returns part of a mapping.
    Mapping load_key(const QString &path) const;

    // Paths of the files in the key folder whose names end with "_key.csv" (ignoring case on Windows
    // only), newest modification first. Empty when the folder is missing or cannot be read; throws Error
    // when a listed file vanishes before its modification time is read.
    QStringList list_keys() const;

private:
    // Creates the key folder with its missing parents; throws Error when that fails.
    void ensure_dir() const;

    QString key_dir_;
};

} // namespace verindo
