#pragma once

#include <QList>
#include <QObject>
#include <QString>

class CleanSearchPath;
class DialogTreeView;
class QStandardItem;
class QStandardItemModel;
class QWidget;

// Owner of the file list of the details dialog: one row per file of every
// entry of one name, "path;size".
class DialogUiTreeView : public QObject
{
    Q_OBJECT
public:
    DialogUiTreeView(QWidget* host, QObject* owner);

    // Builds the view on the host widget and fills it for `name`.
    void SetName(const QString& name);

    QWidget* m_host;
    QStandardItemModel* m_model = nullptr;
    DialogTreeView* m_view = nullptr;
    QStandardItem* m_root = nullptr;
    QObject* m_owner;
    QString m_name;
    QList<CleanSearchPath*> m_records;
    double m_scale;

signals:
    void check_state_change();

public slots:
    void on_scanned_update();
};
