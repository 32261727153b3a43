/*
 * Connects the main thread's events to the clock judgement, the retention service and the archive
 * queue. Every deleting path first asks ClockWatch through clockTrusted, which observes both
 * clocks at that moment; clockChanged is emitted only on a change of trust. resume must run first
 * so the clock is judged against the ledgers' newest moment. The archive is fed only while an
 * archive command is configured.
 */
#include "RecordKeeping.h"

#include "app/TAppSettings.h"
#include "platform/Clock.h"
#include "recording/LedgerLine.h"
#include "recording/LoggerEngine.h"
#include "retention/LedgerHorizon.h"

#include <QFileInfo>

// Members are built in declaration order, so m_runner exists before m_archive takes it, and
// m_index and m_archive exist before m_retention.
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
    // Complaints are logged only after the settings are in force.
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
    const QList<RetentionLogger> list = loggers();
    QStringList folders;
    for (const RetentionLogger &logger : list)
        folders.append(logger.recordFolder);
    const std::optional<QDateTime> newest = LedgerHorizon::newest(folders);
    const Clock &clock = Clock::current();
    report(m_clock.start(clock.msecsSinceEpoch(), clock.monotonicMs(),
                         newest ? std::optional<qint64>(newest->toMSecsSinceEpoch()) : std::nullopt),
           false);
    if (!m_retentionSettings.ArchiveCommand.isEmpty())
        m_archive.resume(list, m_index, clock.now());
}

bool RecordKeeping::clockTrusted()
{
    const Clock &clock = Clock::current();
    report(m_clock.observe(clock.msecsSinceEpoch(), clock.monotonicMs()), false);
    return m_clock.status().trusted;
}

void RecordKeeping::confirmClock()
{
    const Clock &clock = Clock::current();
    report(m_clock.confirm(clock.msecsSinceEpoch(), clock.monotonicMs()), true);
}

void RecordKeeping::report(ClockWatch::Change change, bool byOperator)
{
    if (change != ClockWatch::Change::None)
        emit clockChanged(m_clock.status(), byOperator);
}

void RecordKeeping::afterCut()
{
    // A pass skipped here is only logged; the next cut tries again.
    if (clockTrusted())
        m_retention.afterCut(loggers(), Clock::current().now().date());
    else
        emit logLine(QStringLiteral("Retensi ditunda: jam sistem diragukan sejak %1, tidak ada rekaman yang dihapus")
                         .arg(ClockWatch::sinceText(m_clock.status())));
}

void RecordKeeping::everyMinute()
{
    // While in doubt the guard stays silent every minute; the doubt was already reported through
    // clockChanged when it began.
    if (clockTrusted())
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
    // Loggers are numbered from 1 to LoggerCount.
    for (int n = 1; n <= LoggerCount; ++n) {
        const TStation &s = m_settings.station(n);
        // A logger never set up has no folder to look after.
        if (s.RecordFolder.isEmpty() || (!s.Active && !QFileInfo(s.RecordFolder).isDir()))
            continue;
        // The guard's rate: what the encoder writes while the logger is meant
        // to record, also while it waits to retry after a full disk.
        const Logger &l = m_engine.logger(n);
        const bool writes = l.isRecordingWanted() || l.IsEncoderActive();
        // Example: a Bitrate of 128 gives 16,000 bytes per second. A logger that neither wants to
        // record nor has its encoder running counts as writing nothing.
        const double bytesPerSecond = writes ? s.Bitrate * 1000.0 / 8.0 : 0.0;
        list.append({n, s.RecordFolder, bytesPerSecond});
    }
    return list;
}
