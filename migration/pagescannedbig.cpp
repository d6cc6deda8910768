#include "pagescannedbig.h"

#include "autoscreenzoom.h"
#include "formatsize.h"
#include "guitoplevel.h"
#include "mainwindow.h"
#include "searchcentraldispatcher.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QStandardItem>
#include <QTimer>

PageScannedBig::PageScannedBig(MainWindow* main_window, QWidget* parent)
    : QWidget(parent), m_main_window(main_window), ui(main_window->ui), m_parent(parent), m_scale(GetScreenScale())
{
    hide();
    ui->icon_scanning_scanned_big_gif->hide();
    ui->icon_copying_gif->hide();
    m_timer = new QTimer(this);
}

void PageScannedBig::init_page()
{
    connect(m_timer, &QTimer::timeout, this, &PageScannedBig::on_timer_out);
    connect(ui->btn_reload_big, &QPushButton::clicked, this, &PageScannedBig::on_btn_reload_big);
    connect(ui->btn_now_big, &QPushButton::clicked, this, &PageScannedBig::on_btn_now_big_clicked);
    connect(ui->btn_scanned_other_location, &QPushButton::clicked, this,
            &PageScannedBig::on_btn_scanned_other_location_clicked);
    connect(ui->pushButton_2, &QPushButton::clicked, this, &PageScannedBig::on_btn_history);
    ui->move_location_label->setText(m_move_dir);
}

void PageScannedBig::update_counts(bool count_checked)
{
    qint64 total = 0;
    for (GuiTopLevel* module : SearchCentralDispatcher::GetInstance()->m_top_levels) {
        if (module->m_name == QStringLiteral("大文件搬家"))
            total += module->UpdateSize();
    }
    ui->scanned_big_size_label->setText(formatSize(total));
    Q_UNUSED(count_checked)
    ui->scanned_big_choose_number_label->setText(QStringLiteral("0"));
    ui->scanned_big_choose_size_label->setText(formatSize(0));
}

void PageScannedBig::refresh_results()
{
    update_counts(false);
}

void PageScannedBig::on_btn_reload_big()
{
    m_main_window->m_scan_mode = QStringLiteral("scanned_big");
    m_main_window->set_menu_enabled(false);
    ui->scanned_big_size_label->setText(QStringLiteral("0 GB"));
    ui->scanned_big_choose_number_label->setText(QStringLiteral("0"));
    ui->scanned_big_choose_size_label->setText(QStringLiteral("0 GB"));
    set_buttons_visible(false);
    ui->icon_scanning_scanned_big_gif->show();
    m_timer->start(2000);
}

void PageScannedBig::on_timer_out()
{
    m_timer->stop();
    SearchCentralDispatcher::GetInstance()->StartSearchB();
}

void PageScannedBig::on_scanned_finished()
{
    if (m_main_window->m_scan_mode != QStringLiteral("scanned_big"))
        return;
    m_main_window->set_menu_enabled(true);
    ui->icon_scanning_scanned_big_gif->hide();
    set_buttons_visible(true);
    update_counts(false);
}

void PageScannedBig::set_buttons_visible(bool visible)
{
    for (QPushButton* button : {ui->btn_now_big, ui->btn_reload_big}) {
        button->setEnabled(visible);
        button->setVisible(visible);
    }
}

// Moving, the target folder and the history are filled in with the page's
// migration behaviour.
void PageScannedBig::on_btn_now_big_clicked() {}
void PageScannedBig::on_btn_scanned_other_location_clicked() {}
void PageScannedBig::on_copy_file_success(QStandardItem*, QString) {}
void PageScannedBig::on_copy_file_finished() {}
void PageScannedBig::on_check_state_change() {}
void PageScannedBig::on_btn_history() {}
