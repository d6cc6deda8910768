// Windows folder walk: QDirIterator, which takes each file's size from the
// directory listing itself.
#include "dirwalk.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace platform {

void walkTree(const QString& root, const QStringList& name_filters, int kinds,
              const std::function<bool(const WalkEntry&)>& visit,
              const std::function<void(const QString&)>& unreadable)
{
    QDir::Filters filters = QDir::NoDotAndDotDot;
    if (kinds & WalkFiles) {
        filters |= QDir::Files;
    }
    if (kinds & WalkDirs) {
        filters |= QDir::Dirs;
    }
    QStringList patterns = name_filters;
    if (patterns.contains(QStringLiteral("*"))) {
        patterns.clear();
    }
    QDirIterator it(root, patterns, filters, QDirIterator::Subdirectories);
    WalkEntry entry;
    while (it.hasNext()) {
        entry.path = it.next();
        const QFileInfo info = it.fileInfo();
        entry.is_dir = info.isDir();
        entry.size = entry.is_dir ? 0 : info.size();
        if (entry.is_dir && !info.isReadable() && unreadable) {
            unreadable(entry.path);
        }
        if (!entry.is_dir && !info.isFile()) {
            continue;
        }
        if (!visit(entry)) {
            return;
        }
    }
}

} // namespace platform

namespace platform {

void tuneAllocatorForLargeResults() {}

} // namespace platform
