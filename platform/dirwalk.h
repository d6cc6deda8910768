#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

// One entry met by walkTree.
struct WalkEntry
{
    QString path;          // absolute when the root is absolute
    qint64 size = 0;       // files: size in bytes (of the target for a link to a file)
    bool is_dir = false;   // a folder (or a link to one, which is reported but never entered)
};

enum WalkKinds { WalkFiles = 1, WalkDirs = 2 };

// Walks every folder below `root`, depth first, and calls `visit` for each
// entry of the requested kinds whose name matches one of `name_filters`
// (wildcards "*", "?" and "[...]", case-insensitive; an empty list matches
// every name). Hidden entries (names starting with a dot) and system entries
// (sockets, devices, broken links) are neither reported nor entered; links
// to folders are never followed. A folder that cannot be opened, or an entry
// that vanished between listing and reading, goes to `unreadable` when given.
// `visit` returns false to stop the walk.
//
// The same results as QDirIterator with QDir::Files (| QDir::Dirs) |
// QDir::NoDotAndDotDot and QDirIterator::Subdirectories, at the cost of one
// directory-relative stat per matching file on POSIX systems.
void walkTree(const QString& root, const QStringList& name_filters, int kinds,
              const std::function<bool(const WalkEntry&)>& visit,
              const std::function<void(const QString&)>& unreadable = nullptr);

// True when `name` matches one of the wildcard patterns (empty list: any name).
class NameFilter
{
public:
    explicit NameFilter(const QStringList& patterns);
    bool matches(const QString& name) const;
    bool matchesAll() const { return m_all; }

private:
    QStringList m_patterns;
    bool m_all = false;
};

} // namespace platform

namespace platform {

// Makes freeing a few hundred thousand small records on one thread while
// another allocates cheap; called once when the engine starts.
void tuneAllocatorForLargeResults();

} // namespace platform
