#include "treeview.h"

#include "cleansearchpath.h"
#include "formatsize.h"
#include "mydialog.h"

#include <QDebug>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItem>
#include <QStandardItemModel>

namespace {

const QString kCheckTrue = QStringLiteral(":/images/resource/icon_check_true.png");
const QString kCheck = QStringLiteral(":/images/resource/icon_check.png");
const QString kArrowUp = QStringLiteral(":/images/resource/btn_up.png");
const QString kArrowDown = QStringLiteral(":/images/resource/btn_down.png");

} // namespace

TreeView::TreeView(QWidget* parent, QStandardItemModel* model, double scale) : ResultTreeView(parent, model, scale)
{
}

QRect TreeView::CheckHitRect(const QModelIndex& index) const
{
    const double s = m_scale;
    const QRect v = visualRect(index);
    const QSize box = ScaledImage(kCheckTrue, 1).size();
    const double b = Depth(index) == 1 ? 30 * s : 0;
    return CornerRect(b - 5 * s, v.y() - 5 * s, v.x() + (box.width() + 5) * s, v.y() + (box.height() + 5) * s);
}

QRect TreeView::ArrowHitRect(const QModelIndex& index) const
{
    const double s = m_scale;
    const QRect v = visualRect(index);
    const QSize arrow = ScaledImage(kArrowUp, 1).size();
    return CornerRect(v.x() + v.width() - (arrow.width() + 20) * s, v.y() - 10 * s, v.x() + v.width() + 5 * s,
                      v.y() + (arrow.height() + 5) * s);
}

QRect TreeView::DetailsHitRect(const QModelIndex& index) const
{
    const double s = m_scale;
    const QRect v = visualRect(index);
    return CornerRect(v.x() + v.width() - 60 * s, v.y() - 5 * s, v.x() + v.width(), v.y() + v.height() + 5 * s);
}

void TreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid())
        return;
    const int depth = Depth(index);
    QStandardItem* item = m_model->itemFromIndex(index);
    if (depth > 1 || !item)
        return;

    const double s = m_scale;
    const QRect r = option.rect;
    const int baseline = r.y() + int(22 * s);
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing);
    const QStringList fields = SplitFields(item->text(), 3);
    const QPixmap check = ScaledImage(item->checkState() != Qt::Unchecked ? kCheckTrue : kCheck, s);
    QFont font(tr("Microsoft YaHei"));

    if (depth == 0) {
        const QPixmap arrow = ScaledImage(isExpanded(index) ? kArrowUp : kArrowDown, s);
        const int indent = int(10 * s);
        const int t = int(5 * s + check.width() + indent);
        painter->drawPixmap(r.x() + indent, r.y() + int(check.height() / 2 + 3 * s), check);
        font.setPointSize(12);
        painter->setFont(font);
        painter->setPen(QColor(51, 51, 51));
        // A long group name ends in an ellipsis before the next field.
        const QFontMetrics metrics(font);
        painter->drawText(r.x() + t, baseline, metrics.elidedText(fields[0], Qt::ElideRight, int(360 * s)));
        // The caption in a smaller size, so that it ends before the size.
        QFont caption = font;
        caption.setPointSize(10);
        painter->setFont(caption);
        painter->setPen(QColor(96, 101, 111));
        painter->drawText(r.x() + t + int(370 * s), baseline, fields[1]);
        painter->setFont(font);
        painter->setPen(QColor(254, 89, 89));
        painter->drawText(r.x() + t + int(450 * s), baseline, fields[2]);
        painter->drawPixmap(r.x() + t + int(580 * s), r.y() + int(5 * s), arrow);
    } else {
        const int d = int(25 * s + int(10 * s));
        const int t = int(5 * s + d + check.width());
        painter->drawPixmap(r.x() + d, r.y() + int(check.height() / 2 + 4 * s), check);
        font.setPointSize(9);
        painter->setFont(font);
        painter->setPen(QColor(96, 101, 111));
        // The name may run up to the next field drawn: field 1 when there
        // is one, else the size.
        const int room = fields[1].isEmpty() ? int(482 * s) - t - int(10 * s) : int(350 * s);
        const QFontMetrics metrics(font);
        painter->drawText(r.x() + t, baseline, metrics.elidedText(fields[0], Qt::ElideRight, room));
        painter->drawText(r.x() + t + int(360 * s), baseline, fields[1]);
        bool ok = false;
        const qint64 size = fields[2].toLongLong(&ok);
        painter->drawText(r.x() + int(482 * s), baseline, formatSize(ok ? size : 0));
        painter->setPen(m_details_color);
        painter->drawText(r.x() + int(600 * s), baseline, QStringLiteral("详情"));
    }
    painter->restore();
}

void TreeView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->pos();
    const QModelIndex index = indexAt(pos);
    qDebug() << "TreeView::mousePressEvent:" << index.row() << index.column();
    if (!index.isValid() || index.column() != 0)
        return;
    QStandardItem* item = m_model->itemFromIndex(index);

    const QRect check = CheckHitRect(index);
    if (check.contains(pos)) {
        const bool toggled = ToggleCheck(item);
        qDebug() << "TreeView::mousePressEvent check" << check << toggled;
        if (toggled)
            emit check_state_change();
        viewport()->update();
        return;
    }

    if (m_busy)
        return;
    qDebug() << "TreeView::mousePressEvent" << visualRect(index);
    const int depth = Depth(index);
    if (depth == 0 && ArrowHitRect(index).contains(pos)) {
        setExpanded(index, !isExpanded(index));
        viewport()->update();
    } else if (depth == 1 && DetailsHitRect(index).contains(pos)) {
        if (CleanSearchPath* record = EntryOf(item))
            OpenDetails(record);
    }
}

void TreeView::OpenDetails(CleanSearchPath* record)
{
    qDebug() << "弹出窗口";
    // The rows may be rebuilt while the dialog runs; nothing of them is
    // used afterwards.
    auto* dialog = new mydialog(record->m_module_name, record->m_name, this);
    dialog->setModal(true);
    dialog->setWindowFlags(dialog->windowFlags() | Qt::FramelessWindowHint);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    dialog->exec();
    dialog->deleteLater();
}

void TreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex under = indexAt(event->pos());
    const QModelIndex index = under.sibling(under.row(), 0);
    if (index.isValid())
        setExpanded(index, !isExpanded(index));
}
