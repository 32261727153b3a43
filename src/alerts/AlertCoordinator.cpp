/*
 * Turns meter levels and once-a-second logger views into alert events and hands each one to every
 * channel. meter feeds a Watch's SilenceDetector. supervise updates the Watch's conditions and
 * then calls the announce methods, which ask AlertGate, per subject, whether the present state is
 * told now, and build the text. deliver sends an event to the log, the desktop, the command and
 * the delivered signal. A minute timer asks DiskMonitor for a look, whose reports arrive in
 * takeDiskReports; they are re-announced on every supervise call. Watches are indexed from logger
 * 1.
 */
#include "AlertCoordinator.h"

#include "app/LoggerNumbers.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"

#include <QJsonArray>

namespace {

QDateTime at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// The date only when it is not today's: the log line carries today's.
QString timeText(qint64 ms)
{
    // Compared with Clock::current().now(), so a moment earlier today shows only HH:mm:ss, and one
    // on another day gets dd-MM-yyyy in front.
    const QDateTime t = at(ms);
    const bool today = t.date() == Clock::current().now().date();
    return t.toString(today ? QStringLiteral("HH:mm:ss") : QStringLiteral("dd-MM-yyyy HH:mm:ss"));
}

QString stopReason(const AlertCoordinator::LoggerView &view)
{
    // Any other state, Idle for instance, means recording is due but not happening for no reported
    // failure.
    switch (view.state) {
    case LoggerState::EncoderFailed:
        return QStringLiteral("encoder gagal");
    case LoggerState::SourceLost:
        return QStringLiteral("sumber suara hilang");
    default:
        return QStringLiteral("jadwal merekam, logger tidak merekam");
    }
}

QString subject(int logger, const char *kind)
{
    // Gate keys such as logger2/stopped, so every logger and kind has its own AlertGate entry.
    return QStringLiteral("logger%1/%2").arg(logger).arg(QLatin1String(kind));
}

QString diskSubject(quint64 device)
{
    // Keyed by filesystem device, so loggers sharing one disk share one gate entry and one
    // message.
    return QStringLiteral("disk/%1").arg(device);
}

} // namespace

AlertCoordinator::AlertCoordinator(QObject *parent)
    : QObject(parent)
{
    connect(&m_command, &AlertCommand::problem, this, &AlertCoordinator::logLine);
    connect(&m_diskMonitor, &DiskMonitor::checked, this, &AlertCoordinator::takeDiskReports);
    connect(&m_diskTimer, &QTimer::timeout, this, &AlertCoordinator::checkDisks);
    // The first look at the disks comes one DiskCheckMs after construction, since QTimer::start
    // does not fire at once.
    m_diskTimer.start(DiskCheckMs);
    setSettings(m_settings);
}

void AlertCoordinator::loadSettings(const QString &configFile)
{
    QStringList complaints;
    const AlertSettings settings = AlertSettings::load(IniFile(configFile), &complaints);
    // Complaints reach the log before the settings take effect; each bad value has already fallen
    // back.
    for (const QString &line : std::as_const(complaints))
        emit logLine(line);
    setSettings(settings);
}

void AlertCoordinator::setSettings(const AlertSettings &settings)
{
    m_settings = settings;
    for (Watch &w : m_watches) {
        w.silence.setLimits(settings.SilenceLevelDb, settings.SilenceSeconds);
        // Seconds become milliseconds for HeldCondition: StoppedSeconds 30 gives 30000.
        w.stopped.setTimes(settings.StoppedSeconds * 1000LL, 0);
        w.loud.setTimes(settings.LoudSeconds * 1000LL, 0);
        // With the peak limit turned off, a peak still waiting to be announced is dropped.
        if (!settings.PeakAbove)
            w.peak.reset();
    }
    m_command.setCommandLine(settings.Command);
}

void AlertCoordinator::meter(int logger, std::uint32_t level)
{
    Watch &w = watch(logger);
    // Levels are judged only while the last supervise() set judgeLevels; a true return from feed
    // is taken as a panel change.
    if (w.judgeLevels && w.silence.feed(level, Clock::current().msecsSinceEpoch()))
        emit panelChanged(logger);
}

