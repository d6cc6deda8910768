#pragma once

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

class CleanSearchPath;
class GuiTopLevel;
class PathInfo;
class PathJsonParse;
class QTimer;
class SearchThreadManager;

// The engine's single entry point: owns the result tree, starts scans,
// deletions and moves, answers the pages' queries.
class SearchCentralDispatcher : public QObject
{
    Q_OBJECT
public:
    static SearchCentralDispatcher* GetInstance();

    GuiTopLevel* CreateTopLevel(const QString& key, const QString& name);

    void StartSearchC();
    void StartSearchP();
    void StartSearchI();
    void StartSearchB();
    void StartSearch();
    void Reload();
    void ClearAll();
    void ClearAllPathInfos();
    void ClearAllPathInfosByModulesName(const QString& name);
    bool IsAllThreadsIdle();
    bool IsSearchQueueEmpty();

    void StartDelete();
    void StartCopy(const QString& dst_dir);
    void RemovePathInfoByPath(const QString& path);

    void FindCleanSearchPathsByName(const QString& name, QVector<CleanSearchPath*>& out);
    int GetPathInfoCountByName(const QString& name);
    qint64 GetSizeByName(const QString& name);
    qint64 GetCheckedSizeByModuleName(const QString& name);
    void DumpTree();

    // Failed-deletion map, shared with the workers.
    bool IsDeleteFailed(const QString& path);
    void SetDeleteFailed(const QString& path);

    QObject* m_parent = nullptr;
    QVector<GuiTopLevel*> m_top_levels;
    PathJsonParse* m_parser = nullptr;
    int m_search_path_count = 0;
    SearchThreadManager* m_thread_manager = nullptr;
    QVector<PathInfo*> m_will_remove;
    QTimer* m_will_remove_timer = nullptr;
    QMap<QString, bool> m_delete_failed;
    QMutex m_delete_failed_mutex;

public slots:
    void on_WillRemoveTimerOut();

private:
    explicit SearchCentralDispatcher(QObject* parent = nullptr);
};
