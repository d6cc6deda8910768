#include "scannedtreeview.h"

#include "autoscreenzoom.h"
#include "cleansearchpath.h"
#include "formatsize.h"
#include "guisecondlevel.h"
#include "guitoplevel.h"
#include "searchcentraldispatcher.h"
#include "treeitemdelegate.h"
#include "treeview.h"

#include <QDebug>
#include <QScrollBar>
#include <QStandardItemModel>

ScannedTreeView::ScannedTreeView(QWidget* parent_widget, QObject* parent)
    : QObject(parent), m_parent_widget(parent_widget)
{
}

ScannedTreeView::~ScannedTreeView()
{
    delete m_model;
}

void ScannedTreeView::InitView()
{
    m_model = new QStandardItemModel();
    m_model->setColumnCount(1);
    m_root = m_model->invisibleRootItem();
    m_view = new TreeView(m_parent_widget, m_model, GetScreenScale());
    m_view->setModel(m_model);
    m_view->setGeometry(10, 120, 650, 320);
    m_view->setStyleSheet(QStringLiteral("border:none;background-color:transparent;"));
    m_view->verticalScrollBar()->setStyleSheet(TreeView::ScrollBarStyleSheet());
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setHeaderHidden(true);
    m_view->setItemDelegate(new TreeItemDelegate(m_view->m_scale, m_view));
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->expandAll();
}

void ScannedTreeView::SetDetailsColor(const QColor& color)
{
    m_view->m_details_color = color;
    m_view->viewport()->update();
}

void ScannedTreeView::SetBusy(bool busy)
{
    m_view->m_busy = busy;
}

void ScannedTreeView::SetScrollEnabled(bool enabled)
{
    m_view->verticalScrollBar()->setEnabled(enabled);
}

void ScannedTreeView::Clear()
{
    m_model->clear();
    m_model->setColumnCount(1);
    m_name_rows.clear();
    m_root = m_model->invisibleRootItem();
}

void ScannedTreeView::on_scanned_update()
{
    qDebug() << "ScannedTreeView::on_scanned_update 会多次进来";
    // The rows are made anew; keep the reader where he was.
    const int scrolled = m_view->verticalScrollBar()->value();
    Clear();
    for (GuiTopLevel* module : qAsConst(SearchCentralDispatcher::GetInstance()->m_top_levels)) {
        if (module->m_name != QStringLiteral("C盘清理"))
            continue;
        for (GuiSecondLevel* group : qAsConst(module->m_second_levels)) {
            auto* group_row = new QStandardItem(group->m_name + QLatin1Char(';') + tr("预计可释放")
                                                + QLatin1Char(';') + formatSize(group->UpdateSize()));
            group_row->setCheckable(true);
            group_row->setEditable(false);
            group_row->setData(QVariant::fromValue(group), TreeView::kRecordRole);
            for (CleanSearchPath* record : qAsConst(group->m_paths)) {
                qDebug() << "clean_search->m_name" << record->m_name;
                const auto known = m_name_rows.constFind(record->m_name);
                if (known != m_name_rows.constEnd()) {
                    // The same name under any group of this rebuild: one row, sizes added.
                    QStandardItem* row = known.value().first();
                    QStringList fields = TreeView::SplitFields(row->text(), 3);
                    fields[2] = QString::number(fields[2].toLongLong() + record->GetSize());
                    row->setText(fields.join(QLatin1Char(';')));
                    QVector<CleanSearchPath*> merged = TreeView::RecordsOf(row);
                    merged.append(record);
                    row->setData(QVariant::fromValue(merged), TreeView::kMergedRole);
                    continue;
                }
                auto* row = new QStandardItem(record->m_name + QLatin1Char(';') + QLatin1Char(';')
                                              + QString::number(record->GetSize()));
                row->setCheckable(true);
                row->setEditable(false);
                row->setData(QVariant::fromValue(record), TreeView::kRecordRole);
                row->setData(QVariant::fromValue(QVector<CleanSearchPath*>{record}), TreeView::kMergedRole);
                group_row->appendRow(row);
                m_name_rows.insert(record->m_name, {row});
            }
            m_root->appendRow(group_row);
        }
    }
    m_view->SyncChecksFromRecords();
    m_view->expandAll();
    m_view->verticalScrollBar()->setValue(scrolled);
}
