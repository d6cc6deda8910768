#include "loghandler.h"
#include "mainwindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    qInstallMessageHandler(LogMessageHandler);

    MainWindow window;
    window.show();
    window.setWindowTitle(QStringLiteral("BriskoC盘清理"));
    return app.exec();
}
