#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

class CleanSearchPath;
class QStandardItem;

// The three work queues shared by the main thread and the workers.
class SearchPathManager : public QObject
{
    Q_OBJECT
public:
    static SearchPathManager* GetInstance();

    void PushSearchPath(CleanSearchPath* path);
    void ClearSearchPaths();
    bool IsSearchPathEmpty();
    bool IsCopyPathEmpty();
    bool IsDeletePathEmpty();
    CleanSearchPath* PopSearchPath();
    QStandardItem* PopCopyPath();
    QString PopDeletePath();
    void SortSearchPaths();

    // Pages append to the copy and delete queues holding m_mutex.
    QVector<QStandardItem*> m_copy_paths;
    QVector<QString> m_delete_paths;
    QMutex m_mutex;
    QVector<CleanSearchPath*> m_search_paths;
    QObject* m_parent = nullptr;

private:
    explicit SearchPathManager(QObject* parent = nullptr);
};
