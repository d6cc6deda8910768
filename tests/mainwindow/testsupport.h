#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// Everything a main-window test process sets before QApplication exists:
// a fixed screen scale, its own settings store, no real web service, and an
// empty rules file beside the program so the engine queues nothing.
inline void PrepareWindowTestEnvironment(const char* argv0, const QByteArray& dpi = "96")
{
    qputenv("QT_FONT_DPI", dpi);
    qputenv("XDG_CONFIG_HOME", QDir::current().absoluteFilePath(QStringLiteral("config")).toUtf8());
    if (qEnvironmentVariableIsEmpty("DRIVESWEEP_SERVICE_URL"))
        qputenv("DRIVESWEEP_SERVICE_URL", "http://127.0.0.1:1");
    const QString dir = QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
    QFile rules(dir + QStringLiteral("/path.json"));
    if (rules.open(QIODevice::WriteOnly | QIODevice::Truncate))
        rules.write("{\"body\":{}}");
}
