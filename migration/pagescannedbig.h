#pragma once

#include <QString>
#include <QWidget>

class MainWindow;
class QStandardItem;
class QTimer;

namespace Ui {
class MainWindow;
}

// The big-file results (page_scaned_big): scan, choose, move to another drive.
// A widget only so that it can parent the folder and history dialogs; it is
// never shown itself.
class PageScannedBig : public QWidget
{
    Q_OBJECT
public:
    PageScannedBig(MainWindow* main_window, QWidget* parent);

    void init_page();
    void update_counts(bool count_checked);
    void refresh_results();

    MainWindow* m_main_window;
    Ui::MainWindow* ui;
    QWidget* m_parent;
    QTimer* m_timer;
    QString m_move_dir;
    double m_scale;

public slots:
    void on_scanned_finished();
    void on_timer_out();
    void on_btn_reload_big();
    void on_btn_now_big_clicked();
    void on_btn_scanned_other_location_clicked();
    void on_copy_file_success(QStandardItem* item, QString file_new_path);
    void on_copy_file_finished();
    void on_check_state_change();
    void on_btn_history();

private:
    void set_buttons_visible(bool visible);
};
