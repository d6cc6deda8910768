#include "uninstalltreeitemdelegate.h"

UninstallTreeItemDelegate::UninstallTreeItemDelegate(QObject* parent, double scale)
    : QStyledItemDelegate(parent), m_scale(scale)
{
}

QSize UninstallTreeItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(int(42 * m_scale));
    return size;
}
