#include "pagescanning.h"

#include "autoscreenzoom.h"
#include "formatsize.h"
#include "guitoplevel.h"
#include "mainwindow.h"
#include "searchcentraldispatcher.h"
#include "searchpathmanager.h"
#include "ui_mainwindow.h"

#include <QLabel>
#include <QDebug>
#include <QTimer>

namespace {

const char* const kWaiting = "等待扫描";
const char* const kRunning = "正在扫描";

} // namespace

PageScanning::PageScanning(MainWindow* main_window)
    : QObject(main_window), ui(main_window->ui), m_main_window(main_window), m_scale(GetScreenScale())
{
    m_scan_timer = new QTimer(this);
    m_clean_timer = new QTimer(this);
    ui->icon_scanning_gif->hide();
    ui->icon_deleting_scanning_gif->hide();

    connect(ui->scanning_c_btn1, &QPushButton::clicked, this, &PageScanning::scanning_c_btn_clicked);
    connect(ui->scanning_b_btn1, &QPushButton::clicked, this, &PageScanning::scanning_b_btn_clicked);
    connect(ui->scanning_p_btn1, &QPushButton::clicked, this, &PageScanning::scanning_p_btn_clicked);
    connect(ui->scanning_i_btn1, &QPushButton::clicked, this, &PageScanning::scanning_i_btn_clicked);
    connect(m_scan_timer, &QTimer::timeout, this, &PageScanning::on_timer_out);
    connect(m_clean_timer, &QTimer::timeout, this, &PageScanning::on_clean_timer_out);
    connect(ui->btn_clean_now_scanning, &QPushButton::clicked, this, &PageScanning::start_clean_all);
    connect(ui->btn_reload_scanning, &QPushButton::clicked, this, &PageScanning::start_scan);
}

void PageScanning::init_page()
{
    // The row spinners sit just left of the row buttons.
    QLabel** spinners[] = {&gif_c, &gif_b, &gif_p, &gif_i};
    QPushButton* buttons[] = {ui->scanning_c_btn1, ui->scanning_b_btn1, ui->scanning_p_btn1, ui->scanning_i_btn1};
    for (int i = 0; i < 4; ++i) {
        QLabel* spinner = new QLabel(ui->page_scanning);
        const QRect b = buttons[i]->geometry();
        spinner->setGeometry(b.x() - 22, b.y() + (b.height() - 18) / 2, 18, 18);
        spinner->setScaledContents(true);
        spinner->hide();
        *spinners[i] = spinner;
        buttons[i]->setText(QString::fromUtf8(kWaiting));
    }
    for (QLabel* size : {ui->scanning_c_size_label, ui->scanning_b_size_label, ui->scanning_p_size_label,
                         ui->scanning_i_size_label})
        size->setText(QStringLiteral("0 GB"));
    ui->tips_scanning_label->clear();
    ui->treeview_back1->lower();
}

void PageScanning::start_scan()
{
    m_main_window->m_scan_mode = QStringLiteral("scanning");
    m_main_window->m_scanned_all = false;
    m_main_window->set_menu_enabled(false);
    SearchCentralDispatcher::GetInstance()->ClearAllPathInfos();
    for (QLabel* size : {ui->scanning_c_size_label, ui->scanning_b_size_label, ui->scanning_p_size_label,
                         ui->scanning_i_size_label, ui->scanning_totoal_size_label, ui->scanning_total_b_size_label})
        size->setText(QStringLiteral("0 GB"));
    for (QPushButton* button : {ui->scanning_c_btn1, ui->scanning_b_btn1, ui->scanning_p_btn1, ui->scanning_i_btn1}) {
        button->setText(QString::fromUtf8(kWaiting));
        button->setStyleSheet(QStringLiteral("color:rgb(155,155,155)"));
    }
    ui->btn_clean_now_scanning->setEnabled(false);
    ui->btn_clean_now_scanning->hide();
    ui->btn_reload_scanning->setEnabled(false);
    ui->btn_reload_scanning->hide();
    ui->icon_scanning_gif->show();
    SearchPathManager::GetInstance()->ClearSearchPaths();
    m_progress_count = 1;
    m_scan_batch = 0;
    m_scan_timer->start(1000);
}

void PageScanning::on_timer_out()
{
    SearchCentralDispatcher* dispatcher = SearchCentralDispatcher::GetInstance();
    if (m_scan_batch != 4 && dispatcher->IsSearchQueueEmpty() && dispatcher->IsAllThreadsIdle())
        start_batch(++m_scan_batch);
    if (m_scan_batch == 4)
        m_scan_timer->stop();
}

