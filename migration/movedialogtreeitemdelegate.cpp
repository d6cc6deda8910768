#include "movedialogtreeitemdelegate.h"

#include "autoscreenzoom.h"

MoveDialogTreeItemDelegate::MoveDialogTreeItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_scale(GetScreenScale())
{
}

QSize MoveDialogTreeItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(int(30 * m_scale));
    return size;
}

MoveDialogTreeHeaderItemDelegate::MoveDialogTreeHeaderItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_scale(GetScreenScale())
{
}

QSize MoveDialogTreeHeaderItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                                 const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(int(22 * m_scale));
    return size;
}
