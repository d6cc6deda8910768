#include "verifiedcopy.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// The copy gets the source's modification time, and its data reaches the
// disk before the caller removes the source.
void FinishCopy(const QString& target, const QDateTime& modified)
{
    QFile file(target);
    // Read-only first: a copy of a read-only file cannot be opened for writing.
    bool time_kept = QFileInfo(target).lastModified() == modified;
    for (QIODevice::OpenMode mode : {QIODevice::ReadOnly, QIODevice::ReadWrite}) {
        if (!file.open(mode)) {
            continue;
        }
#ifdef Q_OS_UNIX
        if (mode == QIODevice::ReadOnly && ::fsync(file.handle()) != 0) {
            qWarning() << "拷贝写入磁盘失败:" << target;
        }
#endif
        time_kept = time_kept || file.setFileTime(modified, QFileDevice::FileModificationTime);
        file.close();
        if (time_kept) {
            break;
        }
    }
    if (!time_kept) {
        qWarning() << "拷贝无法保留修改时间:" << target << modified;
    }
}

} // namespace

bool VerifiedCopy(const QString& source, const QString& target, QString* error)
{
    const QFileInfo before(source);
    if (!before.isFile()) {
        *error = QStringLiteral("源文件不存在或不是文件");
        return false;
    }
    const qint64 size = before.size();
    const QDateTime modified = before.lastModified();

    QFile file(source);
    // QFile::copy never overwrites, and when it fails it has removed its own
    // temporary file: nothing of ours is at the target then.
    if (!file.copy(target)) {
        *error = file.errorString();
        return false;
    }
    // A full disk can end a copy short without an error from the copy itself;
    // a source written to meanwhile may have been copied half old, half new.
    const qint64 copied = QFileInfo(target).size();
    const QFileInfo after(source);
    if (copied != size || after.size() != size || after.lastModified() != modified) {
        *error =
            QStringLiteral("拷贝不完整或源文件已变化: 拷贝 %1 字节, 源文件 %2 字节").arg(copied).arg(size);
        if (!QFile::remove(target)) {
            qWarning() << "不完整的拷贝无法删除:" << target;
        }
        return false;
    }
    FinishCopy(target, modified);
    return true;
}

bool VerifiedMove(const QString& source, const QString& target, QString* error)
{
    if (!VerifiedCopy(source, target, error)) {
        return false;
    }
    if (QFile::remove(source) || !QFileInfo::exists(source)) {
        return true;
    }
    if (QFile::remove(target)) {
        *error = QStringLiteral("源文件无法删除, 已撤销拷贝");
    } else {
        *error = QStringLiteral("源文件无法删除, 拷贝也无法撤销, 文件现有两份");
    }
    return false;
}
