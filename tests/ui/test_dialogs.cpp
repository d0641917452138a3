/*
 * Drives QtDialogs through real modal Qt dialogs and checks what they show, return and leave
 * behind. A dialog call blocks until its box closes, so each test first queues a callback, which
 * then runs inside the dialog's own event loop. The callback copies what it sees into locals of
 * the test or sets up the dialog, then closes it, and the comparisons follow once the call has
 * returned. The filter test opens no dialog and compares strings only.
 */
#include "ui/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QClipboard>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

using namespace verindo;

namespace {

// Runs inspect on the first modal dialog of type T once it shows, then closes it.
template <typename T> void whenShown(const std::function<void(T *)> &inspect)
{
    // Must be queued before the dialog is opened: the opening call blocks, and its event loop is
    // what fires this timer. inspect is captured by value because the callback runs after
    // whenShown has returned.
    QTimer::singleShot(0, [inspect] {
        T *dialog = nullptr;
        QTRY_VERIFY((dialog = qobject_cast<T *>(QApplication::activeModalWidget())));
        inspect(dialog);
        // Ends the dialog's event loop as a cancel would, so the blocked call returns; the file
        // dialog tests therefore expect an empty path.
        dialog->reject();
    });
}

QMap<QString, QVariant> fileDialogEntries()
{
    QSettings settings(QSettings::UserScope, u"QtProject"_s);
    settings.beginGroup(u"FileDialog"_s);
    // Held as a map so that one comparison of two snapshots notices added, removed and changed
    // keys alike.
    QMap<QString, QVariant> entries;
    for (const QString &key : settings.allKeys())
        entries.insert(key, settings.value(key));
    return entries;
}

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void messageBoxesShowTheirTextAsItIs_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("warning") << 0;
        QTest::newRow("error") << 1;
        QTest::newRow("information") << 2;
    }
    void messageBoxesShowTheirTextAsItIs()
    {
        QFETCH(int, kind);
        QtDialogs dialogs;
        const QString text = u"プロファイル「<b>重要</b>」を保存しました"_s;
        // Starts as a value the test does not expect, like the empty shown, so a box that was
        // never inspected fails the comparisons. The format is checked as well because text()
        // returns the tags unchanged even when the box renders them as bold.
        Qt::TextFormat format = Qt::AutoText;
        QString shown;
        whenShown<QMessageBox>([&](QMessageBox *box) {
            format = box->textFormat();
            shown = box->text();
        });
        // Indexed by kind, so the order must match the data rows: 0 warning, 1 error, 2
        // information.
        const std::function<void()> show[] = {[&] { dialogs.warning(u"警告"_s, text); },
                                              [&] { dialogs.error(u"エラー"_s, text); },
                                              [&] { dialogs.information(u"保存"_s, text); }};
        show[kind]();
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(shown, text);
    }

    // A saved copy's report can be long: all of it is shown, selected and copied with the keyboard, and its
    // button tells the caller to act.
    void theReportShowsAllItsTextToSelectAndCopy_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("press");
        QTest::newRow("action pressed") << u"追加して仮名化"_s << true;
        QTest::newRow("closed with OK") << u"追加して仮名化"_s << false;
        QTest::newRow("no action") << QString() << false;
    }
    void theReportShowsAllItsTextToSelectAndCopy()
    {
        QFETCH(QString, action);
        QFETCH(bool, press);
        QtDialogs dialogs;
        QString text = u"仮名化ファイル:\n/tmp/a.docx\n\n注意：<b>値</b>\n"_s;
        // With the four lines above, this makes 405 lines, each ending in a newline; the last
        // newline must survive too, since shown and copied are compared with the whole text.
        for (int i = 0; i < 401; ++i)
            text += u"・値%1\n"_s.arg(i);
        // A known other value, so text left on the clipboard earlier cannot pass for a successful
        // copy.
        QGuiApplication::clipboard()->setText(u"前"_s);
        QString shown;
        QString copied;
        bool hasAction = false;
        // whenShown would reject the dialog; here it has to close through its button or the Return
        // key, because the value report() returns is under test.
        QTimer::singleShot(0, [&] {
            QDialog *box = nullptr;
            QTRY_VERIFY((box = qobject_cast<QDialog *>(QApplication::activeModalWidget())));
            auto *area = box->findChild<QPlainTextEdit *>(u"reportText"_s);
            QVERIFY(area);
            shown = area->toPlainText();
            QVERIFY(area->isReadOnly());
            QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
            copied = QGuiApplication::clipboard()->text();
            auto *button = box->findChild<QPushButton *>(u"reportAction"_s);
            hasAction = button != nullptr;
            if (button && press)
                QTest::mouseClick(button, Qt::LeftButton);
            else
                QTest::keyClick(box, Qt::Key_Return);
        });
        const bool acted = dialogs.report(u"保存完了"_s, text, action);
        QCOMPARE(shown, text);
        QCOMPARE(copied, text);
        QCOMPARE(hasAction, !action.isEmpty());
        QCOMPARE(acted, press);
    }

    // Two passes: with settings already present they must come through unchanged, and with none
    // present no entry or file may appear.
    void fileDialogsLeaveNoTraceInQtsSettings()
    {
        QTemporaryDir dir;
        const QString file = QSettings(QSettings::UserScope, u"QtProject"_s).fileName();
        // The settings of another program stay exactly as they were.
        {
            QSettings settings(QSettings::UserScope, u"QtProject"_s);
            settings.setValue(u"FileDialog/history"_s, QStringList{u"file:///elsewhere"_s});
            // Lies outside the FileDialog group, so fileDialogEntries() does not see it and it is
            // compared separately below.
            settings.setValue(u"Other/kept"_s, 1);
        }
        const QMap<QString, QVariant> before = fileDialogEntries();
        // Qt's own dialog, also where the system has one: Qt closes a native dialog that code rejects as if
        // its proposed name were chosen, and the trace is Qt's either way.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        // Restores native dialogs even when a failed check returns early from the test.
        const auto native = qScopeGuard([] { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false); });
        QtDialogs dialogs;
        whenShown<QFileDialog>([&](QFileDialog *dialog) { dialog->setDirectory(dir.path()); });
        QVERIFY(dialogs.openFile({{u"すべて"_s, {u"*.*"_s}}}, dir.path()).isEmpty());
        whenShown<QFileDialog>([&](QFileDialog *dialog) { dialog->setDirectory(dir.path()); });
        QVERIFY(dialogs.saveFile({{u"テキストファイル"_s, {u"*.txt"_s}}}, u".txt"_s, u"a.txt"_s).isEmpty());
        QCOMPARE(fileDialogEntries(), before);
        QCOMPARE(QSettings(QSettings::UserScope, u"QtProject"_s).value(u"Other/kept"_s).toInt(), 1);

        // Without settings before, none after, and no file (on Windows the settings are a registry key).
        QSettings(QSettings::UserScope, u"QtProject"_s).clear();
        // Removed only after the temporary QSettings above is destroyed, since it may still write
        // its cleared state to the file.
        QFile::remove(file);
        QVERIFY(QSettings(QSettings::UserScope, u"QtProject"_s).allKeys().isEmpty());
        whenShown<QFileDialog>([&](QFileDialog *dialog) { dialog->setDirectory(dir.path()); });
        QVERIFY(dialogs.chooseFolder(dir.path()).isEmpty());
        QVERIFY(fileDialogEntries().isEmpty());
        QVERIFY(!QFileInfo::exists(file));
    }

    void fileTypesBecomeQtFilters_data()
    {
        QTest::addColumn<QList<FileType>>("types");
        QTest::addColumn<QString>("filter");
        // The pattern *.* has to become *, because Qt would match it only against names that
        // contain a dot. Types are joined with two semicolons, patterns with spaces.
        QTest::newRow("open a document")
            << QList<FileType> {{u"対応ファイル"_s,
                                 {u"*.txt"_s, u"*.csv"_s, u"*.docx"_s, u"*.xlsx"_s, u"*.xls"_s, u"*.pptx"_s,
                                  u"*.pdf"_s}},
                                {u"すべて"_s, {u"*.*"_s}}}
            << u"対応ファイル (*.txt *.csv *.docx *.xlsx *.xls *.pptx *.pdf);;すべて (*)"_s;
        QTest::newRow("one type") << QList<FileType> {{u".docx ファイル"_s, {u"*.docx"_s}}}
                                  << u".docx ファイル (*.docx)"_s;
        // No types give an empty string, without a stray separator or empty parentheses.
        QTest::newRow("none") << QList<FileType> {} << QString();
    }
    void fileTypesBecomeQtFilters()
    {
        QFETCH(QList<FileType>, types);
        QFETCH(QString, filter);
        QCOMPARE(QtDialogs::filterString(types), filter);
    }
};

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
