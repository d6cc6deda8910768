#pragma once

#include <QObject>
#include <QSettings>
#include <QString>

class CleanSearchPath;
class QStandardItem;
class SearchThread;

class SearchWorker : public QObject
{
    Q_OBJECT
public:
    SearchWorker();
    ~SearchWorker() override;

    void SearchSoftByRegistry(const QString& key, CleanSearchPath* path, QSettings::Format format);

    SearchThread* m_search_thread = nullptr;

signals:
    void worker_scanned_file_path(QString file_path);
    void search_finished();
    void worker_scanned_soft();
    void worker_copy_file(QStandardItem* item, QString file_new_path);
    void copy_finished();
    void worker_delete_file(QString file_path);
    void delete_finished();

public slots:
    void on_searchByPath(CleanSearchPath* path);
    void on_copyPath(QStandardItem* copy_path, QString dst_dir);
    void on_deletePath(QString path);
};
