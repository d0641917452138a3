#include "ui/dialogs.h"

#include <QTest>

using namespace Qt::StringLiterals;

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
            << QList<FileType> {{u"対応ファイル"_s,
                                 {u"*.txt"_s, u"*.csv"_s, u"*.docx"_s, u"*.xlsx"_s, u"*.xls"_s, u"*.pptx"_s,
                                  u"*.pdf"_s}},
                                {u"すべて"_s, {u"*.*"_s}}}
            << u"対応ファイル (*.txt *.csv *.docx *.xlsx *.xls *.pptx *.pdf);;すべて (*)"_s;
        QTest::newRow("one type") << QList<FileType> {{u".docx ファイル"_s, {u"*.docx"_s}}}
                                  << u".docx ファイル (*.docx)"_s;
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
