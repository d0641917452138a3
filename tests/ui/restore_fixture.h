#pragma once

// A real window whose key folder is a temporary folder, with scripted dialogs, for the tests of
// the restore tab.

#include "file_helpers.h"
#include "scripted_dialogs.h"
#include "ui/app.h"
#include "ui/restore_file_page.h"
#include "ui/restore_key_bar.h"
#include "ui/restore_tab.h"
#include "ui/restore_text_page.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QTabWidget>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::StringLiterals;

namespace verindo {

// Token -> original value, in key file order.
using KeyPairs = QList<QPair<QString, QString>>;

// The bytes of a key file as the key manager writes them: byte-order mark, header, CR LF.
inline QByteArray keyFileBytes(const KeyPairs &pairs)
{
    QString text = u"仮名,元の値,変換日時\r\n"_s;
    for (const auto &[token, value] : pairs)
        text += token + u',' + value + u",2024-01-01 00:00:00\r\n"_s;
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

// Writes a key file at path, modified secondsAgo seconds ago (newer files list first).
inline void writeKey(const QString &path, const KeyPairs &pairs, int secondsAgo = 0)
{
    writeFile(path, keyFileBytes(pairs));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
}

struct RestoreFixture
{
    QTemporaryDir dir;
    QString keyDir;
    ScriptedDialogs *dialogs = nullptr;
    std::unique_ptr<App> app;

    // A window whose settings name dir/keys as the key folder; makeKeyDir false leaves it missing.
    // Key files written before start() are listed when the window opens.
    explicit RestoreFixture(bool makeKeyDir = true) : keyDir(dir.filePath(u"keys"_s))
    {
        if (makeKeyDir)
            QDir().mkpath(keyDir);
        QJsonObject settings{{u"key_dir"_s, keyDir}};
        writeFile(dir.filePath(u"settings.json"_s), QJsonDocument(settings).toJson());
    }

    void start()
    {
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        app = std::make_unique<App>(app_files(dir.path()), std::move(scripted));
    }

    QString keyPath(const QString &name) const { return QDir(keyDir).filePath(name); }
    QString path(const QString &name) const { return dir.filePath(name); }

    RestoreTab *tab() const { return app->restore_tab(); }
    RestoreKeyBar *bar() const { return tab()->key_bar(); }
    RestoreTextPage *page() const { return tab()->text_page(); }

    // Shows the window on the restore tab.
    bool show()
    {
        app->show();
        app->notebook()->setCurrentWidget(tab());
        return QTest::qWaitForWindowExposed(app.get());
    }
};

} // namespace verindo
