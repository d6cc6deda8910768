#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <atomic>

class GuiSecondLevel;
class PathInfo;

// One folder (or the software registry) to search, with the files found there.
class CleanSearchPath : public QObject
{
    Q_OBJECT
public:
    explicit CleanSearchPath(QObject* parent = nullptr);
    ~CleanSearchPath() override;

    void SetInfo(int order, const QString& name, const QString& path, const QString& suffix, int version,
                 const QString& module_name);
    void AddPathInfo(qint64 size, const QString& path);
    void AddSoftPathInfo(qint64 size, const QString& key, const QString& display_name, const QString& detail);
    qint64 GetSize() const { return m_size; }
    void SetCheckState(int state);
    void DeleteAllPathInfos();
    PathInfo* TakePathInfo(QMap<QString, PathInfo*>::iterator entry, qint64* module_total);
    void RemovePathInfo(PathInfo* info, qint64* module_total);

    QObject* m_parent;
    // Read as a progress figure by the main thread while a worker adds to it.
    std::atomic<qint64> m_size{0};
    int m_order = 0;
    QString m_name;
    QString m_path;
    QString m_suffix;
    int m_version = 0;
    QString m_module_name;
    int m_check_state = 2;
    QMap<QString, PathInfo*> m_path_infos;
    QString m_file_rule;
    QString m_dir_rule;
    QString m_registry;
    GuiSecondLevel* m_second_level = nullptr;
};
