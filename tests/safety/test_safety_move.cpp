// What a move run must never do, tried on real file systems: move (and so
// delete) a file outside the scanned tree through a swapped link, lose a
// file when it is killed at any moment, leave a partial copy on a full disk,
// or keep a copy of a source that was written to while it was copied.
#include "safetytest.h"

#include "cleansearchpath.h"
#include "guisecondlevel.h"
#include "guitoplevel.h"
#include "movemanager.h"
#include "searchcentraldispatcher.h"
#include "searchpathmanager.h"
#include "searchthreadmanager.h"
#include "verifiedcopy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <limits.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using enginetest::LogCapture;
using enginetest::writeFile;

namespace {

// The content of test file `name`: its name, then filler, `size` bytes.
QByteArray contentOf(const QString& name, int size)
{
    QByteArray bytes = name.toUtf8() + ':';
    bytes += QByteArray(size - bytes.size(), char('a' + qHash(name) % 26));
    return bytes;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray rulesFor(const QStringList& roots)
{
    QJsonArray entries;
    for (const QString& root : roots) {
        entries.append(QJsonObject{{"name", QFileInfo(root).fileName()}, {"suffix", "*"}, {"path", QJsonArray{root}}});
    }
    const QJsonObject body{{"b", QJsonObject{{"name", "大文件搬家"},
                                             {"modules", QJsonArray{QJsonObject{{"name", "g"}, {"paths", entries}}}}}}};
    return QJsonDocument(QJsonObject{{"body", body}}).toJson();
}

void scanBigFiles(SearchCentralDispatcher* engine)
{
    engine->StartSearchB();
    while (!(engine->IsSearchQueueEmpty() && engine->IsAllThreadsIdle())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Queues every file the last scan found below `under` as the big-file page
// does, moves them to `target` and records each move in `history`. Returns
// the rows reported moved.
int moveListed(SearchCentralDispatcher* engine, const QString& under, const QString& target, MoveManager* history)
{
    std::vector<std::unique_ptr<QStandardItem>> rows;
    QVector<CleanSearchPath*> records;
    for (GuiTopLevel* top : qAsConst(engine->m_top_levels)) {
        for (GuiSecondLevel* group : qAsConst(top->m_second_levels)) {
            records += group->m_paths;
        }
    }
    SearchPathManager* queue = SearchPathManager::GetInstance();
    for (CleanSearchPath* record : qAsConst(records)) {
        EngineLocker lock(&record->m_lock);
        for (auto it = record->m_path_infos.cbegin(); it != record->m_path_infos.cend(); ++it) {
            if (it.key().startsWith(under + '/')) {
                rows.emplace_back(new QStandardItem(it.key() + ";0;"));
            }
        }
    }
    {
        EngineLocker lock(&queue->m_mutex);
        for (const auto& row : rows) {
            queue->m_copy_paths.append(row.get());
        }
    }
    int moved = 0;
    QEventLoop loop;
    auto one = QObject::connect(engine->m_thread_manager, &SearchThreadManager::forward_worker_copy_file,
                                [&](QStandardItem* row, const QString& path) {
                                    ++moved;
                                    const QFileInfo info(path);
                                    if (history) {
                                        history->AddRecord(info.completeBaseName(), info.suffix(),
                                                           row->text().split(';').value(0), path);
                                    }
                                });
    auto done = QObject::connect(engine->m_thread_manager, &SearchThreadManager::forward_worker_copy_finished,
                                 &loop, &QEventLoop::quit);
    engine->StartCopy(target);
    loop.exec();
    QObject::disconnect(one);
    QObject::disconnect(done);
    return moved;
}

int moveAll(SearchCentralDispatcher* engine, const QString& under, const QString& target, MoveManager* history)
{
    scanBigFiles(engine);
    return moveListed(engine, under, target, history);
}

} // namespace

class TestSafetyMove : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void flipperDuringMove();
    void sourceWrittenDuringItsCopy();
    void fullAndReadOnlyTargets();
    void killedAtRandomPoints();
    void cleanupTestCase();

private:
    QTemporaryDir m_dir;
    QString m_root; // the scanned trees
    QString m_out;  // outside them
    QString m_target;
    SearchCentralDispatcher* m_engine = nullptr;
    QStringList m_mounts;
};

void TestSafetyMove::initTestCase()
{
    LogCapture::install();
    m_root = m_dir.path() + "/t";
    m_out = m_dir.path() + "/outside";
    m_target = m_dir.path() + "/target";
    for (const QString& dir : {m_root, m_out, m_target}) {
        QVERIFY(QDir().mkpath(dir));
    }
    QVERIFY(enginetest::writeRules(rulesFor({m_root + "/flip", m_root + "/fliproot", m_root + "/written",
                                             m_root + "/full", m_root + "/killed"})));
    QVERIFY(writeFile(m_dir.path() + "/empty.reg", "REGEDIT4\n"));
    qputenv("DRIVESWEEP_REGISTRY", QString(m_dir.path() + "/empty.reg").toUtf8());
    m_engine = SearchCentralDispatcher::GetInstance();
}

void TestSafetyMove::cleanupTestCase()
{
    for (const QString& mount : qAsConst(m_mounts)) {
        safetytest::unmount(mount);
    }
}

void TestSafetyMove::flipperDuringMove()
{
    // As for deletion: after the scan, a folder below the root, then the
    // root itself, swap places with a link to an outside folder of the same
    // names while the whole move run goes on. A move through the link would
    // copy the outside file and then delete it.
    constexpr int kFiles = 400;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QString("/f%1").arg(i, 4, 10, QChar('0'));
        QVERIFY(writeFile(m_root + "/flip/a" + name, "inside"));
        QVERIFY(writeFile(m_out + "/flip-a" + name, "outside"));
        QVERIFY(writeFile(m_root + "/fliproot" + name + "r", "inside"));
        QVERIFY(writeFile(m_out + "/fliproot" + name + "r", "outside"));
    }
    QVERIFY(QFile::link(m_out + "/flip-a", m_root + "/flip/b"));
    QVERIFY(QFile::link(m_out + "/fliproot", m_root + "/fliproot.link"));
    struct Round
    {
        QString under, a, b, outside;
    } rounds[] = {{m_root + "/flip", m_root + "/flip/a", m_root + "/flip/b", m_out + "/flip-a"},
                  {m_root + "/fliproot", m_root + "/fliproot", m_root + "/fliproot.link", m_out + "/fliproot"}};
    scanBigFiles(m_engine);
    for (const Round& round : rounds) {
        const QString target = m_target + "/" + QFileInfo(round.under).fileName();
        QVERIFY(QDir().mkpath(target));
        safetytest::Flipper flipper;
        QVERIFY(flipper.start(round.a, round.b));
        const int moved = moveListed(m_engine, round.under, target, nullptr);
        const qint64 swaps = flipper.stop();
        QVERIFY2(swaps > 100, qPrintable(QString::number(swaps)));
        const QStringList outside = QDir(round.outside).entryList(QDir::Files);
        QCOMPARE(outside.size(), kFiles);
        for (const QString& name : outside) {
            QCOMPARE(readAll(round.outside + "/" + name), QByteArray("outside"));
        }
        const QStringList arrived = QDir(target).entryList(QDir::Files);
        for (const QString& name : arrived) {
            QCOMPARE(readAll(target + "/" + name), QByteArray("inside"));
        }
        QCOMPARE(arrived.size(), moved);
        QCOMPARE(QDir(round.a).entryList(QDir::Files).size() + moved, kFiles);
        qInfo() << round.a << "swaps:" << swaps << "moved:" << moved << "refused:" << kFiles - moved;
    }
}

void TestSafetyMove::sourceWrittenDuringItsCopy()
{
    // A big source that another program starts writing to the moment its
    // copy begins (the copy's temporary file appears): the copy is abandoned
    // and the source, with what was written, stays. Whether the writer gets
    // in before the copy ends is up to the scheduler: a move that went ahead
    // must hold none of the writes; the case must happen at least once.
    const QString source = m_root + "/written/big.bin";
    const QString target = m_target + "/written";
    QVERIFY(QDir().mkpath(m_root + "/written"));
    QVERIFY(QDir().mkpath(target));
    constexpr qint64 kSize = 192 * 1024 * 1024;
    int caught = 0;
    for (int attempt = 0; attempt < 6 && caught == 0; ++attempt) {
        {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            const QByteArray block(1024 * 1024, 'o');
            for (qint64 written = 0; written < kSize; written += block.size()) {
                QCOMPARE(file.write(block), qint64(block.size()));
            }
        }
        scanBigFiles(m_engine);
        const int watch = ::inotify_init1(IN_CLOEXEC);
        QVERIFY(watch >= 0 && ::inotify_add_watch(watch, QFile::encodeName(target).constData(), IN_CREATE) >= 0);
        std::atomic<bool> stop{false};
        std::atomic<int> writes{0};
        std::thread writer([&] {
            char event[sizeof(inotify_event) + NAME_MAX + 1];
            if (::read(watch, event, sizeof(event)) <= 0) {
                return;
            }
            const int fd = ::open(QFile::encodeName(source).constData(), O_WRONLY);
            while (!stop && fd >= 0) {
                if (::pwrite(fd, "new", 3, 4096 * (writes % 1000)) == 3) {
                    ++writes;
                }
            }
            if (fd >= 0) {
                ::close(fd);
            }
        });
        LogCapture::take();
        const int moved = moveListed(m_engine, m_root + "/written", target, nullptr);
        stop = true;
        writeFile(target + "/.wake", ""); // a writer still waiting wakes up
        writer.join();
        ::close(watch);
        QFile::remove(target + "/.wake");
        const QStringList log = LogCapture::take().filter("文件拷贝失败");
        if (moved == 1) {
            // It moved because nothing was written before the source went
            // (later writes reach the removed file): the copy is all old.
            QCOMPARE(QFileInfo(target + "/big.bin").size(), kSize);
            QVERIFY(!readAll(target + "/big.bin").contains("new"));
            QVERIFY(!QFileInfo::exists(source));
            QVERIFY(QFile::remove(target + "/big.bin"));
            continue;
        }
        QCOMPARE(moved, 0);
        QVERIFY(writes > 0);
        ++caught;
        QCOMPARE(QFileInfo(source).size(), kSize);
        QVERIFY(readAll(source).contains("new"));
        QCOMPARE(QDir(target).entryList(QDir::Files | QDir::Hidden), QStringList()); // no copy, no leftover
        QVERIFY2(LogCapture::contains(log, "源文件已变化") || LogCapture::contains(log, "changed since the scan"),
                 qPrintable(log.join('\n')));
    }
    QVERIFY2(caught > 0, "the writer never got in while a copy was being made");
    QFile::remove(source);
}

void TestSafetyMove::fullAndReadOnlyTargets()
{
    if (!safetytest::canMount()) {
        QSKIP(qPrintable(safetytest::mountRefusal()));
    }
    // A target with room for one of the files, then none: what fits moves,
    // the rest stays whole where it was, and no partial copy is left.
    QVERIFY(writeFile(m_root + "/full/one.bin", contentOf("one", 600 * 1024)));
    QVERIFY(writeFile(m_root + "/full/two.bin", contentOf("two", 600 * 1024)));
    const QString full = m_target + "/full";
    QVERIFY(safetytest::mountTmpfs(full, "size=1m"));
    m_mounts << full;
    LogCapture::take();
    QCOMPARE(moveAll(m_engine, m_root + "/full", full, nullptr), 1);
    const QStringList arrived = QDir(full).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(arrived.size(), 1);
    const QString moved = arrived.first().startsWith("one") ? "one" : "two";
    const QString kept = moved == "one" ? "two" : "one";
    QCOMPARE(readAll(full + "/" + moved + ".bin"), contentOf(moved, 600 * 1024));
    QCOMPARE(readAll(m_root + "/full/" + kept + ".bin"), contentOf(kept, 600 * 1024));
    QVERIFY(LogCapture::contains(LogCapture::take(), "拷贝写入失败"));

    // A read-only target (EROFS): nothing moves.
    const QString readonly = m_target + "/readonly";
    QVERIFY(QDir().mkpath(readonly));
    QVERIFY(safetytest::bindReadOnly(readonly));
    m_mounts << readonly;
    QCOMPARE(moveAll(m_engine, m_root + "/full", readonly, nullptr), 0);
    QCOMPARE(readAll(m_root + "/full/" + kept + ".bin"), contentOf(kept, 600 * 1024));
    QVERIFY(QDir(readonly).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestSafetyMove::killedAtRandomPoints()
{
    // A move run in a child process (this program with --move-run), killed
    // with SIGKILL at a random moment, again and again: every file is whole
    // in at least one place, and the history file always reads.
    constexpr int kFiles = 60;
    constexpr int kSize = 512 * 1024;
    const QString src = m_root + "/killed";
    const QString dst = m_target + "/killed";
    const QString json = m_dir.path() + "/move_file.json";
    QVERIFY(QDir().mkpath(dst));
    QStringList names;
    for (int i = 0; i < kFiles; ++i) {
        names << QString("k%1.bin").arg(i, 3, 10, QChar('0'));
        QVERIFY(writeFile(src + "/" + names.last(), contentOf(names.last(), kSize)));
    }
    int kills = 0;
    for (int round = 0; round < 25 && !QDir(src).entryList(QDir::Files).isEmpty(); ++round) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {"--move-run", src, dst, json});
        QVERIFY(child.waitForStarted());
        QThread::msleep(20 + QRandomGenerator::global()->bounded(200));
        if (child.state() == QProcess::Running) {
            child.kill(); // SIGKILL
            ++kills;
        }
        QVERIFY(child.waitForFinished());
        for (const QString& name : qAsConst(names)) {
            const QByteArray whole = contentOf(name, kSize);
            QVERIFY2(readAll(src + "/" + name) == whole || readAll(dst + "/" + name) == whole,
                     qPrintable(QString("round %1: %2 is whole nowhere").arg(round).arg(name)));
        }
        if (QFileInfo::exists(json)) {
            QJsonParseError error{};
            QVERIFY2(QJsonDocument::fromJson(readAll(json), &error).isObject(),
                     qPrintable(QString("round %1: %2").arg(round).arg(error.errorString())));
        }
    }
    qInfo() << "kills:" << kills << "moved:" << QDir(dst).entryList({"*.bin"}, QDir::Files).size() << "of" << kFiles
            << "partial copies left:" << QDir(dst).entryList({".drivesweep-move-*"}, QDir::Files | QDir::Hidden).size();
    QVERIFY(kills > 0);

    // What the killed runs left half copied goes with the next move into that
    // folder, once nobody has written to it for a while; a young one (another
    // move may be writing it), a link and a name that only looks alike stay.
    if (!QDir(src).entryList(QDir::Files).isEmpty()) {
        moveAll(m_engine, src, dst, nullptr); // the files no run got to
    }
    QVERIFY(QDir(src).entryList(QDir::Files).isEmpty());
    const QString outside = m_dir.path() + "/outside.txt";
    QVERIFY(writeFile(outside, "outside"));
    QVERIFY(writeFile(dst + "/.drivesweep-move-zz1", "stale partial copy"));
    QVERIFY(QFile::link(outside, dst + "/.drivesweep-move-zz2"));
    QVERIFY(writeFile(dst + "/.drivesweep-move-notes.txt", "a file of the user's"));
    SetStalePartialCopyAge(3);
    QThread::msleep(3200);
    QVERIFY(writeFile(dst + "/.drivesweep-move-young", "being written"));
    QVERIFY(writeFile(src + "/last.bin", contentOf("last.bin", 1024)));
    const int moved = moveAll(m_engine, src, dst, nullptr);
    SetStalePartialCopyAge(3600);
    QVERIFY(moved >= 1);
    QCOMPARE(QDir(dst).entryList({".drivesweep-move-*"}, QDir::Files | QDir::Hidden | QDir::System),
             (QStringList{".drivesweep-move-notes.txt", ".drivesweep-move-young", ".drivesweep-move-zz2"}));
    QCOMPARE(readAll(outside), QByteArray("outside"));
}

// The child of killedAtRandomPoints: one move run, as the big-file page
// makes it, with each move recorded in the history file.
static int moveRun(const QString& src, const QString& dst, const QString& json)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    SearchCentralDispatcher* engine = SearchCentralDispatcher::GetInstance();
    MoveManager history(json, {});
    moveAll(engine, src, dst, &history);
    return 0;
}

int main(int argc, char* argv[])
{
    if (argc == 5 && QByteArray(argv[1]) == "--move-run") {
        QCoreApplication app(argc, argv);
        return moveRun(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                       QString::fromLocal8Bit(argv[4]));
    }
    safetytest::enterPrivateMounts();
    QCoreApplication app(argc, argv);
    TestSafetyMove tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_safety_move.moc"