void AlertCoordinator::supervise(int logger, const LoggerView &view)
{
    const qint64 now = Clock::current().msecsSinceEpoch();
    Watch &w = watch(logger);
    w.view = view;
    bool changed = false;
    // A lost source gives no levels worth judging, but a silence it
    // interrupts goes on until sound comes back.
    w.judgeLevels = view.recordingWanted
        && (view.state == LoggerState::Encoding || view.state == LoggerState::EncoderFailed);
    // Recording no longer wanted: any silence is stopped at now, since no more levels will be fed
    // to end it.
    if (!view.recordingWanted)
        changed |= w.silence.stop(now);
    // A scheduled hour counts even when recording is not wanted, so a logger idle through its own
    // schedule is reported as stopped.
    const bool shouldRecord = view.recordingWanted || view.scheduledHourOn;
    // HeldCondition gets the raw condition every second, with the StoppedSeconds time given in
    // setSettings.
    changed |= w.stopped.update(shouldRecord && view.state != LoggerState::Encoding, now);
    const bool recording = view.state == LoggerState::Encoding;
    // Each optional is tested before it is read: no limit or no measurement means not loud.
    changed |= w.loud.update(recording && m_settings.LoudAbove && view.shortTermLoudness
                                 && *view.shortTermLoudness > *m_settings.LoudAbove,
                             now);
    // Keeps the highest peak since the last announcement: with a limit of -1, peaks of -0.5 and
    // then -0.2 leave -0.2.
    if (recording && m_settings.PeakAbove && view.peak && *view.peak > *m_settings.PeakAbove)
        w.peak = std::max(w.peak.value_or(*view.peak), *view.peak);
    if (changed)
        emit panelChanged(logger);
    // Called every second even when nothing changed, so a beginning the gate held back within its
    // minute goes out once that minute is over.
    announceLogger(logger, now);
    announceLoudness(logger, now);
    announceDisks(now);
}

void AlertCoordinator::announceLogger(int logger, qint64 now)
{
    const Watch &w = watch(logger);
    const QString name = QString::number(logger);
    // The bool reaches the gate as 1 or 0, and 0 is AlertGate::Quiet, so an end passes at once
    // while a new silence waits a minute after the last message.
    if (m_gate.pass(subject(logger, "silence"), w.silence.silent(), now)) {
        if (w.silence.silent())
            deliver({QStringLiteral("silence"), name, at(w.silence.since()),
                     QStringLiteral("Logger %1 senyap").arg(logger),
                     QStringLiteral("Logger %1 senyap sejak %2: level di bawah %3 dBFS lebih dari %4 detik")
                         .arg(name, timeText(w.silence.since()))
                         .arg(m_settings.SilenceLevelDb)
                         .arg(m_settings.SilenceSeconds),
                     true});
        else
            deliver({QStringLiteral("silence-end"), name, at(w.silence.endedAt()),
                     QStringLiteral("Logger %1 tidak senyap lagi").arg(logger),
                     QStringLiteral("Logger %1 tidak senyap lagi sejak %2").arg(name, timeText(w.silence.endedAt())),
                     false});
    }
    if (m_gate.pass(subject(logger, "stopped"), w.stopped.active(), now)) {
        if (w.stopped.active())
            deliver({QStringLiteral("stopped"), name, at(w.stopped.since()),
                     QStringLiteral("Logger %1 tidak merekam").arg(logger),
                     QStringLiteral("Logger %1 tidak merekam sejak %2 (%3)")
                         .arg(name, timeText(w.stopped.since()), stopReason(w.view)),
                     true});
        else if (w.view.state == LoggerState::Encoding)
            deliver({QStringLiteral("resumed"), name, at(w.stopped.endedAt()),
                     QStringLiteral("Logger %1 merekam lagi").arg(logger),
                     QStringLiteral("Logger %1 merekam lagi sejak %2").arg(name, timeText(w.stopped.endedAt())),
                     false});
        else
            deliver({QStringLiteral("resumed"), name, at(w.stopped.endedAt()),
                     QStringLiteral("Logger %1 tidak perlu merekam lagi").arg(logger),
                     QStringLiteral("Logger %1 tidak perlu merekam lagi sejak %2 (dihentikan)")
                         .arg(name, timeText(w.stopped.endedAt())),
                     false});
    }
}

