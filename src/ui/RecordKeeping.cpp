/*
 * Links the station settings and the logger engine to the archive queue and the retention service.
 * Each call rebuilds the list of loggers to look after from the current settings and encoder
 * states. Log lines from both services are forwarded through this object's own logLine signal.
 * Archiving happens only when the retention settings hold an archive command, so load or
 * setSettings has to run before resume and fileClosed do anything.
 */
#include "RecordKeeping.h"

#include "app/TAppSettings.h"
#include "platform/Clock.h"
#include "recording/LedgerLine.h"
#include "recording/LoggerEngine.h"

#include <QFileInfo>

RecordKeeping::RecordKeeping(const TAppSettings &settings, const LoggerEngine &engine, const QString &stateFile)
    : m_settings(settings)
    , m_engine(engine)
    , m_archive(stateFile, m_runner)
    , m_retention(m_index, &m_archive)
{
    connect(&m_archive, &ArchiveQueue::logLine, this, &RecordKeeping::logLine);
    connect(&m_retention, &RetentionService::logLine, this, &RecordKeeping::logLine);
}

void RecordKeeping::load(const QString &configFile)
{
    QStringList complaints;
    // Complaints collected while reading are emitted only after the settings are applied.
    setSettings(RetentionSettings::Load(configFile, &complaints));
    for (const QString &line : std::as_const(complaints))
        emit logLine(line);
}

void RecordKeeping::setSettings(const RetentionSettings &settings)
{
    m_retentionSettings = settings;
    m_retention.setSettings(settings);
    m_archive.setCommand(settings.ArchiveCommand);
}

void RecordKeeping::resume()
{
    // With an empty archive command, pending archive work is not resumed. fileClosed also queues
    // nothing in that case.
    if (!m_retentionSettings.ArchiveCommand.isEmpty())
        m_archive.resume(loggers(), m_index, Clock::current().now());
}

void RecordKeeping::afterCut()
{
    m_retention.afterCut(loggers(), Clock::current().now().date());
}

void RecordKeeping::everyMinute()
{
    m_retention.checkDisk(loggers(), Clock::current().now().date());
}

void RecordKeeping::fileClosed(const LedgerLine &close, const QString &recordFolder)
{
    if (!m_retentionSettings.ArchiveCommand.isEmpty())
        m_archive.fileClosed(close.logger, recordFolder, close.file, QString::fromUtf8(close.toJson()));
}

QList<RetentionLogger> RecordKeeping::loggers() const
{
    QList<RetentionLogger> list;
    // Loggers are numbered from 1 to LoggerCount inclusive.
    for (int n = 1; n <= LoggerCount; ++n) {
        const TStation &s = m_settings.station(n);
        // A logger never set up has no folder to look after.
        if (s.RecordFolder.isEmpty() || (!s.Active && !QFileInfo(s.RecordFolder).isDir()))
            continue;
        // The guard's rate: what the logger's encoder writes while it records.
        const double bytesPerSecond = m_engine.logger(n).IsEncoderActive() ? s.Bitrate * 1000.0 / 8.0 : 0.0;
        list.append({n, s.RecordFolder, bytesPerSecond});
    }
    return list;
}
