#include "pageuninstall.h"

#include "autoscreenzoom.h"
#include "formatsize.h"
#include "guitoplevel.h"
#include "mainwindow.h"
#include "searchcentraldispatcher.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QTimer>

PageUninstall::PageUninstall(MainWindow* main_window)
    : QObject(main_window), m_main_window(main_window), ui(main_window->ui), m_scale(GetScreenScale())
{
    ui->icon_scanned_uninstall_gif->hide();
    m_scan_timer = new QTimer(this);
}

void PageUninstall::init_page()
{
    ui->uninstall_num_label->setText(QStringLiteral("0"));
    ui->uninstall_size_label->setText(QStringLiteral("0 GB"));
    connect(ui->btn_now_uninstall_clean, &QPushButton::clicked, this,
            &PageUninstall::on_btn_now_uninstall_clean_clicked);
    connect(m_scan_timer, &QTimer::timeout, this, &PageUninstall::on_timer_out);
}

void PageUninstall::on_scanned_update()
{
    qint64 total = 0;
    for (GuiTopLevel* module : SearchCentralDispatcher::GetInstance()->m_top_levels) {
        if (module->m_name == QStringLiteral("软件卸载"))
            total += module->UpdateSize();
    }
    m_soft_size = total;
    ui->uninstall_num_label->setText(QString::number(m_soft_count));
    ui->uninstall_size_label->setText(formatSize(m_soft_size));
}

void PageUninstall::on_btn_now_uninstall_clean_clicked()
{
    m_main_window->m_scan_mode = QStringLiteral("scanned_uninstall");
    m_main_window->set_menu_enabled(false);
    m_soft_count = 0;
    ui->btn_now_uninstall_clean->hide();
    ui->icon_scanned_uninstall_gif->show();
    on_scanned_update();
    m_scan_timer->start(2000);
}

void PageUninstall::on_timer_out()
{
    m_scan_timer->stop();
    SearchCentralDispatcher::GetInstance()->StartSearchI();
}

void PageUninstall::on_scanned_finished()
{
    if (m_main_window->m_scan_mode != QStringLiteral("scanned_uninstall"))
        return;
    m_main_window->set_menu_enabled(true);
    ui->icon_scanned_uninstall_gif->hide();
    ui->btn_now_uninstall_clean->show();
    on_scanned_update();
}

void PageUninstall::on_check_change_update() {}

void PageUninstall::on_btn_reload_clicked() {}
