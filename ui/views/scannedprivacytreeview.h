#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class PrivacyTreeView;
class QStandardItem;
class QStandardItemModel;
class QWidget;

// Owner of the privacy result tree: builds its rows from the engine's
// "隐私清理" module, one row per group and one per entry name. An entry
// name is listed once, under the first group that has it, with the size of
// every record of that name; its row stands for all those records, so that
// unticking it keeps every one of them.
class ScannedPrivacyTreeView : public QObject
{
    Q_OBJECT
public:
    ScannedPrivacyTreeView(QWidget* parent_widget, QObject* parent);
    ~ScannedPrivacyTreeView() override;

    void InitView();
    void SetDetailsColor(const QColor& color);
    void SetScrollEnabled(bool enabled);
    // Drops every row, so that no row points at results the engine is
    // about to discard.
    void Clear();

    PrivacyTreeView* m_view = nullptr;
    QStandardItemModel* m_model = nullptr;
    QMap<QString, QList<QStandardItem*>> m_name_rows;
    QWidget* m_parent_widget;
    QStandardItem* m_root = nullptr;

public slots:
    void on_scanned_update();
};
