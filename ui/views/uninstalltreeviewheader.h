#pragma once

#include <QTreeView>

class QStandardItemModel;

// The column captions above the installed programs, drawn on a light band:
// one item whose text packs the captions joined by ";".
class UninstallTreeViewHeader : public QTreeView
{
    Q_OBJECT
public:
    UninstallTreeViewHeader(QWidget* parent, QStandardItemModel* model, double scale);

    QStandardItemModel* m_model;
    double m_scale;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
