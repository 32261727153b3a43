/*
 * Opens the record folder once by its path, then reaches each date folder and each file through
 * openat on the handle above it, refusing symbolic links and anything but a folder or a regular
 * file. files lists a date folder's regular entries, read returns a file's bytes, and open hands
 * out a /proc/self/fd path. Descriptors from open are kept in m_kept and closed only by the
 * destructor, so those paths work only while this object lives.
 */
#include "ClipFolder.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// If this open fails, m_fd is -1, and openat with a relative name on it fails too, so every lookup
// then finds nothing.
ClipFolder::ClipFolder(const QString &recordFolder)
    : m_fd(::open(QFile::encodeName(recordFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
}

ClipFolder::~ClipFolder()
{
    for (const int fd : m_kept)
        ::close(fd);
    if (m_fd >= 0)
        ::close(m_fd);
}

int ClipFolder::openDateFolder(const QString &dateFolder) const
{
    return ::openat(m_fd, QFile::encodeName(dateFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

QStringList ClipFolder::files(const QString &dateFolder) const
{
    QStringList names;
    const int fd = openDateFolder(dateFolder);
    // On success fdopendir owns fd and closedir closes it; on failure the descriptor is closed by
    // hand.
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return names;
    }
    while (const dirent *entry = ::readdir(dir)) {
        struct stat info {};
        // fd is still open here because the stream owns it. AT_SYMLINK_NOFOLLOW makes a link count
        // as a link, so it is left out.
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    names.sort();
    return names;
}

int ClipFolder::openFile(const QString &dateFolder, const QString &name) const
{
    const int folder = openDateFolder(dateFolder);
    if (folder < 0)
        return -1;
    // Not held up by a pipe that took a recording's name: such is no recording.
    const int fd = ::openat(folder, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    ::close(folder);
    struct stat info {};
    // fstat checks the object that was opened, not whatever the name leads to later.
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray ClipFolder::read(const QString &dateFolder, const QString &name) const
{
    const int fd = openFile(dateFolder, name);
    QFile file;
    // AutoCloseHandle makes QFile close fd when it goes; only a failed open leaves the closing to
    // this code.
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    return file.readAll();
}

QString ClipFolder::open(const QString &dateFolder, const QString &name)
{
    const int fd = openFile(dateFolder, name);
    // Kept open across exec: ffprobe and ffmpeg find it by its number.
    if (fd < 0 || ::fcntl(fd, F_SETFD, 0) != 0) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    m_kept.push_back(fd);
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}
