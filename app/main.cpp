#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel placeholder(QStringLiteral("BriskoC盘清理"));
    placeholder.show();
    placeholder.setWindowTitle(QStringLiteral("BriskoC盘清理"));
    return app.exec();
}
