#pragma once

#include <QMetaType>
#include <QString>

// One found file, or one installed program (then m_path is its uninstall
// command and m_detail carries date;icon;folder;command).
//
// A plain record rather than a QObject: a scan keeps hundreds of thousands
// of them, and a QObject's private data would double each one's footprint.
class PathInfo
{
public:
    PathInfo(qint64 size, const QString& path);

    qint64 m_size;
    QString m_path;
    QString m_detail;
    QString m_display_name;
    int m_check_state;
};

Q_DECLARE_METATYPE(PathInfo*)
