#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class QStandardItem;
class QStandardItemModel;
class QWidget;
class TreeView;

// Owner of the junk result tree: builds its rows from the engine's
// "C盘清理" module, one row per group and one per entry name.
class ScannedTreeView : public QObject
{
    Q_OBJECT
public:
    ScannedTreeView(QWidget* parent_widget, QObject* parent);
    ~ScannedTreeView() override;

    void InitView();
    void SetDetailsColor(const QColor& color);
    void SetBusy(bool busy);
    void SetScrollEnabled(bool enabled);
    // Drops every row, so that no row points at results the engine is
    // about to discard.
    void Clear();

    TreeView* m_view = nullptr;
    QStandardItemModel* m_model = nullptr;
    QMap<QString, QList<QStandardItem*>> m_name_rows;
    QWidget* m_parent_widget;
    QStandardItem* m_root = nullptr;

public slots:
    void on_scanned_update();
};
