// After saving a masked copy, the window lists the folders and files the copy still records (a mail merge's
// data source, the attached template), as the copy holds them, with the values it still holds.

#include "documents/file_masker.h"
#include "mask_fixture.h"

#include <QStandardPaths>

using namespace verindo;

class TestMaskTabRecordedPaths : public QObject
{
    Q_OBJECT

private slots:
    void init() { QStandardPaths::setTestModeEnabled(true); }

    void remainingPathsAreListedAfterSaving()
    {
        MaskFixture fx;
        fx.open(MaskFixture::fixture(u"leaks/mail_merge.docx"_s));
        fx.tab()->set_free_words({ u"株式会社ABC商事"_s });
        fx.click(u"maskButton"_s);
        const QString out = fx.path(u"copy.docx"_s);
        fx.dialogs->answers << out;
        fx.click(u"saveOriginalButton"_s);

        QCOMPARE(fx.dialogs->messages.size(), 1);
        const ScriptedDialogs::Message &message = fx.dialogs->messages[0];
        QCOMPARE(message.kind, u"report"_s);
        QVERIFY(!message.text.contains(u"株式会社ABC商事"_s));
        const QStringList paths = unshownValues(out).filter(u"\\Users\\taro\\"_s);
        QVERIFY2(paths.size() >= 3, qPrintable(paths.join(u" | ")));
        for (const QString &path : paths)
            QVERIFY2(message.text.contains(u"・"_s + path + u'\n'), qPrintable(path));
    }
};

QTEST_MAIN(TestMaskTabRecordedPaths)
#include "test_mask_tab_recorded_paths.moc"
