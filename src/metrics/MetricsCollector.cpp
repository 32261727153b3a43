/*
 * Builds each metrics snapshot from the engine, alerts, recording log, record keeping and
 * settings, and keeps per-logger level peaks between snapshots. meter raises the stored peaks with
 * each reading; snapshot copies them into the logger entries and clears them, so each snapshot
 * shows the highest peak since the previous one. Alerts are gathered per logger (silence, stopped,
 * clock) and per disk, and an empty database queue leads to a probe of the database.
 */
#include "MetricsCollector.h"

#include "alerts/AlertCoordinator.h"
#include "app/ProgramVersion.h"
#include "database/RecordingLog.h"
#include "recording/LoggerEngine.h"
#include "retention/RecordKeeping.h"

MetricsCollector::MetricsCollector(const TAppSettings &settings, const LoggerEngine &engine,
                                   const AlertCoordinator &alerts, RecordingLog &recordingLog,
                                   const RecordKeeping &keeping)
    : m_settings(settings)
    , m_engine(engine)
    , m_alerts(alerts)
    , m_recordingLog(recordingLog)
    , m_keeping(keeping)
{
}

void MetricsCollector::meter(int logger, int left, int right)
{
    // Loggers are numbered from 1; at() throws std::out_of_range for a number outside
    // 1..LoggerCount.
    Peak &peak = m_peaks.at(std::size_t(logger - 1));
    // A negative reading counts as 0, and an empty peak starts from 0, so readings 1200 then 800
    // leave 1200.
    peak.left = std::max(peak.left.value_or(0), std::uint32_t(std::max(0, left)));
    peak.right = std::max(peak.right.value_or(0), std::uint32_t(std::max(0, right)));
}

MetricsSnapshot MetricsCollector::snapshot()
{
    MetricsSnapshot s;
    s.version = ProgramVersion::number();
    const bool clockDoubted = !m_keeping.clockStatus().trusted;
    for (int n = 1; n <= LoggerCount; ++n) {
        const Logger &logger = m_engine.logger(n);
        MetricsSnapshot::Logger l;
        l.number = n;
        l.wanted = logger.isRecordingWanted();
        l.recording = logger.IsEncoderActive();
        l.state = logger.state();
        l.silent = m_alerts.isSilent(n);
        l.recordedSeconds = logger.recordedSecondsTotal();
        l.lostFrames = logger.lostFramesTotal();
        l.encoderRestarts = logger.encoderRestarts();
        l.fileClosedMs = logger.lastFileClosedMs();
        Peak &peak = m_peaks.at(std::size_t(n - 1));
        l.peakLeft = peak.left;
        l.peakRight = peak.right;
        // Cleared after copying: a logger with no reading before the next snapshot reports no
        // peak.
        peak = {};
        // Loudness is asked for, by the encoder's handle, only while the encoder runs; otherwise
        // both values stay empty.
        if (l.recording) {
            const AudioBackend::Handle encoder = logger.session().EncodeHandle;
            l.shortTermLufs = m_engine.ledger().shortTermLoudness(encoder);
            l.integratedLufs = m_engine.ledger().lastMinuteLoudness(encoder);
        }
        s.loggers.append(l);

        if (l.silent)
            s.alerts.append({n, QStringLiteral("silence")});
        if (m_alerts.isStopped(n))
            s.alerts.append({n, QStringLiteral("stopped")});
        // The loggers whose recordings the clock's doubt holds back, as its alert names them.
        const TStation &station = m_settings.station(n);
        if (clockDoubted && station.Active && !station.RecordFolder.isEmpty())
            s.alerts.append({n, QStringLiteral("clock")});
    }
    for (const DiskProbe::Report &report : m_alerts.disks()) {
        const DiskForecast &forecast = report.forecast;
        MetricsSnapshot::Disk disk;
        disk.mountpoint = report.mountpoint;
        disk.freeBytes = forecast.availableBytes();
        // A negative forecast leaves secondsLeft empty; 2.5 hours gives 9000 seconds.
        if (forecast.hoursLeft() >= 0)
            disk.secondsLeft = forecast.hoursLeft() * 3600.0;
        s.disks.append(disk);
        const DiskForecast::Level level = forecast.level();
        if (level == DiskForecast::Level::Ok)
            continue;
        // Each logger writing to a Full disk gets disk-full; any other level that is not Ok gives
        // disk-low.
        const QString kind =
            level == DiskForecast::Level::Full ? QStringLiteral("disk-full") : QStringLiteral("disk-low");
        for (int n : report.loggers)
            s.alerts.append({n, kind});
    }
    s.databaseQueueRows = m_recordingLog.pending();
    s.databaseUp = m_recordingLog.reachable();
    if (s.databaseQueueRows == 0)
        m_recordingLog.probe();
    s.archivePendingFiles = m_keeping.archiveWaiting();
    s.archiveFailures = m_keeping.archiveFailures();
    s.retentionDeletedFiles = m_keeping.deletedFiles();
    return s;
}
