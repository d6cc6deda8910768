#include "bigtreeitemdelegate.h"

#include "autoscreenzoom.h"

BigTreeItemDelegate::BigTreeItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_scale(GetScreenScale())
{
}

QSize BigTreeItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(int(30 * m_scale));
    return size;
}
