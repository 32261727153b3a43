/*
 * Writes each log line twice: first to standard error, then to the file for its day in the folder.
 * The file is opened anew for each line.
 */
#include "app/ActivityLogFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdio>

ActivityLogFile::ActivityLogFile(QString folder)
    : m_folder(std::move(folder))
{
}

QString ActivityLogFile::defaultFolder()
{
    // An unset or empty XDG_STATE_HOME falls back to ~/.local/state.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/airvault");
}

QString ActivityLogFile::fileName(const QDate &day)
{
    return QStringLiteral("activity-%1.log").arg(day.toString(QStringLiteral("yyyy-MM-dd")));
}

bool ActivityLogFile::append(const QDateTime &at, const QString &text) const
{
    const QByteArray line =
        (at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" : ") + text + QLatin1Char('\n')).toUtf8();
    // Standard error gets the line before any folder check, so an empty folder or a failed mkpath
    // still leaves the journal copy.
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder))
        return false;
    // Opened for each line: a new day starts a new file, and a file removed
    // or replaced meanwhile is simply made again.
    QFile file(QDir(m_folder).filePath(fileName(at.date())));
    // The file is named from the line's own timestamp, not today's date. Success needs the open, a
    // complete write and the flush; the QFile closes when it leaves scope.
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(line) == line.size() && file.flush();
}
