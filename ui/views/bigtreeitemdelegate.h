#pragma once

#include <QStyledItemDelegate>

// Rows of the big-file tree: 30 pixels high at 100 % scale.
class BigTreeItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit BigTreeItemDelegate(QObject* parent = nullptr);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    double m_scale;
};

// The one-row header of the big-file tree keeps the standard row size.
class BigTreeHeaderItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
};
