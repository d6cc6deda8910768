// The installed-software scan over registry fixture files.
#include "cleansearchpath.h"
#include "enginetestutil.h"
#include "pathinfo.h"
#include "registry.h"
#include "searchcentraldispatcher.h"
#include "searchthreadmanager.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using enginetest::writeFile;
using enginetest::writeSized;

namespace {

QString quoted(QString text)
{
    return "\"" + text.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
}

} // namespace

class TestEngineSoftware : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fourReadsWithFilters();
    void winePrefixFolders();

private:
    void scan(int* scanned, QMap<QString, PathInfo*>* found);
    QTemporaryDir m_dir;
    SearchCentralDispatcher* m_engine = nullptr;
};

void TestEngineSoftware::initTestCase()
{
    enginetest::LogCapture::install();
    QVERIFY(enginetest::writeRules("{\"body\": {\"i\": {\"name\": \"软件卸载\", \"modules\": [{\"name\": \"软件\", "
                                   "\"paths\": [{\"path\": [\"registry\"], \"name\": \"软件卸载\", \"suffix\": \"*\"}]}]}}}"));
    m_engine = SearchCentralDispatcher::GetInstance();
}

void TestEngineSoftware::scan(int* scanned, QMap<QString, PathInfo*>* found)
{
    platform::reloadRegistry();
    QSignalSpy soft(m_engine->m_thread_manager, &SearchThreadManager::forward_worker_scanned_soft);
    m_engine->StartSearchI();
    QTRY_VERIFY_WITH_TIMEOUT(m_engine->IsSearchQueueEmpty() && m_engine->IsAllThreadsIdle(), 30000);
    *scanned = soft.count();
    QVector<CleanSearchPath*> records;
    m_engine->FindCleanSearchPathsByName("软件卸载", records);
    QVERIFY(records.size() == 1);
    *found = records[0]->m_path_infos;
}

