#pragma once

#include <QTreeView>

class QStandardItemModel;

// The list of recorded moves; a press on a row's "还原" puts its file back.
class MoveDialogTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit MoveDialogTreeView(QWidget* parent = nullptr);

    QStandardItemModel* m_model = nullptr;
    double m_scale;

signals:
    void tree_view_check_state_changed();

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
};
