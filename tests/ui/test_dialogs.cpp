#include "ui/dialogs.h"

#include <QTest>

using namespace verindo;

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void fileTypesBecomeQtFilters_data()
    {
        QTest::addColumn<QList<FileType>>("types");
        QTest::addColumn<QString>("filter");
        QTest::newRow("open a document")
            << QList<FileType> {{u"対応ファイル"_qs,
                                 {u"*.txt"_qs, u"*.csv"_qs, u"*.docx"_qs, u"*.xlsx"_qs, u"*.xls"_qs, u"*.pptx"_qs,
                                  u"*.pdf"_qs}},
                                {u"すべて"_qs, {u"*.*"_qs}}}
            << u"対応ファイル (*.txt *.csv *.docx *.xlsx *.xls *.pptx *.pdf);;すべて (*)"_qs;
        QTest::newRow("one type") << QList<FileType> {{u".docx ファイル"_qs, {u"*.docx"_qs}}}
                                  << u".docx ファイル (*.docx)"_qs;
        QTest::newRow("none") << QList<FileType> {} << QString();
    }
    void fileTypesBecomeQtFilters()
    {
        QFETCH(QList<FileType>, types);
        QFETCH(QString, filter);
        QCOMPARE(QtDialogs::filterString(types), filter);
    }
};

QTEST_APPLESS_MAIN(TestDialogs)
#include "test_dialogs.moc"