void AlertCoordinator::announceLoudness(int logger, qint64 now)
{
    Watch &w = watch(logger);
    const QString name = QString::number(logger);
    if (m_gate.pass(subject(logger, "loud"), w.loud.active(), now)) {
        if (w.loud.active())
            deliver({QStringLiteral("loud"), name, at(w.loud.since()), QStringLiteral("Logger %1 terlalu keras").arg(logger),
                     QStringLiteral("Logger %1 terlalu keras sejak %2: loudness jangka pendek di atas %3 LUFS lebih dari %4 detik")
                         .arg(name, timeText(w.loud.since()))
                         .arg(m_settings.LoudAbove.value_or(0))
                         .arg(m_settings.LoudSeconds),
                     true});
        else
            deliver({QStringLiteral("loud-end"), name, at(w.loud.endedAt()),
                     QStringLiteral("Logger %1 tidak terlalu keras lagi").arg(logger),
                     QStringLiteral("Logger %1 tidak terlalu keras lagi sejak %2").arg(name, timeText(w.loud.endedAt())),
                     false});
    }
    // A peak has no end to announce: one message a minute at most, with the highest since the last.
    if (w.peak && (w.peakSentMs < 0 || now - w.peakSentMs >= AlertGate::MinGapMs)) {
        // Peaks bypass AlertGate and use peakSentMs, which is -1 before the first message. Sent at
        // 10000 ms, the next may go at 70000 ms, carrying the highest peak seen in between.
        deliver({QStringLiteral("peak"), name, at(now), QStringLiteral("Logger %1 memuncak").arg(logger),
                 QStringLiteral("Logger %1 memuncak %2 dB pada %3, di atas batas %4 dB")
                     .arg(name)
                     .arg(*w.peak, 0, 'f', 1)
                     .arg(timeText(now))
                     .arg(m_settings.PeakAbove.value_or(0)),
                 true});
        w.peakSentMs = now;
        // Cleared so the next message reports only peaks that came after this one.
        w.peak.reset();
    }
}

void AlertCoordinator::checkDisks()
{
    QList<DiskProbe::Target> targets;
    // Only loggers that want or are scheduled to record are probed, using the views from their
    // last supervise().
    for (int logger = 1; logger <= Loggers; ++logger) {
        const LoggerView &view = watch(logger).view;
        if (view.recordingWanted || view.scheduledHourOn)
            targets.append({logger, view.recordFolder, view.currentFile});
    }
    // A false return, when the previous check still runs, is ignored: that minute is skipped.
    m_diskMonitor.check(targets, Clock::current().msecsSinceEpoch());
}

void AlertCoordinator::takeDiskReports(const QList<DiskProbe::Report> &reports)
{
    // Warnings are captured before the reports replace m_disks, so panelChanged goes only to
    // loggers whose text changed.
    std::array<QString, Loggers> before;
    for (int logger = 1; logger <= Loggers; ++logger)
        before[std::size_t(logger - 1)] = diskWarning(logger);
    m_disks.clear();
    // Devices are cleared first, so a logger no longer among the targets loses its disk warning.
    for (Watch &w : m_watches)
        w.device = 0;
    for (const DiskProbe::Report &report : reports) {
        m_disks.insert(report.device, report);
        for (int logger : report.loggers)
            watch(logger).device = report.device;
    }
    for (int logger = 1; logger <= Loggers; ++logger)
        if (diskWarning(logger) != before[std::size_t(logger - 1)])
            emit panelChanged(logger);
    announceDisks(Clock::current().msecsSinceEpoch());
    emit disksChecked();
}

