#pragma once

#include <QTreeView>

class QStandardItemModel;

// The column titles above the big-file rows, drawn as a one-row tree.
class BigTreeViewHeader : public QTreeView
{
    Q_OBJECT
public:
    explicit BigTreeViewHeader(QWidget* parent = nullptr);

    QStandardItemModel* m_model = nullptr;
    double m_scale;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
