#include "LedgerWriter.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
    const QByteArray whole = line + '\n';
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // O_APPEND places the whole buffer at the end in one step; a regular file
    // takes a short line whole or fails.
    ssize_t written;
    do {
        written = ::write(fd, whole.constData(), std::size_t(whole.size()));
    } while (written < 0 && errno == EINTR);
    bool ok = written == ssize_t(whole.size());
    if (!ok)
        *error = written < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("short write");
    else if (fdatasync(fd) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        ok = false;
    }
    ::close(fd);
    return ok;
}

std::optional<QString> LedgerWriter::append(const QString &dateFolder, const QDate &day, const LedgerLine &line)
{
    const QString path = pathFor(dateFolder, day);
    QString error;
    if (appendLine(path, line.toJson(), &error))
        return std::nullopt;
    if (m_failedFiles.contains(line.file))
        return std::nullopt;
    m_failedFiles.insert(line.file);
    return QStringLiteral("Catatan rekaman %1 tidak dapat ditulis ke %2: %3").arg(line.file, path, error);
}
