#include "systems/FileTree.h"

#include "QsLog.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileTree {

namespace {

bool removeEntry(int parentFd, const QByteArray& name, const QString& shown);

// A file descriptor closed with its owner.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool gone(int result)
{
    return result == 0 || errno == ENOENT;
}

bool cantRemove(const QString& shown)
{
    QLOG_DEBUG() << "can't remove : " << shown;
    return false;
}

// The folder `name` of parentFd, opened for listing without following a link.
// A folder whose owner lacks read, write or search rights gets them, through
// a handle on that very folder, never through its name.
int openFolder(int parentFd, const QByteArray& name)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parentFd, name.constData(), flags);
    if (fd < 0 && errno == EACCES) {
        const Fd path(::openat(parentFd, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (path.get() < 0 || ::fstat(path.get(), &st) != 0)
            return -1;
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(path.get());
        if (::chmod(self.constData(), (st.st_mode & 07777) | S_IRWXU) != 0)
            return -1;
        fd = ::openat(parentFd, name.constData(), flags);
    }
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
    return fd;
}

// Removes everything inside the open folder; takes the descriptor.
bool clearFolder(int fd, const QString& shown)
{
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    // Names first: the folder changes while its entries go.
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    bool ok = true;
    for (const QByteArray& name : qAsConst(names)) {
        if (!removeEntry(::dirfd(dir), name, shown + QLatin1Char('/') + QFile::decodeName(name)))
            ok = false;
    }
    ::closedir(dir);
    return ok;
}

bool removeEntry(int parentFd, const QByteArray& name, const QString& shown)
{
    struct stat st;
    if (::fstatat(parentFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || cantRemove(shown);
    if (!S_ISDIR(st.st_mode)) {
        // Files and links alike: unlink removes the entry, never what a link
        // points to, and needs no write permission on a read-only file.
        return gone(::unlinkat(parentFd, name.constData(), 0)) || cantRemove(shown);
    }
    Fd folder(openFolder(parentFd, name));
    if (folder.get() < 0) {
        if (errno == ENOENT)
            return true;
        // Replaced by a link or a file since it was looked at: the entry goes as it is.
        if (errno == ELOOP || errno == ENOTDIR)
            return gone(::unlinkat(parentFd, name.constData(), 0)) || cantRemove(shown);
        return cantRemove(shown);
    }
    const bool cleared = clearFolder(folder.release(), shown);
    return (gone(::unlinkat(parentFd, name.constData(), AT_REMOVEDIR)) || cantRemove(shown)) && cleared;
}

} // namespace

bool removeTree(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash > 0    ? path.left(slash)
                           : slash == 0 ? QStringLiteral("/")
                                        : QStringLiteral(".");
    const QByteArray name = QFile::encodeName(path.mid(slash + 1));
    if (name.isEmpty() || name == "." || name == "..")
        return cantRemove(path);
    // The folders above the tree are the caller's and may be links.
    const Fd parentFd(::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parentFd.get() < 0)
        return errno == ENOENT || cantRemove(path);
    return removeEntry(parentFd.get(), name, path);
}

} // namespace FileTree
