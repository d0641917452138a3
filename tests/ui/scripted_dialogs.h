#pragma once

// A Dialogs that answers from a script and records what the window showed, for GUI tests.

#include "ui/dialogs.h"

#include <QList>
#include <QQueue>
#include <QString>

using namespace Qt::StringLiterals;

namespace verindo {

class ScriptedDialogs final : public Dialogs
{
public:
    // A message box the window showed.
    struct Message
    {
        QString kind; // "warning", "error", "information" or "report"
        QString title;
        QString text;
    };

    // A file or folder dialog the window opened, with what it was given.
    struct FileRequest
    {
        QString kind; // "open", "save" or "folder"
        QList<FileType> types;
        QString defaultSuffix;
        QString initial; // initial folder or initial file name
    };

    // Answers of the next file and folder dialogs, in order; an empty answer is a cancel.
    // A dialog that finds no answer left counts as cancelled.
    QQueue<QString> answers;
    QList<Message> messages;
    QList<FileRequest> requests;
    // Whether the next report boxes have their action button pressed, in order; none left is OK.
    QQueue<bool> reportActions;

    QString openFile(const QList<FileType> &types, const QString &initialDir = {}) override
    {
        requests.append({u"open"_s, types, {}, initialDir});
        return next();
    }
    QString saveFile(const QList<FileType> &types, const QString &defaultSuffix,
                     const QString &initialName = {}) override
    {
        requests.append({u"save"_s, types, defaultSuffix, initialName});
        return next();
    }
    QString chooseFolder(const QString &initialDir = {}) override
    {
        requests.append({u"folder"_s, {}, {}, initialDir});
        return next();
    }
    void warning(const QString &title, const QString &text) override { messages.append({u"warning"_s, title, text}); }
    void error(const QString &title, const QString &text) override { messages.append({u"error"_s, title, text}); }
    void information(const QString &title, const QString &text) override
    {
        messages.append({u"information"_s, title, text});
    }

    bool report(const QString &title, const QString &text, const QString &action) override
    {
        messages.append({u"report"_s, title, text});
        lastAction = action;
        return !action.isEmpty() && !reportActions.isEmpty() && reportActions.dequeue();
    }
    // The action button of the last report box ("" for none).
    QString lastAction;

private:
    QString next() { return answers.isEmpty() ? QString() : answers.dequeue(); }
};

} // namespace verindo
