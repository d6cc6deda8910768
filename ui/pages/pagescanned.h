#pragma once

#include <QObject>
#include <QString>

class MainWindow;
class QTimer;

namespace Ui {
class MainWindow;
}

// The C-drive junk results (page_scaned_c): totals, rescan and cleaning.
class PageScanned : public QObject
{
    Q_OBJECT
public:
    explicit PageScanned(MainWindow* main_window);

    void init_page();

    int m_report_count = 0;
    QTimer* m_delete_timer;
    QTimer* m_scan_timer;
    MainWindow* m_main_window;
    Ui::MainWindow* ui;
    double m_scale;

public slots:
    void on_scanned_update();
    void on_check_change_update();
    void on_btn_reload_clicked();
    void on_timer_out();
    void on_scanned_finished();
    void on_delete_timer_out();
    void on_delete_file_success(QString file_path);
    void on_btn_now_clean_clicked();
    void on_delete_file_finished();

private:
    void set_buttons_visible(bool visible);
};
