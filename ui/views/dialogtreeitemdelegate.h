#pragma once

#include <QStyledItemDelegate>

// Row height of the details dialog's file list.
class DialogTreeItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    DialogTreeItemDelegate(double scale, QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    double m_scale;
};
