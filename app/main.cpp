#include "documents/app_folder.h"
#include "ui/app.h"
#include "ui/theme.h"

#include <QApplication>

#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    try {
        verindo::apply_theme(app);
        verindo::App window(verindo::app_files(verindo::application_folder()));
        window.show();
        return app.exec();
    } catch (const std::exception &e) {
        // A failure while the window is built ends the program before its event loop runs.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
