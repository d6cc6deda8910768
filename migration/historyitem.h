#pragma once

#include <QObject>
#include <QString>

// One record of the move history, as the history dialog lists it.
class HistoryItem : public QObject
{
    Q_OBJECT
public:
    HistoryItem() : QObject(nullptr) {}
    HistoryItem(const HistoryItem& other);
    HistoryItem& operator=(const HistoryItem& other);

    QString dst;
    QString type;
    QString src;
    QString time;
    QString name;
};
