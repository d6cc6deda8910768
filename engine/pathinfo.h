#pragma once

#include <QObject>
#include <QString>

// One found file, or one installed program (then m_path is its uninstall
// command and m_detail carries date;icon;folder;command).
class PathInfo : public QObject
{
    Q_OBJECT
public:
    PathInfo(qint64 size, const QString& path);

    qint64 m_size;
    QString m_path;
    QString m_detail;
    QString m_display_name;
    int m_check_state;
};
