/*
 * Appends JSON lines to per-day ledger files. appendLine opens the ledger for appending, puts a
 * newline first when the file's last byte is not one, writes the line in a single write() and
 * syncs the data before it reports success. append builds the path and reports a failure only the
 * first time for each recording, through m_failedFiles. errorText turns the errno values of ledger
 * reads and writes into operator text.
 */
#include "LedgerWriter.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString LedgerWriter::fileName(const QDate &day)
{
    return QStringLiteral("ledger-%1.jsonl").arg(day.toString(QStringLiteral("yyyy-MM-dd")));
}

QString LedgerWriter::pathFor(const QString &dateFolder, const QDate &day)
{
    return dateFolder + QLatin1Char('/') + fileName(day);
}

bool LedgerWriter::appendLine(const QString &path, const QByteArray &line, QString *error)
{
    // O_CREAT creates a missing ledger with mode 0644, less the umask. The file is opened
    // read-write because its last byte is read with pread below.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = errorText(errno);
        return false;
    }
    bool ok = false;
    // A line a power cut left without its newline would swallow this one:
    // this one then starts on a line of its own.
    struct stat status {};
    // An empty file counts as ending with a newline, so no newline is put first.
    char last = '\n';
    // pread leaves the file offset alone, and O_APPEND writes at the end regardless.
    if (::fstat(fd, &status) != 0 || (status.st_size > 0 && ::pread(fd, &last, 1, status.st_size - 1) < 0)) {
        *error = errorText(errno);
    } else {
        // If a torn last line ends in, say, `"op`, then `last` is 'p' and the buffer becomes
        // newline, the line, newline.
        const QByteArray whole = (last == '\n' ? QByteArray() : QByteArrayLiteral("\n")) + line + '\n';
        // O_APPEND places the whole buffer at the end in one step; a regular
        // file takes a short line whole or fails.
        ssize_t written;
        // Only an interrupted call is retried; any other failure is reported.
        do {
            written = ::write(fd, whole.constData(), std::size_t(whole.size()));
        } while (written < 0 && errno == EINTR);
        // A short write gets its own text. fdatasync runs only after a full write, so success
        // means the line reached the disk.
        if (written < 0)
            *error = errorText(errno);
        else if (written != ssize_t(whole.size()))
            *error = QStringLiteral("tertulis tidak utuh");
        else if (fdatasync(fd) != 0)
            *error = errorText(errno);
        else
            ok = true;
    }
    ::close(fd);
    return ok;
}

QString LedgerWriter::errorText(int error)
{
    // Any errno not listed is reported by its number.
    switch (error) {
    case ENOSPC: return QStringLiteral("disk penuh");
    case EACCES:
    case EPERM: return QStringLiteral("tidak ada izin");
    case ENOENT: return QStringLiteral("folder tidak ada");
    case EROFS: return QStringLiteral("sistem berkas hanya-baca");
    case EIO: return QStringLiteral("kesalahan masukan/keluaran");
    case EISDIR: return QStringLiteral("berupa folder, bukan berkas");
    default: return QStringLiteral("kesalahan sistem nomor %1").arg(error);
    }
}

std::optional<QString> LedgerWriter::append(const QString &dateFolder, const QDate &day, const LedgerLine &line)
{
    const QString path = pathFor(dateFolder, day);
    QString error;
    // A success returns nothing, even for a file that failed before. The failure set is never
    // cleared.
    if (appendLine(path, line.toJson(), &error))
        return std::nullopt;
    // The key is the recording, not the path: the open and close of one file share a single
    // report, while another recording in the same folder is reported again.
    if (m_failedFiles.contains(line.file))
        return std::nullopt;
    m_failedFiles.insert(line.file);
    return QStringLiteral("Catatan rekaman %1 tidak dapat ditulis ke %2: %3").arg(line.file, path, error);
}
