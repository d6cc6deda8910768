#pragma once

#include <QObject>
#include <QString>
#include <QVector>

class CleanSearchPath;
class IdentitySet;

// One group of a module of the rules file.
class GuiSecondLevel : public QObject
{
    Q_OBJECT
public:
    GuiSecondLevel(QObject* parent, const QString& name);

    CleanSearchPath* CreateCleanSearchPath(int order, const QString& name, const QString& path,
                                           const QString& suffix, int version, const QString& module_name);
    qint64 UpdateSize();
    void SetCheckState(int state);

    QObject* m_parent;
    QString m_name;
    qint64 m_size = 0;
    QVector<CleanSearchPath*> m_paths;
    int m_check_state = 2;
    // Name and listed-file set of the module that holds the group, handed on
    // to its records; empty and null for a group made on its own.
    QString m_top_name;
    IdentitySet* m_seen = nullptr;
};
