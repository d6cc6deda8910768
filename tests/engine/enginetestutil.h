#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <utility>

#include "enginelock.h"

// Small helpers shared by the engine suites.
namespace enginetest {

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    return file.write(bytes) == bytes.size();
}

inline bool writeSized(const QString& path, qint64 size)
{
    return writeFile(path, QByteArray(int(size), 'x'));
}

// The rules file the engine reads beside the test executable.
inline bool writeRules(const QByteArray& json)
{
    return writeFile(QCoreApplication::applicationDirPath() + QStringLiteral("/path.json"), json);
}

// Collects every log message of every thread, like the product's log file.
class LogCapture
{
public:
    static void install()
    {
        previous() = qInstallMessageHandler(&LogCapture::handler);
    }
    static QStringList take()
    {
        EngineLocker lock(&mutex());
        return std::exchange(lines(), QStringList());
    }
    static bool contains(const QStringList& lines, const QString& text)
    {
        for (const QString& line : lines) {
            if (line.contains(text)) {
                return true;
            }
        }
        return false;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        {
            EngineLocker lock(&mutex());
            lines().append(QString::number(int(type)) + QLatin1Char(' ') + message);
        }
        if (type != QtDebugMsg && previous()) {
            previous()(type, context, message);
        }
    }
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler h = nullptr;
        return h;
    }
};

} // namespace enginetest
