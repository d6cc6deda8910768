// POSIX path guard: identities from stat, removal by directory-relative
// calls that never follow a link.
#include "pathguard.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

FileId idOf(const struct stat& st)
{
    FileId id;
    id.device = quint64(st.st_dev);
    id.index = quint64(st.st_ino);
    return id;
}

bool statPath(const QString& path, struct stat* st)
{
    return ::stat(QFile::encodeName(path).constData(), st) == 0;
}

// Folders whose whole content no cleaning rule may take in: the system's
// own trees, and the folders that hold programs and homes.
const char* const kSystemFolders[] = {"/usr",  "/etc",  "/bin",  "/sbin", "/lib", "/lib32", "/lib64", "/libx32",
                                      "/boot", "/var",  "/opt",  "/home", "/root", "/proc", "/sys",   "/dev",
                                      "/run",  "/srv",  "/snap", "/mnt",  "/media"};

QStringList homeFolders()
{
    QStringList homes;
    homes << QDir::homePath();
    if (const struct passwd* pw = ::getpwuid(::getuid())) {
        if (pw->pw_dir && pw->pw_dir[0]) {
            homes << QFile::decodeName(pw->pw_dir);
        }
    }
    return homes;
}

class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void reset(int fd = -1)
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

FileId fileIdOf(const QString& path)
{
    struct stat st;
    if (path.isEmpty() || !statPath(path, &st)) {
        return FileId();
    }
    return idOf(st);
}

ProtectedKind protectedRoot(const QString& path, RootGuard guard, QString* which, FileId* examined)
{
    struct stat st;
    if (path.isEmpty() || !statPath(path, &st)) {
        if (examined) {
            *examined = FileId();
        }
        return ProtectedKind::None; // nothing there: nothing gets walked
    }
    const FileId id = idOf(st);
    if (examined) {
        *examined = id;
    }
    struct stat other;
    // The root of the name space, in any spelling; also a folder that is
    // its own parent (the root as seen from a changed root).
    if ((statPath(QStringLiteral("/"), &other) && idOf(other) == id) ||
        (statPath(path + QStringLiteral("/.."), &other) && idOf(other) == id)) {
        if (which) {
            *which = QStringLiteral("/");
        }
        return ProtectedKind::Root;
    }
    if (guard == RootGuard::Moving) {
        return ProtectedKind::None;
    }
    for (const char* folder : kSystemFolders) {
        if (::stat(folder, &other) == 0 && idOf(other) == id) {
            if (which) {
                *which = QString::fromLatin1(folder);
            }
            return ProtectedKind::SystemFolder;
        }
    }
    for (const QString& home : homeFolders()) {
        if (statPath(home, &other) && idOf(other) == id) {
            if (which) {
                *which = home;
            }
            return ProtectedKind::HomeFolder;
        }
    }
    return ProtectedKind::None;
}

RemoveResult removeListedFile(const ListedFile& file, QString* reason)
{
    QString root = file.root;
    if (!root.endsWith(QLatin1Char('/'))) {
        root += QLatin1Char('/');
    }
    if (root.size() < 2 || !file.path.startsWith(root) || !file.root_id.isValid() || !file.id.isValid()) {
        *reason = QStringLiteral("not a file listed below a scanned folder");
        return RemoveResult::Unsafe;
    }
    const QStringList parts = file.path.mid(root.size()).split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) {
            *reason = QStringLiteral("path does not lead below the scanned folder");
            return RemoveResult::Unsafe;
        }
    }

    Fd dir(::open(QFile::encodeName(file.root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (dir.get() < 0 || ::fstat(dir.get(), &st) != 0) {
        const int error = errno;
        *reason = QStringLiteral("scanned folder cannot be opened: ") + errorText(error);
        return error == ENOENT ? RemoveResult::Missing : RemoveResult::Failed;
    }
    if (idOf(st) != file.root_id) {
        *reason = QStringLiteral("scanned folder was replaced since the scan");
        return RemoveResult::Changed;
    }
    const dev_t root_device = st.st_dev;

    for (int i = 0; i + 1 < parts.size(); ++i) {
        const QByteArray name = QFile::encodeName(parts[i]);
        const int next = ::openat(dir.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int error = errno;
            if (error == ENOENT) {
                *reason = QStringLiteral("folder gone: ") + parts[i];
                return RemoveResult::Missing;
            }
            if (error == ELOOP || error == ENOTDIR) {
                *reason = QStringLiteral("not a real folder (a link?): ") + parts[i];
                return RemoveResult::Unsafe;
            }
            *reason = QStringLiteral("folder cannot be opened: ") + parts[i] + QStringLiteral(": ") + errorText(error);
            return RemoveResult::Failed;
        }
        dir.reset(next);
        if (file.one_file_system && (::fstat(dir.get(), &st) != 0 || st.st_dev != root_device)) {
            *reason = QStringLiteral("folder on another file system (a mount point): ") + parts[i];
            return RemoveResult::Unsafe;
        }
    }

    const QByteArray name = QFile::encodeName(parts.last());
    if (::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        *reason = errorText(error);
        return error == ENOENT ? RemoveResult::Missing : RemoveResult::Failed;
    }
    if (S_ISDIR(st.st_mode)) {
        *reason = QStringLiteral("a folder; folders are never removed");
        return RemoveResult::NotAFile;
    }
    if (idOf(st) != file.id || fileStamp(st.st_mtim.tv_sec, st.st_mtim.tv_nsec) != file.stamp ||
        (S_ISREG(st.st_mode) && qint64(st.st_size) != file.size)) {
        *reason = QStringLiteral("file changed since the scan (now %1 bytes, listed with %2)")
                      .arg(qint64(st.st_size))
                      .arg(file.size);
        return RemoveResult::Changed;
    }
    // The folder is held open: whatever happens to the names above it, this
    // removes an entry of the folder that was checked, and never follows the
    // final name if it is a link.
    if (::unlinkat(dir.get(), name.constData(), 0) != 0) {
        const int error = errno;
        *reason = errorText(error);
        if (error == ENOENT) {
            return RemoveResult::Missing;
        }
        return error == EISDIR ? RemoveResult::NotAFile : RemoveResult::Failed;
    }
    return RemoveResult::Removed;
}

} // namespace platform
