#include "dialogtreeitemdelegate.h"

DialogTreeItemDelegate::DialogTreeItemDelegate(double scale, QObject* parent)
    : QStyledItemDelegate(parent), m_scale(scale)
{
}

QSize DialogTreeItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(int(30 * m_scale));
    return size;
}
