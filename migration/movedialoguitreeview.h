#pragma once

#include <QList>
#include <QObject>

class HistoryItem;
class MoveDialogTreeView;
class MoveDialogTreeViewHeader;
class QStandardItem;
class QStandardItemModel;
class QWidget;

// Owns the two views of the move history (rows and header) and their models.
class MoveDialogUiTreeView : public QObject
{
    Q_OBJECT
public:
    MoveDialogUiTreeView(QWidget* parent_widget, QObject* owner);
    ~MoveDialogUiTreeView() override;

    void InitView();

    QWidget* m_parent_widget;
    QStandardItemModel* m_model = nullptr;
    MoveDialogTreeView* m_view = nullptr;
    QStandardItem* m_root = nullptr;
    QObject* m_owner;
    QList<HistoryItem*> m_items;
    double m_scale;
    QStandardItemModel* m_header_model = nullptr;
    MoveDialogTreeViewHeader* m_header_view = nullptr;
    QStandardItem* m_header_root = nullptr;

signals:
    void check_state_change();

public slots:
    void on_scanned_update();
};
