#include "uninstalltreeviewheader.h"

#include <QPainter>

UninstallTreeViewHeader::UninstallTreeViewHeader(QWidget* parent, QStandardItemModel* model, double scale)
    : QTreeView(parent), m_model(model), m_scale(scale)
{
}

void UninstallTreeViewHeader::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    if (!index.isValid())
        return;
    const double s = m_scale;
    const QRect r = option.rect;
    painter->save();
    const QBrush band(QColor(QStringLiteral("#E5ECFD")), Qt::SolidPattern);
    painter->setPen(QPen(band, 10, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(band);
    painter->drawRect(QRectF(0, 0, 650 * s, 25 * s));

    QFont font(tr("Microsoft YaHei"));
    font.setPointSize(12);
    painter->setFont(font);
    painter->setPen(QColor(96, 101, 111));
    const QStringList captions = index.data(Qt::DisplayRole).toString().split(QLatin1Char(';'));
    const double xs[] = {double(int(15 * s)), 270 * s, 430 * s, 560 * s};
    const int baseline = int(r.y() + int(3 * s) + 17 * s);
    for (int i = 0; i < 4; ++i)
        painter->drawText(int(r.x() + xs[i]), baseline, captions.value(i));
    painter->restore();
}

// The header is a picture: it neither selects nor expands.
void UninstallTreeViewHeader::mousePressEvent(QMouseEvent*) {}

void UninstallTreeViewHeader::mouseDoubleClickEvent(QMouseEvent*) {}
