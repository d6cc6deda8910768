#pragma once

#include <QObject>
#include <QString>

#include <atomic>

class CleanSearchPath;
class QStandardItem;
class QThread;
class SearchWorker;

// Main-thread handle of one worker thread of the pool.
class SearchThread : public QObject
{
    Q_OBJECT
public:
    SearchThread();
    ~SearchThread() override;

    // Written by the main thread and, at the end of a search loop, by the worker.
    std::atomic<bool> m_idle{true};
    QThread* m_thread = nullptr;
    SearchWorker* m_worker = nullptr;

signals:
    void searchByPath(CleanSearchPath* search_path);
    void copyPath(QStandardItem* copy_path, QString dst_dir);
    void deletePath(QString path);

public slots:
    void on_search_finished();
    void on_copy_finished();
    void on_delete_finished();
};
