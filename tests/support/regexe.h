#pragma once

#include <QProcess>
#include <QStringList>
#include <QtTest>

// Windows only: changes the real registry the way an installer or a user
// would, through the system's own reg.exe ("reg add", "reg delete",
// "reg import"). Fails the running test with reg's output when it fails.
namespace regexe {

inline bool run(const QStringList& arguments)
{
    QProcess reg;
    reg.setProcessChannelMode(QProcess::MergedChannels);
    reg.start(QStringLiteral("reg.exe"), arguments);
    const bool finished = reg.waitForFinished(60000);
    const QByteArray output = reg.readAll();
    if (!finished || reg.exitStatus() != QProcess::NormalExit || reg.exitCode() != 0) {
        qWarning().noquote() << "reg" << arguments.join(QLatin1Char(' ')) << "failed:" << reg.exitCode()
                             << QString::fromLocal8Bit(output).trimmed();
        return false;
    }
    return true;
}

// One value of `key` ("HKLM\\SOFTWARE\\..."), in the 64-bit view so that a
// 32-bit key is named by its Wow6432Node path, as on a real 64-bit system.
inline bool add(const QString& key, const QString& name, const QString& type, const QString& data)
{
    return run({QStringLiteral("add"), key, QStringLiteral("/v"), name, QStringLiteral("/t"), type,
                QStringLiteral("/d"), data, QStringLiteral("/f"), QStringLiteral("/reg:64")});
}

inline bool addKey(const QString& key)
{
    return run({QStringLiteral("add"), key, QStringLiteral("/f"), QStringLiteral("/reg:64")});
}

// Removes `key` with everything below it; a missing key is no failure.
inline void remove(const QString& key)
{
    QProcess reg;
    reg.start(QStringLiteral("reg.exe"),
              {QStringLiteral("delete"), key, QStringLiteral("/f"), QStringLiteral("/reg:64")});
    reg.waitForFinished(60000);
}

} // namespace regexe