void PageScanning::start_batch(int batch)
{
    QLabel* spinners[] = {gif_c, gif_b, gif_p, gif_i};
    QLabel* sizes[] = {ui->scanning_c_size_label, ui->scanning_b_size_label, ui->scanning_p_size_label,
                       ui->scanning_i_size_label};
    QPushButton* buttons[] = {ui->scanning_c_btn1, ui->scanning_b_btn1, ui->scanning_p_btn1, ui->scanning_i_btn1};
    for (QLabel* spinner : spinners)
        spinner->hide();
    const int row = batch - 1;
    sizes[row]->setText(QStringLiteral("0 GB"));
    buttons[row]->setText(QString::fromUtf8(kRunning));
    buttons[row]->setStyleSheet(QStringLiteral("color:rgb(17,17,17)"));
    spinners[row]->show();

    SearchCentralDispatcher* dispatcher = SearchCentralDispatcher::GetInstance();
    switch (batch) {
    case 1:
        dispatcher->StartSearchC();
        break;
    case 2:
        dispatcher->StartSearchB();
        break;
    case 3:
        dispatcher->StartSearchP();
        break;
    default:
        dispatcher->StartSearchI();
        break;
    }
    ui->icon_scanning_gif->show();
    dispatcher->StartSearch();
}

void PageScanning::on_search_path_finished()
{
    on_scanning_update();
    if (m_progress_count > 0)
        ++m_progress_count;
    ui->scanning_num_progress->setValue(m_progress_count);
    qDebug() << "m_scan_batch:" << m_scan_batch;

    SearchCentralDispatcher* dispatcher = SearchCentralDispatcher::GetInstance();
    if (!dispatcher->IsSearchQueueEmpty() || !dispatcher->IsAllThreadsIdle())
        return;
    if (m_scan_batch == 1)
        ui->scanning_c_btn1->setText(QStringLiteral("前往清理"));
    else if (m_scan_batch == 2)
        ui->scanning_b_btn1->setText(QStringLiteral("前往查看"));
    else if (m_scan_batch == 3)
        ui->scanning_p_btn1->setText(QStringLiteral("前往清理"));
}

void PageScanning::on_scanning_update()
{
    SearchCentralDispatcher* dispatcher = SearchCentralDispatcher::GetInstance();
    qint64 total = 0;
    for (GuiTopLevel* module : dispatcher->m_top_levels) {
        const qint64 size = module->UpdateSize();
        QLabel* label = nullptr;
        if (module->m_name == QStringLiteral("C盘清理"))
            label = ui->scanning_c_size_label;
        else if (module->m_name == QStringLiteral("大文件搬家"))
            label = ui->scanning_b_size_label;
        else if (module->m_name == QStringLiteral("隐私清理"))
            label = ui->scanning_p_size_label;
        else if (module->m_name == QStringLiteral("软件卸载"))
            label = ui->scanning_i_size_label;
        if (label)
            label->setText(formatSize(size));
        total += size;
    }
    ui->scanning_totoal_size_label->setText(formatSize(total));
    ui->scanning_total_b_size_label->setText(formatSize(dispatcher->GetCheckedSizeByModuleName(QStringLiteral("隐私清理"))
                                                        + dispatcher->GetCheckedSizeByModuleName(QStringLiteral("C盘清理"))));
}

void PageScanning::on_parse_finished()
{
    m_progress_max = SearchCentralDispatcher::GetInstance()->m_search_path_count;
    ui->scanning_num_progress->setMaximum(m_progress_max);
    ui->scanning_num_progress->setValue(0);
    ui->tips_scanning_label->setText(QStringLiteral("扫描完成"));
}

void PageScanning::on_scanned_file_path(QString file_path)
{
    ui->tips_scanning_label->setText(file_path);
}

void PageScanning::on_scanned_finished()
{
    if (m_main_window->m_scan_mode != QStringLiteral("scanning") || m_scan_batch != 4)
        return;
    for (QLabel* spinner : {gif_c, gif_b, gif_p, gif_i})
        spinner->hide();
    ui->icon_scanning_gif->hide();
    m_main_window->set_menu_enabled(true);
    ui->btn_reload_scanning->setEnabled(true);
    ui->btn_reload_scanning->show();
    ui->btn_clean_now_scanning->setEnabled(true);
    ui->btn_clean_now_scanning->show();
    const QString done = QStringLiteral("color: rgb(60,106,222);");
    ui->scanning_c_btn1->setText(QStringLiteral("前往清理"));
    ui->scanning_b_btn1->setText(QStringLiteral("前往查看"));
    ui->scanning_p_btn1->setText(QStringLiteral("前往清理"));
    ui->scanning_i_btn1->setText(QStringLiteral("前往查看"));
    for (QPushButton* button : {ui->scanning_c_btn1, ui->scanning_b_btn1, ui->scanning_p_btn1, ui->scanning_i_btn1})
        button->setStyleSheet(done);
    m_progress_count = 0;
    ui->scanning_num_progress->setValue(0);
    ui->tips_scanning_label->clear();
}

// Row buttons, the cleaning run and its reports are filled in with the
// page's cleaning behaviour.
void PageScanning::scanning_c_btn_clicked() {}
void PageScanning::scanning_b_btn_clicked() {}
void PageScanning::scanning_p_btn_clicked() {}
void PageScanning::scanning_i_btn_clicked() {}
void PageScanning::on_clean_timer_out() {}
void PageScanning::start_clean_all() {}
void PageScanning::on_delete_file_success(QString) {}
void PageScanning::on_delete_file_finished() {}
