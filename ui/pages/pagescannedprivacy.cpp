#include "pagescannedprivacy.h"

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

PageScannedPrivacy::PageScannedPrivacy(MainWindow* main_window)
    : QObject(main_window), m_main_window(main_window), ui(main_window->ui), m_scale(GetScreenScale())
{
    ui->icon_scanning_scanned_privacy_gif->hide();
    ui->icon_deleting_scanned_privacy_gif->hide();
}

void PageScannedPrivacy::init_page()
{
    m_scan_timer = new QTimer(this);
    m_delete_timer = new QTimer(this);
    ui->privacy_total_size_label->setText(QStringLiteral("0 GB"));
    ui->privacy_num_label->setText(QStringLiteral("0"));
    ui->privacy_size_label->setText(QStringLiteral("0 GB"));
    connect(ui->btn_privacy_reload, &QPushButton::clicked, this, &PageScannedPrivacy::on_btn_privacy_reload);
    connect(ui->btn_privacy_now_clean, &QPushButton::clicked, this, &PageScannedPrivacy::on_btn_privacy_clean_clicked);
    connect(m_scan_timer, &QTimer::timeout, this, &PageScannedPrivacy::on_timer_out);
    connect(m_delete_timer, &QTimer::timeout, this, &PageScannedPrivacy::on_delete_timer_out);
}

void PageScannedPrivacy::update_totals()
{
    qint64 total = 0;
    qint64 chosen_size = 0;
    int chosen_count = 0;
    for (GuiTopLevel* module : SearchCentralDispatcher::GetInstance()->m_top_levels) {
        if (module->m_name != QStringLiteral("隐私清理"))
            continue;
        total += module->UpdateSize();
        for (GuiSecondLevel* group : module->m_second_levels) {
            if (group->m_check_state != 1 && group->m_check_state != 2)
                continue;
            for (CleanSearchPath* record : group->m_paths) {
                if (record->m_check_state != 1 && record->m_check_state != 2)
                    continue;
                chosen_count += record->m_path_infos.size();
                chosen_size += record->m_size;
            }
        }
    }
    ui->privacy_total_size_label->setText(formatSize(total));
    ui->privacy_num_label->setText(QString::number(chosen_count));
    ui->privacy_size_label->setText(formatSize(chosen_size));
}

void PageScannedPrivacy::on_scanned_update()
{
    update_totals();
}

void PageScannedPrivacy::on_check_state_change()
{
    update_totals();
}

void PageScannedPrivacy::on_btn_privacy_reload()
{
    m_main_window->m_scan_mode = QStringLiteral("scanned_privacy");
    m_main_window->set_menu_enabled(false);
    set_buttons_visible(false);
    ui->icon_scanning_scanned_privacy_gif->show();
    update_totals();
    m_scan_timer->start(2000);
}

void PageScannedPrivacy::on_timer_out()
{
    m_scan_timer->stop();
    SearchCentralDispatcher::GetInstance()->StartSearchP();
}

void PageScannedPrivacy::on_scanned_finished()
{
    if (m_main_window->m_scan_mode != QStringLiteral("scanned_privacy"))
        return;
    m_main_window->set_menu_enabled(true);
    ui->icon_scanning_scanned_privacy_gif->hide();
    set_buttons_visible(true);
    update_totals();
}

void PageScannedPrivacy::set_buttons_visible(bool visible)
{
    for (QPushButton* button : {ui->btn_privacy_reload, ui->btn_privacy_now_clean}) {
        button->setEnabled(visible);
        button->setVisible(visible);
    }
}

// The cleaning run is filled in with the page's cleaning behaviour.
void PageScannedPrivacy::on_btn_privacy_clean_clicked() {}
void PageScannedPrivacy::on_delete_timer_out() {}
void PageScannedPrivacy::on_delete_file_finished() {}
void PageScannedPrivacy::on_delete_file_success(QString) {}
