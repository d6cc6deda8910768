#pragma once

#include <QJsonArray>
#include <QSet>
#include <QString>

struct DirRule
{
    QSet<QString> m_exclude;
    bool m_open_hide_dir = false;
    bool m_loaded = false;

    void Load(const QJsonArray& exclude, bool open_hide_dir);
    bool Contains(const QString& dir) const;
    bool ContainsPart(const QString& dir) const;
};
