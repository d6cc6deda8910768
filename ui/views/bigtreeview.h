#pragma once

#include <QTreeView>
#include <QUrl>

#include <functional>

class QStandardItem;
class QStandardItemModel;

// The rows of the big-file results: groups with their files, each with a
// check box; a group has an expand arrow, a file a "show in folder" icon.
// Every row is painted here; the page sets the busy flag while it scans or
// moves, and then every press is ignored.
class BigTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit BigTreeView(QWidget* parent = nullptr);

    void SetModel(QStandardItemModel* model);

    bool m_busy = false;
    QStandardItemModel* m_model = nullptr;
    double m_scale;

    // Opens a folder in the file browser; tests replace it.
    std::function<bool(const QUrl&)> m_url_opener;

signals:
    void check_state_change();

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPixmap Image(const QString& path) const;
    void ToggleCheck(QStandardItem* item);
};
