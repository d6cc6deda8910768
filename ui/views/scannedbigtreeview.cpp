#include "scannedbigtreeview.h"

#include "bigtreeitemdelegate.h"
#include "bigtreeview.h"
#include "bigtreeviewheader.h"
#include "cleansearchpath.h"
#include "enginelock.h"
#include "formatsize.h"
#include "guisecondlevel.h"
#include "guitoplevel.h"
#include "pathinfo.h"
#include "searchcentraldispatcher.h"

#include <QScrollBar>
#include <QStandardItemModel>

ScannedBigTreeView::ScannedBigTreeView(QWidget* parent_widget, QObject* owner)
    : QObject(owner), m_parent_widget(parent_widget), m_owner(owner)
{
}

void ScannedBigTreeView::InitView()
{
    m_model = new QStandardItemModel(m_owner);
    m_model->setColumnCount(1);
    m_view = new BigTreeView(m_parent_widget);
    m_view->setGeometry(10, 150, 650, 290);
    m_view->setItemDelegate(new BigTreeItemDelegate(m_view));
    m_view->setStyleSheet(tr("border:none;"));
    m_view->verticalScrollBar()->setStyleSheet(tr("border:none;"));
    m_view->setHeaderHidden(true);
    m_view->SetModel(m_model);
    m_view->viewport()->setAttribute(Qt::WA_Hover);
    m_view->setAttribute(Qt::WA_MouseTracking);
    m_root = m_model->invisibleRootItem();

    m_header_model = new QStandardItemModel(m_owner);
    m_header_view = new BigTreeViewHeader(m_parent_widget);
    m_header_view->setGeometry(13, 120, 640, 30);
    m_header_view->setItemDelegate(new BigTreeHeaderItemDelegate(m_header_view));
    m_header_view->setStyleSheet(QStringLiteral("border:none;"));
    m_header_view->setHeaderHidden(true);
    m_header_view->m_model = m_header_model;
    m_header_view->setModel(m_header_model);
    m_header_root = m_header_model->invisibleRootItem();
    QList<QStandardItem*> header;
    for (const QString& title : {QStringLiteral("名称"), QStringLiteral("大小"), QStringLiteral("操作")}) {
        header << new QStandardItem(title);
    }
    header.first()->setCheckable(true);
    header.first()->setCheckState(Qt::Unchecked);
    m_header_root->appendRow(header);
}

void ScannedBigTreeView::on_scanned_update()
{
    if (m_frozen) {
        m_rebuild_pending = true;
        return;
    }
    ResetModel();
    for (GuiTopLevel* module : qAsConst(SearchCentralDispatcher::GetInstance()->m_top_levels)) {
        if (module->m_name != QStringLiteral("大文件搬家")) {
            continue;
        }
        for (GuiSecondLevel* group : qAsConst(module->m_second_levels)) {
            auto* group_row = new QStandardItem(group->m_name + QLatin1Char(';') +
                                                QString::number(group->UpdateSize()) + QLatin1Char(';'));
            group_row->setCheckable(true);
            group_row->setCheckState(Qt::Unchecked);
            group_row->setData(QVariant::fromValue(group), Qt::UserRole + 1);
            // The rows start unchecked, and so do the records behind them: the
            // page counts checked records as the files the user chose.
            group->m_check_state = 0;
            for (CleanSearchPath* record : qAsConst(group->m_paths)) {
                // A worker may still be filling the record.
                EngineLocker lock(&record->m_lock);
                record->m_check_state = 0;
                for (PathInfo* info : qAsConst(record->m_path_infos)) {
                    info->m_check_state = 0;
                    auto* file_row = new QStandardItem(info->m_path + QLatin1Char(';') +
                                                       formatSize(info->m_size) + QLatin1Char(';'));
                    file_row->setCheckable(true);
                    file_row->setCheckState(Qt::Unchecked);
                    file_row->setData(QVariant::fromValue(info), Qt::UserRole + 1);
                    file_row->setData(info->m_path, Qt::ToolTipRole);
                    group_row->appendRow(file_row);
                }
            }
            m_root->appendRow(group_row);
        }
    }
    m_view->expandAll();
}

void ScannedBigTreeView::CollectCheckedLeaves(QStandardItem* item, QList<QStandardItem*>& list)
{
    if (!item) {
        return;
    }
    for (int row = 0; row < item->rowCount(); ++row) {
        QStandardItem* child = item->child(row, 0);
        if (!child) {
            continue;
        }
        if (child->hasChildren()) {
            CollectCheckedLeaves(child, list);
        } else if (child->parent() && child->checkState() != Qt::Unchecked) {
            // A top-level row is a group even when it has no files left;
            // its text is no path to move.
            list.append(child);
        }
    }
}

void ScannedBigTreeView::SetFrozen(bool frozen)
{
    m_frozen = frozen;
    if (!frozen && m_rebuild_pending) {
        m_rebuild_pending = false;
        on_scanned_update();
    }
}

void ScannedBigTreeView::ClearRows()
{
    if (m_frozen) {
        m_rebuild_pending = true;
        return;
    }
    ResetModel();
}

void ScannedBigTreeView::ResetModel()
{
    m_model->clear();
    m_model->setColumnCount(1);
    m_root = m_model->invisibleRootItem();
}
