#pragma once

// A real window on its masking tab, with a temporary key folder and scripted dialogs, for the
// tests of opening, highlighting, masking, saving and correcting.

#include "candidate_helpers.h"
#include "file_helpers.h"
#include "scripted_dialogs.h"
#include "ui/app.h"
#include "ui/candidate_list.h"
#include "ui/mask_tab.h"
#include "ui/text_pane.h"

#include <QCheckBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <memory>

using namespace Qt::StringLiterals;

namespace verindo {

struct MaskFixture
{
    QTemporaryDir dir;
    QString keyDir;
    ScriptedDialogs *dialogs = nullptr;
    std::unique_ptr<App> app;

    // A window whose settings name dir/keys (not yet created) as the key folder.
    MaskFixture() : keyDir(dir.filePath(u"keys"_s))
    {
        const QJsonObject settings{{u"key_dir"_s, keyDir}};
        writeFile(dir.filePath(u"settings.json"_s), QJsonDocument(settings).toJson());
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        app = std::make_unique<App>(app_files(dir.path()), std::move(scripted));
    }

    bool show()
    {
        app->show();
        return QTest::qWaitForWindowExposed(app.get());
    }

    MaskTab *tab() const { return app->mask_tab(); }
    TextPane *preview() const { return tab()->preview(); }
    QString path(const QString &name) const { return dir.filePath(name); }
    static QString fixture(const QString &relative) { return QStringLiteral(VERINDO_FIXTURES "/") + relative; }

    template <typename T> T *find(const QString &name) const { return tab()->findChild<T *>(name); }
    QString status() const { return find<QLabel>(u"status"_s)->text(); }
    QString fileLabel() const { return find<QLabel>(u"fileLabel"_s)->text(); }
    void click(const QString &button) const { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }

    // "ファイルを開く", with the dialog answering path (empty: cancel).
    void open(const QString &path)
    {
        dialogs->answers << path;
        click(u"openFileButton"_s);
    }
    // A document with text, written into the temporary folder under name and opened.
    void openText(const QString &text, const QString &name = u"doc.txt"_s)
    {
        writeFile(path(name), text.toUtf8());
        open(path(name));
    }
    // A click on a switch, as the user makes it (its command runs).
    void toggle(QCheckBox *box) const { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2)); }
    // Sets the four value switches without running their commands.
    void setPatterns(bool money, bool phone, bool email, bool address) const
    {
        tab()->opt_money()->setChecked(money);
        tab()->opt_phone()->setChecked(phone);
        tab()->opt_email()->setChecked(email);
        tab()->opt_address()->setChecked(address);
    }
    // Enters word into the first free-word row, as typing it (or an input method) does.
    void typeFreeWord(const QString &word) const { tab()->free_rows()[0].entry->insert(word); }

    // The texts of the preview's highlighted ranges, in text order.
    QStringList texts(const QList<TextRange> &ranges) const
    {
        const QString content = preview()->toPlainText();
        QStringList found;
        for (const TextRange &range : ranges)
            found << content.mid(range.start, range.end - range.start);
        return found;
    }
    QStringList detected() const { return texts(tab()->detected_ranges()); }
    QStringList pseudo() const { return texts(tab()->pseudo_ranges()); }

    // The key files in the key folder.
    QStringList keyFiles() const { return QDir(keyDir).entryList({u"*_key.csv"_s}, QDir::Files); }
};

} // namespace verindo
