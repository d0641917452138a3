/*
 * Runs callables through guarded() with a fresh ScriptedDialogs and checks the returned flag and
 * the messages it recorded. The table-driven test throws one of three kinds of value, picked by
 * number, and expects one error box with a text to match. The other tests cover a run without a
 * throw and a title given by the caller.
 */
#include "engine/error.h"
#include "scripted_dialogs.h"
#include "ui/error_guard.h"

#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;

using namespace verindo;

class TestErrorGuard : public QObject
{
    Q_OBJECT

private slots:
    void everyExceptionBecomesAnErrorBox_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("verindo::Error shows its own text") << 0 << u"ファイルを開けません: 見積.docx"_s;
        QTest::newRow("std::exception shows its text") << 1 << u"予期しないエラーが発生しました: 壊れた値"_s;
        QTest::newRow("anything else") << 2 << u"予期しないエラーが発生しました。"_s;
    }
    void everyExceptionBecomesAnErrorBox()
    {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        ScriptedDialogs dialogs;
        bool reachedTheEnd = false;
        const bool ok = guarded(dialogs, [&] {
            if (kind == 0)
                throw Error(u"ファイルを開けません: 見積.docx"_s);
            // what() carries bytes, not a QString; the row passes when the guard decodes them in
            // the encoding of this literal.
            if (kind == 1)
                throw std::runtime_error("壊れた値");
            if (kind == 2)
                throw 42;
            reachedTheEnd = true;
        });
        QVERIFY(!ok);
        QVERIFY(!reachedTheEnd);
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].kind, u"error"_s);
        QCOMPARE(dialogs.messages[0].title, u"エラー"_s);
        QCOMPARE(dialogs.messages[0].text, shown);
    }

    void aCleanRunShowsNothing()
    {
        ScriptedDialogs dialogs;
        int runs = 0;
        QVERIFY(guarded(dialogs, [&] { ++runs; }));
        QCOMPARE(runs, 1);
        QVERIFY(dialogs.messages.isEmpty());
    }

    void theTitleCanBeChosen()
    {
        ScriptedDialogs dialogs;
        guarded(dialogs, [] { throw Error(u"読めません"_s); }, u"読み込みエラー"_s);
        // value(0) gives a default message for an empty list, so a missing box fails the
        // comparison instead of an index check.
        QCOMPARE(dialogs.messages.value(0).title, u"読み込みエラー"_s);
    }
};

QTEST_APPLESS_MAIN(TestErrorGuard)
#include "test_error_guard.moc"
