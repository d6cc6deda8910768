#pragma once

#include <QStyledItemDelegate>

// Fixes the row height of the junk result tree.
class TreeItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    TreeItemDelegate(double scale, QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    double m_scale;
};
