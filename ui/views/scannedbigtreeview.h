#pragma once

#include <QList>
#include <QObject>

class BigTreeView;
class BigTreeViewHeader;
class QStandardItem;
class QStandardItemModel;
class QWidget;

// Owns the big-file rows and their header and rebuilds the rows from the
// scan results of "大文件搬家", all unchecked, records included.
//
// While the page moves files, a worker thread reads the text of the queued
// rows: the rows are then frozen, and a rebuild or clear asked for meanwhile
// runs when they thaw.
class ScannedBigTreeView : public QObject
{
    Q_OBJECT
public:
    ScannedBigTreeView(QWidget* parent_widget, QObject* owner);

    void InitView();
    // Appends every leaf below `item` (depth first, in row order) that is
    // checked or partly checked; an item with children is never appended, nor
    // is a top-level (group) row without files.
    static void CollectCheckedLeaves(QStandardItem* item, QList<QStandardItem*>& list);

    void SetFrozen(bool frozen);
    bool IsFrozen() const { return m_frozen; }
    // Drops every row (a new scan is about to discard the records).
    void ClearRows();

    QStandardItemModel* m_model = nullptr;
    BigTreeView* m_view = nullptr;
    QWidget* m_parent_widget;
    QStandardItem* m_root = nullptr;
    QObject* m_owner;
    QStandardItemModel* m_header_model = nullptr;
    BigTreeViewHeader* m_header_view = nullptr;
    QStandardItem* m_header_root = nullptr;

public slots:
    void on_scanned_update();

private:
    void ResetModel();

    bool m_frozen = false;
    bool m_rebuild_pending = false;
};
