#include "treeitemdelegate.h"

#include <QDebug>

TreeItemDelegate::TreeItemDelegate(double scale, QObject* parent)
    : QStyledItemDelegate(parent), m_scale(scale)
{
}

QSize TreeItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(int(30 * m_scale));
    qDebug() << "TreeView::sizeHint:" << index.row() << index.column() << size;
    return size;
}
