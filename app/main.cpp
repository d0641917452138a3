#include "ui/theme.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    verindo::apply_theme(app);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Verindo v1.0"));
    window.show();
    return app.exec();
}
