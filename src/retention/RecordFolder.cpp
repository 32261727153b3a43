/*
 * Scans and deletes one logger's recordings through directory handles: the record folder's handle
 * is opened at construction, and each date folder is opened relative to it without following
 * links. scan first collects the files and ledgers of every date folder, then judges each file
 * against its day's ledger through the LedgerIndex. remove later deletes one judged file only
 * while the identity seen by the scan still holds. A failed open leaves the handle at -1, which
 * scan reports and freeBytes turns into -1.
 */
#include "RecordFolder.h"

#include "recording/LedgerIndex.h"
#include "recording/RecordingName.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// A folder handle's entries; the handle stays the caller's.
QStringList entries(int folderFd)
{
    QStringList names;
    // Reads through a duplicate because closedir closes the descriptor fdopendir took. The
    // duplicate shares its read position with the caller's handle, hence the rewind before
    // reading.
    const int fd = ::dup(folderFd);
    if (fd < 0)
        return names;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent *e = ::readdir(dir)) {
        const QString name = QFile::decodeName(e->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

int openFolderAt(int parentFd, const QString &name)
{
    // O_NOFOLLOW makes a name that is a symbolic link fail to open, and O_DIRECTORY does the same
    // for a name that is not a folder.
    return ::openat(parentFd, QFile::encodeName(name).constData(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

QString reasonText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QDate ledgerDay(const QString &name)
{
    // Only names of exactly this form count. A well-formed but impossible day such as day 40 gives
    // an invalid date, so scan then tries the name as a recording name.
    static const QRegularExpression form(QStringLiteral("^ledger-(\\d{4}-\\d{2}-\\d{2})\\.jsonl$"));
    const QRegularExpressionMatch m = form.match(name);
    return m.hasMatch() ? QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd")) : QDate();
}

struct DateFolderContents
{
    QList<OwnRecording> own;
    QMap<QDate, QString> ledgers; // day → ledger file's full path
};

} // namespace

RecordFolder::RecordFolder(int logger, QString path)
    : m_logger(logger)
    , m_path(std::move(path))
{
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st{};
    if (m_fd >= 0 && ::fstat(m_fd, &st) == 0)
        m_device = st.st_dev;
}

RecordFolder::~RecordFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

qint64 RecordFolder::freeBytes() const
{
    struct statvfs vfs{};
    if (m_fd < 0 || ::fstatvfs(m_fd, &vfs) != 0)
        return -1;
    // Blocks free to unprivileged users times the fragment size: 1,000,000 blocks of 4096 bytes
    // give 4,096,000,000 bytes.
    return qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
}

RecordFolder::Scan RecordFolder::scan(const LedgerIndex &ledger)
{
    Scan result;
    if (m_fd < 0) {
        result.problems.append(QStringLiteral("Retensi: folder rekaman %1 tidak dapat dibuka (%2)")
                                   .arg(m_path, reasonText(errno)));
        return result;
    }
    result.opened = true;

    QList<DateFolderContents> folders;
    // The earliest ledger day over all date folders. It must be known before any file is judged,
    // which is why judging waits until every date folder is listed.
    QDate firstLedger;
    for (const QString &dateName : entries(m_fd)) {
        bool daily = false;
        if (!RecordingName::parseDateFolder(dateName, &daily).isValid())
            continue;
        struct stat st{};
        if (::fstatat(m_fd, QFile::encodeName(dateName).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISDIR(st.st_mode))
            continue; // gone, or a link or file wearing a date's name
        const int dateFd = openFolderAt(m_fd, dateName);
        if (dateFd < 0) {
            // ENOENT means the folder went away after the listing, which is not reported.
            if (errno != ENOENT)
                result.problems.append(QStringLiteral("Retensi: folder %1/%2 dilewati (%3)")
                                           .arg(m_path, dateName, reasonText(errno)));
            continue;
        }
        DateFolderContents contents;
        for (const QString &name : entries(dateFd)) {
            struct stat fileSt{};
            if (::fstatat(dateFd, QFile::encodeName(name).constData(), &fileSt, AT_SYMLINK_NOFOLLOW) != 0
                || !S_ISREG(fileSt.st_mode))
                continue;
            if (const QDate day = ledgerDay(name); day.isValid()) {
                contents.ledgers.insert(day, m_path + QLatin1Char('/') + dateName + QLatin1Char('/') + name);
                if (!firstLedger.isValid() || day < firstLedger)
                    firstLedger = day;
                continue;
            }
            const QDateTime startAt = RecordingName::parse(m_logger, dateName, name);
            if (!startAt.isValid())
                continue;
            contents.own.append({m_logger, m_path, dateName, name, startAt, qint64(fileSt.st_size), fileSt.st_dev,
                                 fileSt.st_ino});
        }
        ::close(dateFd);
        folders.append(contents);
    }

    for (const DateFolderContents &contents : std::as_const(folders)) {
        QMap<QDate, QSet<QString>> listed;
        for (auto it = contents.ledgers.cbegin(); it != contents.ledgers.cend(); ++it)
            listed.insert(it.key(), ledger.filesOf(it.value(), m_logger));
        for (const OwnRecording &file : contents.own) {
            const QDate day = file.startAt.date();
            const auto dayLedger = listed.constFind(day);
            // A day's ledger is looked up only in the file's own date folder. With that ledger
            // present, only a listed relative name is deletable. Without it, with the earliest
            // ledger on the 10th, a file from the 5th of that month is deletable and one from the
            // 12th counts as unlisted.
            const bool allowed = dayLedger != listed.cend() ? dayLedger->contains(file.relativeName())
                                                            : !firstLedger.isValid() || day < firstLedger;
            if (allowed) {
                result.deletable.append(file);
            } else {
                ++result.unlisted;
                if (!result.oldestUnlisted.isValid() || day < result.oldestUnlisted)
                    result.oldestUnlisted = day;
            }
        }
    }
    // Sorted by start time across all date folders, so the oldest file comes first whatever folder
    // it lies in.
    std::sort(result.deletable.begin(), result.deletable.end(),
              [](const OwnRecording &a, const OwnRecording &b) { return a.startAt < b.startAt; });
    return result;
}

RecordFolder::Removal RecordFolder::remove(const OwnRecording &file, QString *reason)
{
    const int dateFd = openFolderAt(m_fd, file.dateFolder);
    if (dateFd < 0) {
        if (errno == ENOENT)
            return Removal::Gone;
        *reason = reasonText(errno);
        return Removal::Kept;
    }
    const QByteArray name = QFile::encodeName(file.fileName);
    struct stat st{};
    Removal result = Removal::Removed;
    if (::fstatat(dateFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // ENOENT here means someone else removed the file, so it counts as Gone; reason is still
        // filled in.
        result = errno == ENOENT ? Removal::Gone : Removal::Kept;
        *reason = reasonText(errno);
    } else if (!S_ISREG(st.st_mode) || st.st_ino != file.inode || st.st_dev != file.device) {
        // Replaced since the scan: not the file that was judged.
        result = Removal::Kept;
        *reason = QStringLiteral("berubah sejak diperiksa");
    } else if (::unlinkat(dateFd, name.constData(), 0) != 0) {
        result = errno == ENOENT ? Removal::Gone : Removal::Kept;
        *reason = reasonText(errno);
    }
    ::close(dateFd);
    // Fails on a folder that still holds anything (another logger's file, a
    // ledger, a foreign file), which is how it must be.
    if (result != Removal::Kept)
        ::unlinkat(m_fd, QFile::encodeName(file.dateFolder).constData(), AT_REMOVEDIR);
    return result;
}
