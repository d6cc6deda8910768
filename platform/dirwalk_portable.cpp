// POSIX folder walk: one open folder per level and directory-relative
// stat calls, instead of resolving every file's full path again.
#include "dirwalk.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// prefix + name in a string of exactly that size: found paths are kept by
// the hundred thousand, and operator+ leaves room to grow in each.
QString joined(const QString& prefix, const QString& name)
{
    QString path(prefix.size() + name.size(), Qt::Uninitialized);
    QChar* out = path.data();
    std::memcpy(out, prefix.constData(), size_t(prefix.size()) * sizeof(QChar));
    std::memcpy(out + prefix.size(), name.constData(), size_t(name.size()) * sizeof(QChar));
    return path;
}

class Walker
{
public:
    Walker(const QStringList& filters, int kinds, const std::function<bool(const WalkEntry&)>& visit,
           const std::function<void(const QString&)>& unreadable)
        : m_filter(filters), m_kinds(kinds), m_visit(visit), m_unreadable(unreadable)
    {
    }

    // Walks the open folder `fd` (taken over) whose path is `path`.
    bool walk(int fd, const QString& path);
    void reportUnreadable(const QString& path);

private:
    NameFilter m_filter;
    int m_kinds;
    const std::function<bool(const WalkEntry&)>& m_visit;
    const std::function<void(const QString&)>& m_unreadable;
    WalkEntry m_entry;
};

void Walker::reportUnreadable(const QString& path)
{
    if (m_unreadable) {
        m_unreadable(path);
    }
}

bool Walker::walk(int fd, const QString& path)
{
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        reportUnreadable(path);
        return true;
    }
    const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    bool go_on = true;
    while (go_on) {
        errno = 0;
        const dirent* ent = ::readdir(dir);
        if (!ent) {
            break;
        }
        const char* name = ent->d_name;
        if (name[0] == '.') {
            continue; // ".", ".." and hidden entries
        }
        unsigned char type = ent->d_type;
        struct stat st;
        bool have_stat = false;
        if (type == DT_UNKNOWN) {
            if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                reportUnreadable(joined(prefix, QFile::decodeName(name))); // vanished meanwhile
                continue;
            }
            have_stat = true;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : 0;
        }
        if (type == DT_DIR) {
            const QString dir_name = QFile::decodeName(name);
            const QString child = joined(prefix, dir_name);
            if ((m_kinds & WalkDirs) && m_filter.matches(dir_name)) {
                m_entry.path = child;
                m_entry.size = 0;
                m_entry.is_dir = true;
                go_on = m_visit(m_entry);
                if (!go_on) {
                    break;
                }
            }
            const int child_fd = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child_fd < 0) {
                reportUnreadable(child);
                continue;
            }
            go_on = walk(child_fd, child);
            continue;
        }
        if (type != DT_REG && type != DT_LNK) {
            continue; // sockets, pipes, devices
        }
        const QString file_name = QFile::decodeName(name);
        if (!m_filter.matches(file_name)) {
            continue;
        }
        if (type == DT_LNK) {
            // A link counts as what it points to; it is never entered.
            if (::fstatat(::dirfd(dir), name, &st, 0) != 0) {
                continue; // broken link
            }
            have_stat = true;
            if (S_ISDIR(st.st_mode)) {
                if (m_kinds & WalkDirs) {
                    m_entry.path = joined(prefix, file_name);
                    m_entry.size = 0;
                    m_entry.is_dir = true;
                    go_on = m_visit(m_entry);
                }
                continue;
            }
            if (!S_ISREG(st.st_mode)) {
                continue;
            }
        }
        if (!(m_kinds & WalkFiles)) {
            continue;
        }
        if (!have_stat && ::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            reportUnreadable(joined(prefix, file_name)); // vanished meanwhile
            continue;
        }
        m_entry.path = joined(prefix, file_name);
        m_entry.size = st.st_size;
        m_entry.is_dir = false;
        go_on = m_visit(m_entry);
    }
    ::closedir(dir);
    return go_on;
}

} // namespace

void walkTree(const QString& root, const QStringList& name_filters, int kinds,
              const std::function<bool(const WalkEntry&)>& visit,
              const std::function<void(const QString&)>& unreadable)
{
    Walker walker(name_filters, kinds, visit, unreadable);
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            walker.reportUnreadable(root);
        }
        return;
    }
    walker.walk(fd, root);
}

} // namespace platform

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void tuneAllocatorForLargeResults()
{
#if defined(__GLIBC__)
    // Old results are freed on the main thread while a worker allocates the
    // new ones. With fast bins, hundreds of thousands of freed nodes pile up
    // and the next large allocation consolidates them all under the arena
    // lock, stalling both threads for a tenth of a second or more.
    mallopt(M_MXFAST, 0);
#endif
}

} // namespace platform
