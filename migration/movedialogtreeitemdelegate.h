#pragma once

#include <QStyledItemDelegate>

// Rows of the move history: 30 pixels high at 100 % scale.
class MoveDialogTreeItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit MoveDialogTreeItemDelegate(QObject* parent = nullptr);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    double m_scale;
};

// The header row of the move history: 22 pixels high at 100 % scale.
class MoveDialogTreeHeaderItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit MoveDialogTreeHeaderItemDelegate(QObject* parent = nullptr);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    double m_scale;
};
