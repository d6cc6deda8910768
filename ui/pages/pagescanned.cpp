#include "pagescanned.h"

#include "autoscreenzoom.h"
#include "cleansearchpath.h"
#include "formatsize.h"
#include "guisecondlevel.h"
#include "guitoplevel.h"
#include "mainwindow.h"
#include "searchcentraldispatcher.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QTimer>

PageScanned::PageScanned(MainWindow* main_window)
    : QObject(main_window), m_main_window(main_window), ui(main_window->ui), m_scale(GetScreenScale())
{
    ui->icon_scanning_scanned_gif->hide();
    ui->icon_deleting_scanned_gif->hide();
    m_scan_timer = new QTimer(this);
    m_delete_timer = new QTimer(this);
}

void PageScanned::init_page()
{
    ui->scanned_c_total_size_label->setText(QStringLiteral("0 GB"));
    ui->scanned_choose_num_label->setText(QStringLiteral("0"));
    ui->scanned_choose_size_label->setText(QStringLiteral("0 GB"));
    connect(ui->btn_reload, &QPushButton::clicked, this, &PageScanned::on_btn_reload_clicked);
    connect(ui->btn_now_clean, &QPushButton::clicked, this, &PageScanned::on_btn_now_clean_clicked);
    connect(m_scan_timer, &QTimer::timeout, this, &PageScanned::on_timer_out);
    connect(m_delete_timer, &QTimer::timeout, this, &PageScanned::on_delete_timer_out);
}

void PageScanned::on_check_change_update()
{
    qDebug() << "PageScanned on_check_change_update";
    qint64 total = 0;
    qint64 chosen_size = 0;
    int chosen_count = 0;
    for (GuiTopLevel* module : SearchCentralDispatcher::GetInstance()->m_top_levels) {
        if (module->m_name != QStringLiteral("C盘清理"))
            continue;
        total += module->UpdateSize();
        for (GuiSecondLevel* group : module->m_second_levels) {
            if (group->m_check_state != 2)
                continue;
            for (CleanSearchPath* record : group->m_paths) {
                if (record->m_check_state != 2)
                    continue;
                chosen_count += record->m_path_infos.size();
                chosen_size += record->m_size;
            }
        }
    }
    ui->scanned_c_total_size_label->setText(formatSize(total));
    ui->scanned_choose_num_label->setText(QString::number(chosen_count));
    ui->scanned_choose_size_label->setText(formatSize(chosen_size));
}

void PageScanned::on_scanned_update()
{
    on_check_change_update();
}

void PageScanned::on_btn_reload_clicked()
{
    qDebug() << "PageScanned on_btn_reload_clicked";
    m_main_window->m_scan_mode = QStringLiteral("scanned");
    m_main_window->set_menu_enabled(false);
    set_buttons_visible(false);
    ui->icon_scanning_scanned_gif->show();
    on_check_change_update();
    m_scan_timer->start(2000);
}

void PageScanned::on_timer_out()
{
    m_scan_timer->stop();
    SearchCentralDispatcher::GetInstance()->StartSearchC();
}

void PageScanned::on_scanned_finished()
{
    if (m_main_window->m_scan_mode != QStringLiteral("scanned"))
        return;
    m_main_window->set_menu_enabled(true);
    ui->icon_scanning_scanned_gif->hide();
    set_buttons_visible(true);
    on_check_change_update();
}

void PageScanned::set_buttons_visible(bool visible)
{
    for (QPushButton* button : {ui->btn_reload, ui->btn_now_clean}) {
        button->setEnabled(visible);
        button->setVisible(visible);
    }
}

// The cleaning run is filled in with the page's cleaning behaviour.
void PageScanned::on_delete_timer_out() {}
void PageScanned::on_delete_file_success(QString) {}
void PageScanned::on_btn_now_clean_clicked() {}
void PageScanned::on_delete_file_finished() {}
