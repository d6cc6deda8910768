#pragma once

#include <QObject>

class MainWindow;
class QTimer;
class ScannedUninstallTreeView;

namespace Ui {
class MainWindow;
}

// The installed programs (page_scanned_uninstall): how many there are and
// the space they take, the list with its uninstall buttons, and a rescan.
class PageUninstall : public QObject
{
    Q_OBJECT
public:
    explicit PageUninstall(MainWindow* main_window);

    void init_page();

    // Written by the view at each rebuild.
    int m_soft_count = 0;
    qint64 m_soft_size = 0;
    QTimer* m_scan_timer;
    MainWindow* m_main_window;
    Ui::MainWindow* ui;
    ScannedUninstallTreeView* m_view = nullptr;
    double m_scale;

public slots:
    void on_scanned_update();
    void on_check_change_update();
    void on_btn_reload_clicked();
    void on_timer_out();
    void on_scanned_finished();
    void on_btn_now_uninstall_clean_clicked();
};