void AlertCoordinator::announceDisks(qint64 now)
{
    for (const DiskProbe::Report &report : std::as_const(m_disks)) {
        const DiskForecast &f = report.forecast;
        // The level reaches the gate as an int. Ok is 0, which is Quiet, so disk-ok passes at once
        // and is never sent for a disk never announced. Low to Critical is a new state and waits
        // the minute.
        if (!m_gate.pass(diskSubject(report.device), int(f.level()), now))
            continue;
        const QString loggers = LoggerNumbers::list(report.loggers);
        const QString place = QStringLiteral("Disk logger %1 (%2)").arg(loggers, report.folder);
        const QString since = timeText(f.levelSinceMs());
        switch (f.level()) {
        case DiskForecast::Level::Ok:
            deliver({QStringLiteral("disk-ok"), loggers, at(f.levelSinceMs()), QStringLiteral("Disk cukup lagi"),
                     QStringLiteral("%1 cukup lagi sejak %2").arg(place, since), false});
            break;
        case DiskForecast::Level::Low:
        // Low and Critical share one message; only the critical flag differs.
        case DiskForecast::Level::Critical:
            deliver({QStringLiteral("disk-low"), loggers, at(f.levelSinceMs()), QStringLiteral("Disk hampir penuh"),
                     QStringLiteral("%1 tinggal %2 MB, cukup kira-kira %3 jam lagi (sejak %4)")
                         .arg(place)
                         .arg(f.availableBytes() / (1024 * 1024))
                         .arg(f.hoursLeft(), 0, 'f', 1)
                         .arg(since),
                     f.level() == DiskForecast::Level::Critical});
            break;
        case DiskForecast::Level::Full:
            deliver({QStringLiteral("disk-full"), loggers, at(f.levelSinceMs()), QStringLiteral("Disk penuh"),
                     QStringLiteral("%1 penuh sejak %2: rekaman tidak dapat ditulis").arg(place, since), true});
            break;
        }
    }
}

void AlertCoordinator::announceClock(bool trusted, qint64 sinceMs, const QString &detail, const QList<int> &loggers)
{
    // Not gated: each call delivers one message.
    if (trusted)
        deliver({QStringLiteral("clock-ok"), LoggerNumbers::list(loggers), at(sinceMs),
                 QStringLiteral("Jam sistem dipercaya lagi"),
                 QStringLiteral("Jam sistem dipercaya lagi sejak %1 (%2); retensi berjalan lagi")
                     .arg(timeText(sinceMs), detail),
                 false});
    else
        deliver({QStringLiteral("clock"), LoggerNumbers::list(loggers), at(sinceMs),
                 QStringLiteral("Jam sistem diragukan"),
                 QStringLiteral("Jam sistem diragukan sejak %1: %2. Retensi dan penjaga disk tidak menghapus rekaman "
                                "sampai jam dikonfirmasi (\"Jam sudah benar\" di dialog Retensi)")
                     .arg(timeText(sinceMs), detail),
                 true});
}

void AlertCoordinator::deliver(const AlertEvent &event)
{
    // Every event goes to all channels in this order: log line, desktop notification, command,
    // then delivered.
    emit logLine(event.message);
    m_notifier.notify(QStringLiteral("Airvault: ") + event.summary, event.message,
                      event.critical ? DesktopNotifier::Urgency::Critical : DesktopNotifier::Urgency::Normal);
    m_command.run(event);
    emit delivered(event);
}

QJsonArray AlertCoordinator::silentStretches(int logger, const QDateTime &fileStart, const QDateTime &fileEnd) const
{
    const qint64 start = fileStart.toMSecsSinceEpoch();
    QJsonArray result;
    for (const SilenceDetector::Stretch &s : watch(logger).silence.stretches(start, fileEnd.toMSecsSinceEpoch()))
        result.append(QJsonArray{qRound64((s.startMs - start) / 1000.0), qRound64((s.endMs - s.startMs) / 1000.0)});
    return result;
}

bool AlertCoordinator::isSilent(int logger) const
{
    return watch(logger).silence.silent();
}

bool AlertCoordinator::isStopped(int logger) const
{
    return watch(logger).stopped.active();
}

bool AlertCoordinator::isLoud(int logger) const
{
    return watch(logger).loud.active();
}

QString AlertCoordinator::diskWarning(int logger) const
{
    const auto it = m_disks.constFind(watch(logger).device);
    // Device 0 means the logger was in no report of the last look.
    if (watch(logger).device == 0 || it == m_disks.constEnd())
        return {};
    const DiskForecast &f = it->forecast;
    switch (f.level()) {
    case DiskForecast::Level::Ok:
        return {};
    case DiskForecast::Level::Full:
        return QStringLiteral("DISK PENUH");
    default:
        // hoursLeft 4.6 reads DISK SISA 5 JAM; 0.3 gives 18 minutes, and anything under half a
        // minute still shows 1.
        if (f.hoursLeft() >= 1.0)
            return QStringLiteral("DISK SISA %1 JAM").arg(qRound(f.hoursLeft()));
        return QStringLiteral("DISK SISA %1 MENIT").arg(qMax(1, qRound(f.hoursLeft() * 60)));
    }
}
