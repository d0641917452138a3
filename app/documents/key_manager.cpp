#include "documents/key_manager.h"

#include "documents/app_folder.h"
#include "documents/file_io.h"
#include "documents/text_codec.h"
#include "engine/error.h"
#include "engine/text_rules.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace verindo {

namespace {

const QString TOKEN_HEADER = QStringLiteral("仮名");
const QString VALUE_HEADER = QStringLiteral("元の値");
const QString TIME_HEADER = QStringLiteral("変換日時");
const QString KEY_SUFFIX = QStringLiteral("_key.csv");

// The source name reduced to letters, numbers and "._- ", so it can never form a path or a
// name Windows refuses, and short enough for a file name; "file" when nothing is left.
QString safe_name(const QString &source_name)
{
    QString kept;
    for (const char32_t c : source_name.toUcs4()) {
        if (QChar::isLetterOrNumber(c) || c == U'.' || c == U'_' || c == U'-' || c == U' ')
            kept += QChar::fromUcs4(c);
    }
    qsizetype begin = 0;
    qsizetype end = kept.size();
    while (begin < end && kept.at(begin) == u' ')
        ++begin;
    while (end > begin && kept.at(end - 1) == u' ')
        --end;
    kept = kept.mid(begin, end - begin);
    if (kept.isEmpty())
        return QStringLiteral("file");
    // The rest of a key file's name: "_", the time stamp, a counter for a taken name ("_2" up to "_999")
    // and "_key.csv", all ASCII; a longer source name is cut so that the whole name still fits.
    constexpr qsizetype rest = 1 + 15 + 4 + 8;
    return fitFileName(kept, 255 - rest);
}

QString csv_field(const QString &field)
{
    if (!field.contains(u',') && !field.contains(u'"') && !field.contains(u'\r') && !field.contains(u'\n'))
        return field;
    QString quoted = field;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

void append_row(QString &out, const QStringList &fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += u',';
        out += csv_field(fields.at(i));
    }
    out += QStringLiteral("\r\n");
}

QByteArray key_file_bytes(const Mapping &mapping, const QString &save_time, const QString &path)
{
    QString text;
    append_row(text, { TOKEN_HEADER, VALUE_HEADER, TIME_HEADER });
    for (const auto &[value, token] : mapping)
        append_row(text, { token, value, save_time });
    // Stateless, so that a lone surrogate at the very end is reported too.
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + encoder.encode(text);
    // A lone surrogate would be written as a different character and the value could never be restored.
    if (encoder.hasError())
        throw Error(QStringLiteral("キーファイルを書き込めません: %1（UTF-8 にできない文字を含む値があります）")
                        .arg(displayPath(path)));
    return bytes;
}

// Reads the field that starts at i, leaving i on the comma or line end after it. A quoted field
// keeps commas and line ends and stands for "" with "; text after its closing quote is appended.
// Returns false when the quote is never closed.
bool read_field(const QString &text, qsizetype &i, QString &field)
{
    const auto at_field_end
        = [&] { return i >= text.size() || text.at(i) == u',' || text.at(i) == u'\r' || text.at(i) == u'\n'; };
    field.clear();
    if (i < text.size() && text.at(i) == u'"') {
        ++i;
        for (;;) {
            const qsizetype quote = text.indexOf(u'"', i);
            if (quote < 0)
                return false;
            field += QStringView(text).mid(i, quote - i);
            i = quote + 1;
            if (i >= text.size() || text.at(i) != u'"')
                break;
            field += u'"';
            ++i;
        }
    }
    const qsizetype start = i;
    while (!at_field_end())
        ++i;
    field += QStringView(text).mid(start, i - start);
    return true;
}

// Calls row for each row of a CSV text, in order; a line end with nothing before it gives an empty
// row. Rows are handed on one at a time, so that a large key file is never held as a table of small
// strings. Throws when the text ends inside a quoted field: its value would have swallowed the rest
// of the file.
template<typename RowFn>
void for_each_csv_row(const QString &text, const QString &path, RowFn &&row_fn)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    QStringList row;
    QString field;
    while (i < n) {
        row.clear();
        if (text.at(i) != u'\r' && text.at(i) != u'\n') {
            for (;;) {
                if (!read_field(text, i, field))
                    throw Error(
                        QStringLiteral("キーファイルが壊れています: %1（引用符が閉じられないまま終わっています）")
                            .arg(displayPath(path)));
                row.append(field);
                if (i >= n || text.at(i) != u',')
                    break;
                ++i;
            }
        }
        // CR LF, a lone CR or a lone LF ends the row.
        if (i < n && text.at(i) == u'\r')
            ++i;
        if (i < n && text.at(i) == u'\n')
            ++i;
        row_fn(std::as_const(row));
    }
}

