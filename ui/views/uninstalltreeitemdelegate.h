#pragma once

#include <QStyledItemDelegate>

// Row height of the installed programs: 42 pixels at 100 %.
class UninstallTreeItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    UninstallTreeItemDelegate(QObject* parent, double scale);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    double m_scale;
};

// The header row keeps its base size.
class UninstallTreeHeaderItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
};
