/*
 * Reads one ledger into its parsed lines and its numbered bad lines. The path overload opens the
 * file with the system call, so a refusal's errno can be turned into operator text by
 * LedgerWriter::errorText. It then hands the descriptor to QFile, and the device overload does the
 * line-by-line parsing. `opened` is false only when the path overload could not read the file.
 */
#include "LedgerReader.h"

#include "recording/LedgerWriter.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

LedgerReader::Result LedgerReader::read(const QString &path)
{
    // Opened here rather than by QFile: the system's reason why not is then
    // told in the operator's words.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    // errno is read only when open or fstat failed; a failed open skips fstat.
    int failure = fd < 0 || ::fstat(fd, &status) != 0 ? errno : 0;
    // Opening a directory read-only succeeds, so fstat is what catches it, reported as EISDIR.
    if (failure == 0 && S_ISDIR(status.st_mode))
        failure = EISDIR;
    QFile file;
    // On success QFile owns the descriptor and closes it. If QFile's open fails, the descriptor is
    // still ours and is closed below.
    if (failure == 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return read(file);
    if (fd >= 0)
        ::close(fd);
    Result result;
    // The system's refusal, when there was one; otherwise QFile's own reason.
    result.error = failure != 0 ? LedgerWriter::errorText(failure) : file.errorString();
    return result;
}

LedgerReader::Result LedgerReader::read(QIODevice &device)
{
    Result result;
    // An empty device still counts as opened, with no lines.
    result.opened = true;
    int number = 0;
    while (!device.atEnd()) {
        QByteArray text = device.readLine();
        // Blank lines are counted too, so a bad line's number matches its line in the file.
        ++number;
        // Only the newline is removed. A last line without its newline is parsed as it stands.
        if (text.endsWith('\n'))
            text.chop(1);
        if (text.trimmed().isEmpty())
            continue; // a blank line says nothing and loses nothing
        QString reason;
        if (const auto line = LedgerLine::fromJson(text, &reason))
            result.lines.append(*line);
        else
            result.bad.append({number, reason});
    }
    return result;
}
