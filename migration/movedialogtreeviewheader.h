#pragma once

#include <QTreeView>

class QStandardItemModel;

// The column titles above the move history, drawn as a one-row tree.
class MoveDialogTreeViewHeader : public QTreeView
{
    Q_OBJECT
public:
    explicit MoveDialogTreeViewHeader(QWidget* parent = nullptr);

    QStandardItemModel* m_model = nullptr;
    double m_scale;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
};