void TestEngineSoftware::fourReadsWithFilters()
{
    const QString d = m_dir.path();
    QVERIFY(writeSized(d + "/app32/bin/a.exe", 100));
    QVERIFY(writeSized(d + "/app32/data.bin", 23));
    QVERIFY(writeSized(d + "/app64/b.exe", 64));
    QVERIFY(writeSized(d + "/deep/c.exe", 5));
    QVERIFY(writeSized(d + "/user/u.exe", 7));
    QVERIFY(QDir().mkpath(d + "/emptyapp/sub"));
    const QString app32_cmd = "\"" + d + "/app32/bin/unins000.exe\" /S";
    const QString valid = "\"DisplayName\"=\"%1\"";

    QByteArray reg = "Windows Registry Editor Version 5.00\n";
    const QString wow = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    auto key = [&](const QString& base, const QString& name, const QStringList& values) {
        reg += "[" + base.toUtf8() + "\\" + name.toUtf8() + "]\n";
        for (const QString& v : values) {
            reg += v.toUtf8() + "\n";
        }
    };
    // 32-bit view: no InstallLocation, a quoted command with arguments.
    key(wow, "App32", {valid.arg("应用 32"), "\"UninstallString\"=" + quoted(app32_cmd),
                       "\"InstallDate\"=\"20230105\"", "\"DisplayIcon\"=\"icon32.ico\""});
    key(wow, "MsTool", {valid.arg("Contoso Microsoft Helper"), "\"UninstallString\"=\"x.exe\"",
                        "\"InstallLocation\"=" + quoted(d + "/app64")});
    key(wow, "NoCommand", {valid.arg("Orphan"), "\"InstallLocation\"=" + quoted(d + "/app64")});
    key(wow, "Classes", {});
    key(wow, "Classes\\Inside", {valid.arg("In Classes"), "\"UninstallString\"=\"in.exe\"",
                                 "\"InstallLocation\"=" + quoted(d + "/app64")});
    key(wow, ".dotted", {valid.arg("Dotted"), "\"UninstallString\"=\"dot.exe\"",
                         "\"InstallLocation\"=" + quoted(d + "/app64")});
    key(wow, "Vendor\\Suite\\Deep", {valid.arg("Deep Tool"), "\"UninstallString\"=\"deep.exe\"",
                                     "\"InstallLocation\"=" + quoted(d + "/deep"),
                                     "\"InstallDate\"=\"Mon Jan 02 10:20:30 2023\""});
    key(wow, "Empty", {valid.arg("Nothing Inside"), "\"UninstallString\"=\"empty.exe\"",
                       "\"InstallLocation\"=" + quoted(d + "/emptyapp")});
    // 64-bit view: the same command as App32 is stored once.
    const QString native = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    key(native, "App64", {valid.arg("App 64"), "\"UninstallString\"=\"b-uninst.exe\"",
                          "\"InstallLocation\"=" + quoted(d + "/app64"), "\"InstallDate\"=\"garbage\""});
    key(native, "Same", {valid.arg("App 32 again"), "\"UninstallString\"=" + quoted(app32_cmd),
                         "\"InstallLocation\"=" + quoted(d + "/app32")});
    key(native, "WindowsThing", {valid.arg("Windows Helper"), "\"UninstallString\"=\"w.exe\"",
                                 "\"InstallLocation\"=" + quoted(d + "/app64")});
    // The user's own key is read in both views.
    const QString user = "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    key(user, "UserApp", {valid.arg("User App"), "\"UninstallString\"=\"u.exe /x\"",
                          "\"InstallLocation\"=" + quoted(d + "/user")});
    QVERIFY(writeFile(d + "/fixture.reg", reg));
    qputenv("DRIVESWEEP_REGISTRY", QString(d + "/fixture.reg").toUtf8());

    int scanned = 0;
    QMap<QString, PathInfo*> found;
    scan(&scanned, &found);
    if (QTest::currentTestFailed()) {
        return;
    }
    // Accepted: App32, Deep, Empty (32-bit HKLM); UserApp twice; App64, Same.
    QCOMPARE(scanned, 7);
    QCOMPARE(found.keys(), (QStringList{app32_cmd, "b-uninst.exe", "deep.exe", "u.exe /x"}));

    // Found in both views under one command: the later read replaces it.
    PathInfo* app32 = found.value(app32_cmd);
    QCOMPARE(app32->m_display_name, QString("App 32 again"));
    QCOMPARE(app32->m_size, qint64(123));
    QCOMPARE(app32->m_detail, ";;" + d + "/app32;" + app32_cmd);

    QCOMPARE(found.value("deep.exe")->m_detail, "20230102;;" + d + "/deep;deep.exe");
    QCOMPARE(found.value("b-uninst.exe")->m_detail, ";;" + d + "/app64;b-uninst.exe");
    QCOMPARE(found.value("u.exe /x")->m_size, qint64(7));
    QCOMPARE(m_engine->GetSizeByName("软件卸载"), qint64(123 + 64 + 5 + 7));

    // The 32-bit view alone: the folder comes from the quoted command.
    QByteArray only32 = "Windows Registry Editor Version 5.00\n";
    reg.swap(only32);
    key(wow, "App32", {valid.arg("应用 32"), "\"UninstallString\"=" + quoted(app32_cmd),
                       "\"InstallDate\"=\"20230105\"", "\"DisplayIcon\"=\"icon32.ico\""});
    QVERIFY(writeFile(d + "/fixture.reg", reg));
    QMap<QString, PathInfo*> alone;
    scan(&scanned, &alone);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(scanned, 1);
    QCOMPARE(alone.value(app32_cmd)->m_detail, "20230105;icon32.ico;" + d + "/app32/bin;" + app32_cmd);
    QCOMPARE(alone.value(app32_cmd)->m_size, qint64(100));
    QCOMPARE(alone.value(app32_cmd)->m_display_name, QString("应用 32"));
}

void TestEngineSoftware::winePrefixFolders()
{
    QTemporaryDir prefix;
    const QString p = prefix.path();
    QVERIFY(writeSized(p + "/drive_c/Program Files (x86)/Wine App/app.exe", 321));
    QVERIFY(QDir().mkpath(p + "/dosdevices"));
    QVERIFY(QFile::link("../drive_c", p + "/dosdevices/c:"));
    QVERIFY(writeFile(p + "/system.reg",
                      "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n#arch=win64\n\n"
                      "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\WineApp] 1\n"
                      "\"DisplayName\"=\"\\x9152 App\"\n"
                      "\"UninstallString\"=\"\\\"C:\\\\Program Files (x86)\\\\Wine App\\\\unins000.exe\\\"\"\n"));
    QVERIFY(writeFile(p + "/user.reg", "WINE REGISTRY Version 2\n"));
    qunsetenv("DRIVESWEEP_REGISTRY");
    qputenv("WINEPREFIX", p.toUtf8());
    int scanned = 0;
    QMap<QString, PathInfo*> found;
    scan(&scanned, &found);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(scanned, 1);
    const QString command = "\"C:\\Program Files (x86)\\Wine App\\unins000.exe\"";
    QVERIFY(found.contains(command));
    QCOMPARE(found.value(command)->m_size, qint64(321));
    QCOMPARE(found.value(command)->m_display_name, QString("酒 App"));
    QCOMPARE(found.value(command)->m_detail, ";;C:\\Program Files (x86)\\Wine App;" + command);
}

QTEST_GUILESS_MAIN(TestEngineSoftware)
#include "test_engine_software.moc"
