#include "scannedprivacytreeview.h"

#include "autoscreenzoom.h"
#include "cleansearchpath.h"
#include "formatsize.h"
#include "guisecondlevel.h"
#include "guitoplevel.h"
#include "privacytreeitemdelegate.h"
#include "privacytreeview.h"
#include "searchcentraldispatcher.h"

#include <QDebug>
#include <QScrollBar>
#include <QStandardItemModel>

ScannedPrivacyTreeView::ScannedPrivacyTreeView(QWidget* parent_widget, QObject* parent)
    : QObject(parent), m_parent_widget(parent_widget)
{
}

ScannedPrivacyTreeView::~ScannedPrivacyTreeView()
{
    delete m_model;
}

void ScannedPrivacyTreeView::InitView()
{
    m_model = new QStandardItemModel();
    m_model->setColumnCount(1);
    m_root = m_model->invisibleRootItem();
    m_view = new PrivacyTreeView(m_parent_widget, m_model, GetScreenScale());
    m_view->setModel(m_model);
    m_view->setGeometry(10, 120, 650, 345);
    m_view->setStyleSheet(tr("border:none;"));
    m_view->verticalScrollBar()->setStyleSheet(PrivacyTreeView::ScrollBarStyleSheet());
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setHeaderHidden(true);
    m_view->setItemDelegate(new PrivacyTreeItemDelegate(m_view->m_scale, m_view));
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->expandAll();
}

void ScannedPrivacyTreeView::SetDetailsColor(const QColor& color)
{
    m_view->m_details_color = color;
    m_view->viewport()->update();
}

void ScannedPrivacyTreeView::SetScrollEnabled(bool enabled)
{
    m_view->verticalScrollBar()->setEnabled(enabled);
}

void ScannedPrivacyTreeView::Clear()
{
    m_model->clear();
    m_model->setColumnCount(1);
    m_name_rows.clear();
    m_root = m_model->invisibleRootItem();
}

void ScannedPrivacyTreeView::on_scanned_update()
{
    // The rows are made anew; keep the reader where he was.
    const int scrolled = m_view->verticalScrollBar()->value();
    Clear();
    SearchCentralDispatcher* dispatcher = SearchCentralDispatcher::GetInstance();
    for (GuiTopLevel* module : qAsConst(dispatcher->m_top_levels)) {
        if (module->m_name != QStringLiteral("隐私清理"))
            continue;
        for (GuiSecondLevel* group : qAsConst(module->m_second_levels)) {
            auto* group_row = new QStandardItem(group->m_name + QLatin1Char(';') + tr("预计可释放") +
                                                QLatin1Char(';') + formatSize(group->UpdateSize()));
            group_row->setCheckable(true);
            group_row->setEditable(false);
            group_row->setData(QVariant::fromValue(group), PrivacyTreeView::kRecordRole);
            for (CleanSearchPath* record : qAsConst(group->m_paths)) {
                const auto known = m_name_rows.constFind(record->m_name);
                if (known != m_name_rows.constEnd()) {
                    // Listed already (its size counts this record too): the
                    // row also answers for this record's check box.
                    QStandardItem* row = known.value().first();
                    QVector<CleanSearchPath*> records = PrivacyTreeView::RecordsOf(row);
                    records.append(record);
                    row->setData(QVariant::fromValue(records), PrivacyTreeView::kMergedRole);
                    continue;
                }
                auto* row = new QStandardItem(record->m_name + QLatin1Char(';') + QLatin1Char(';') +
                                              QString::number(dispatcher->GetSizeByName(record->m_name)));
                row->setCheckable(true);
                row->setEditable(false);
                row->setData(QVariant::fromValue(record), PrivacyTreeView::kRecordRole);
                row->setData(QVariant::fromValue(QVector<CleanSearchPath*>{record}),
                             PrivacyTreeView::kMergedRole);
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