// Key files hold one row per value and are read whole; the text and the mapping built from it take a
// few times the file's size in memory.
constexpr qint64 MAX_KEY_FILE_BYTES = qint64(256) << 20;

} // namespace

QString DEFAULT_KEY_DIR()
{
    static const QString dir = application_folder() + QStringLiteral("/keys");
    return dir;
}

KeyManager::KeyManager(const QString &key_dir)
    : key_dir_(key_dir)
{ }

void KeyManager::ensure_dir() const
{
    if (key_dir_.isEmpty())
        throw Error(QStringLiteral("キーフォルダが指定されていません"));
    if (QFileInfo(key_dir_).isDir())
        return;
    // The folder holds every original value: only its owner may look into it. Folders above it that
    // are made on the way get the usual permissions.
    const QString folder = QDir::cleanPath(key_dir_);
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    // Another save may make the folder meanwhile; whether it stands afterwards decides.
    if (QDir().mkpath(QFileInfo(folder).absolutePath()))
        QDir().mkdir(folder, ownerOnly);
    if (QFileInfo(key_dir_).isDir())
        return;
    const QString reason = QFileInfo::exists(key_dir_)
        ? QStringLiteral("同じ名前のファイルがあります")
        : QStringLiteral("親フォルダに同じ名前のファイルがあるか、アクセスが拒否されたか、ドライブがありません");
    throw Error(QStringLiteral("キーフォルダを作成できません: %1（%2）").arg(displayPath(key_dir_), reason));
}

QString KeyManager::save_key(const Mapping &mapping, const QString &source_name)
{
    ensure_dir();
    const QDateTime now = QDateTime::currentDateTime();
    const QString stem = safe_name(source_name) + u'_' + now.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QDir dir(key_dir_);
    const QByteArray bytes
        = key_file_bytes(mapping, now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), dir.filePath(stem + KEY_SUFFIX));
    // The file appears under its name only once it is complete; a taken name is never replaced, so a
    // concurrent save moves on to the next one.
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? stem + KEY_SUFFIX : stem + u'_' + QString::number(n) + KEY_SUFFIX;
        const QString path = dir.filePath(name);
        if (writeNewFileAtomically(path, bytes))
            return path;
    }
}

Mapping KeyManager::load_key(const QString &path) const
{
    const QString why = QStringLiteral("キーファイルは読み込むときにその数倍のメモリを使うため");
    const std::optional<QString> text = decodeStrict(readFileBytes(path, MAX_KEY_FILE_BYTES, why), TextEncoding::Utf8Sig);
    if (!text)
        throw Error(QStringLiteral("キーファイルが UTF-8 ではありません: %1").arg(displayPath(path)));

    Mapping mapping;
    bool header = true;
    qsizetype token_column = -1;
    qsizetype value_column = -1;
    const auto field = [](const QStringList &row, qsizetype column) {
        return column >= 0 && column < row.size() ? stripText(row.at(column)) : QString();
    };
    for_each_csv_row(*text, path, [&](const QStringList &row) {
        if (header) {
            // The later of two equally named columns is the one read.
            token_column = row.lastIndexOf(TOKEN_HEADER);
            value_column = row.lastIndexOf(VALUE_HEADER);
            header = false;
            return;
        }
        const QString token = field(row, token_column);
        const QString value = field(row, value_column);
        if (!token.isEmpty() && !value.isEmpty())
            mapping.insert(value, token);
    });
    return mapping;
}

QStringList KeyManager::list_keys() const
{
    if (key_dir_.isEmpty())
        return {};
    const QDir dir(key_dir_);
    if (!dir.exists())
        return {};
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity name_case = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity name_case = Qt::CaseSensitive;
#endif
    struct Entry
    {
        QString path;
        QDateTime modified;
    };
    std::vector<Entry> entries;
    const QFileInfoList infos = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &info : infos) {
        if (!info.fileName().endsWith(KEY_SUFFIX, name_case))
            continue;
        const QString path = dir.filePath(info.fileName());
        const QDateTime modified = QFileInfo(path).lastModified();
        if (!modified.isValid())
            throw Error(QStringLiteral("キーファイルの更新日時を読み取れません: %1").arg(displayPath(path)));
        entries.push_back({ path, modified });
    }
    std::stable_sort(
        entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.modified > b.modified; });
    QStringList paths;
    for (const Entry &entry : entries)
        paths.append(entry.path);
    return paths;
}

} // namespace verindo
