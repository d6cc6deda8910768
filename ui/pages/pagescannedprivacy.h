#pragma once

#include <QObject>
#include <QString>

class MainWindow;
class QTimer;

namespace Ui {
class MainWindow;
}

// The privacy and cache results (page_scaned_privacy).
class PageScannedPrivacy : public QObject
{
    Q_OBJECT
public:
    explicit PageScannedPrivacy(MainWindow* main_window);

    void init_page();
    // Found total, chosen count and chosen size of the privacy module.
    void update_totals();

    QTimer* m_scan_timer = nullptr;
    QTimer* m_delete_timer = nullptr;
    MainWindow* m_main_window;
    Ui::MainWindow* ui;
    int m_report_count = 0;
    double m_scale;

public slots:
    void on_timer_out();
    void on_scanned_finished();
    void on_btn_privacy_reload();
    void on_btn_privacy_clean_clicked();
    void on_delete_timer_out();
    void on_delete_file_finished();
    void on_delete_file_success(QString file_path);
    void on_check_state_change();
    // Every finished search path: totals, then the view.
    void on_scanned_update();

private:
    void set_buttons_visible(bool visible);
};
