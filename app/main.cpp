#include "documents/app_folder.h"
#include "documents/file_io.h"
#include "engine/error.h"
#include "ui/app.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#ifdef Q_OS_WIN
#include <QMessageBox>
#endif

#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Qt's own texts (file dialogs, the menus of text fields, message box buttons) in Japanese like
    // the rest of the window: from Qt's translations, or from those deployed beside the program. Read
    // as every file is, so that a pipe in a catalog's place is not waited on; the translator reads from
    // the bytes, which outlive it.
    QByteArray qt_texts_bytes;
    QTranslator qt_texts;
    for (const QString &folder : {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                  QCoreApplication::applicationDirPath() + QStringLiteral("/translations")}) {
        try {
            qt_texts_bytes = verindo::readFileBytes(folder + QStringLiteral("/qtbase_ja.qm"), qint64(16) << 20);
        } catch (const verindo::Error &) {
            continue;
        }
        if (qt_texts.load(reinterpret_cast<const uchar *>(qt_texts_bytes.constData()), int(qt_texts_bytes.size()))) {
            app.installTranslator(&qt_texts);
            break;
        }
    }
    try {
        verindo::apply_theme(app);
        verindo::App window(verindo::app_files(verindo::application_folder()));
        window.show();
        return app.exec();
    } catch (const std::exception &e) {
        // A failure while the window is built ends the program before its event loop runs.
        std::fprintf(stderr, "%s\n", e.what());
#ifdef Q_OS_WIN
        // A Windows window program has no console to show the message in.
        using namespace Qt::StringLiterals;
        QMessageBox::critical(nullptr, u"エラー"_s, QString::fromUtf8(e.what()));
#endif
        return 1;
    }
}
