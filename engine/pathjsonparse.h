#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>

// Loads path.json beside the program into the dispatcher's result tree and
// queues every search record.
class PathJsonParse : public QObject
{
    Q_OBJECT
public:
    explicit PathJsonParse(QObject* parent = nullptr);

    void Parse();

signals:
    void parse_finished();

private:
    void LoadModules(const QJsonObject& body);
};
