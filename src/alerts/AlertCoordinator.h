#pragma once

#include "alerts/AlertCommand.h"
#include "alerts/AlertEvent.h"
#include "alerts/AlertGate.h"
#include "alerts/AlertSettings.h"
#include "alerts/DiskMonitor.h"
#include "alerts/HeldCondition.h"
#include "alerts/SilenceDetector.h"
#include "platform/DesktopNotifier.h"
#include "recording/LoggerState.h"
#include "recording/SilenceHistory.h"

#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QTimer>

#include <array>
#include <cstdint>
#include <optional>

// Watches the loggers for the quiet failures (silence, a logger that does
// not record when it should, a disk running out) and for a feed that is too
// loud (short-term loudness held above a limit, a peak above one), and tells someone: a line
// for the activity log, a desktop notification and the station's command,
// each once when a condition begins and once when it ends, at most one
// message a minute per logger (or disk) and kind. The panel asks isSilent(),
// isStopped(), isLoud() and diskWarning(). Every method runs on the main thread; the
// disks are looked at once a minute on a thread of their own.
class AlertCoordinator : public QObject, public SilenceHistory
{
    Q_OBJECT
public:
    static constexpr int Loggers = 4;
    static constexpr int DiskCheckMs = 60000;

    // What the coordinator needs to know of a logger once a second.
    struct LoggerView
    {
        LoggerState state = LoggerState::Idle;
        bool recordingWanted = false; // started by hand or by its schedule, not stopped
        bool scheduledHourOn = false; // schedules in force and this hour on for the logger
        QString recordFolder;
        QString currentFile;          // the file it writes now; empty when none
        // The recording's latest short-term loudness (LUFS), and its highest
        // peak (dB) since the last look; none when not measured or silent.
        std::optional<double> shortTermLoudness = std::nullopt;
        std::optional<double> peak = std::nullopt;
    };

    explicit AlertCoordinator(QObject *parent = nullptr);

    // At start-up: reads [Alerts]; a bad value is logged and its default used.
    void loadSettings(const QString &configFile);
    // After the Alarm dialog saved new values.
    void setSettings(const AlertSettings &settings);
    const AlertSettings &settings() const { return m_settings; }
    AlertCommand &command() { return m_command; }

    // Every tick of the window's clock (45 ms), for each logger: its level as
    // AudioBackend::channelGetLevel gives it. Only a logger that should
    // record and captures is judged.
    void meter(int logger, std::uint32_t level);
    // Once a second, for each logger. Messages that are due go out from here.
    void supervise(int logger, const LoggerView &view);
    // Once a minute by the coordinator's own timer; public for tests.
    void checkDisks();
    // The clock came into doubt (`trusted` false) at `sinceMs`, `detail`
    // saying how far it moved, or is trusted again from `sinceMs`, `detail`
    // saying why; `loggers` are those whose recordings wait on it. Announced
    // at once: it changes rarely, and retention waits on it.
    void announceClock(bool trusted, qint64 sinceMs, const QString &detail, const QList<int> &loggers);

    // For the ledger's closing line of a file: the silences within it, as
    // [start offset s, length s] pairs from the file's start.
    QJsonArray silentStretches(int logger, const QDateTime &fileStart, const QDateTime &fileEnd) const override;

    bool isSilent(int logger) const;
    bool isStopped(int logger) const;
    // Short-term loudness held above [Alerts] LoudAbove for LoudSeconds.
    bool isLoud(int logger) const;
    // "DISK SISA 5 JAM", "DISK SISA 20 MENIT", "DISK PENUH", or empty while
    // the disk has room for a day.
    QString diskWarning(int logger) const;
    // The filesystems of the record folders as last looked at.
    QList<DiskProbe::Report> disks() const { return m_disks.values(); }

signals:
    void logLine(const QString &text);
    // isSilent(), isStopped() or diskWarning() of the logger changed.
    void panelChanged(int logger);
    // Every message that went out, on every channel.
    void delivered(const AlertEvent &event);
    // A look at the disks came back (diskWarning() may have changed).
    void disksChecked();

private:
    struct Watch
    {
        SilenceDetector silence{AlertSettings::SilenceLevelRange.defaultValue,
                                AlertSettings::SilenceSecondsRange.defaultValue};
        HeldCondition stopped{AlertSettings::StoppedSecondsRange.defaultValue * 1000LL, 0};
        HeldCondition loud{AlertSettings::LoudSecondsRange.defaultValue * 1000LL, 0};
        std::optional<double> peak; // above the limit and not yet announced
        qint64 peakSentMs = -1;
        bool judgeLevels = false;
        LoggerView view;
        quint64 device = 0; // filesystem of the record folder, once checked
    };

    Watch &watch(int logger) { return m_watches.at(std::size_t(logger - 1)); }
    const Watch &watch(int logger) const { return m_watches.at(std::size_t(logger - 1)); }
    void announceLogger(int logger, qint64 nowMs);
    void announceLoudness(int logger, qint64 nowMs);
    void announceDisks(qint64 nowMs);
    void takeDiskReports(const QList<DiskProbe::Report> &reports);
    void deliver(const AlertEvent &event);

    AlertSettings m_settings;
    std::array<Watch, Loggers> m_watches;
    QHash<quint64, DiskProbe::Report> m_disks;
    AlertGate m_gate;
    DesktopNotifier m_notifier{QStringLiteral("Airvault")};
    AlertCommand m_command;
    DiskMonitor m_diskMonitor;
    QTimer m_diskTimer;
};
