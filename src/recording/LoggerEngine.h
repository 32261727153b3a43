#pragma once

#include "app/TAppSettings.h"
#include "platform/AudioBackend.h"
#include "platform/TaskQueue.h"
#include "recording/DeviceCatalogue.h"
#include "recording/LedgerKeeper.h"
#include "recording/Logger.h"

#include <QStringList>

#include <array>
#include <bitset>
#include <memory>

class QObject;
class RecordingClock;
class RecordingEvents;

// The four loggers together: the sequences in which start-up, the operator,
// the schedules, the clock and shutdown combine them. The loggers themselves
// keep their own recordings going; the device calls that may wait on the
// audio server run as audio-server tasks, except at start-up and shutdown.
//
// Threads: main thread only.
class LoggerEngine
{
public:
    // Encoder status reports are posted as EncoderNotifyEvent to `notifyTarget`,
    // which must outlive the backend's encoders.
    LoggerEngine(AudioBackend &backend, TAppSettings &settings, RecordingEvents &events, QObject *notifyTarget,
                 TaskQueue::Mode tasks = TaskQueue::Mode::OwnThread);
    ~LoggerEngine();

    AudioBackend &backend() { return m_backend; }
    RecordingClock &clock() { return *m_clock; }
    DeviceCatalogue &devices() { return m_devices; }
    LedgerKeeper &ledger() { return m_ledger; }
    TaskQueue &tasks() { return m_tasks; }
    Logger &logger(int n) { return *m_loggers.at(std::size_t(n - 1)); }
    const Logger &logger(int n) const { return *m_loggers.at(std::size_t(n - 1)); }

    // Start-up: the device keys, then every active logger's device and capture.
    void LoadAudioSettings(const QString &configFile);
    void InitAllDevices();
    void StartActiveCaptures();
    // The capture of a logger whose device is initialised; true when it runs.
    bool StartCapture(int logger);
    // Ends a logger's capture and gives its device up.
    void StopCapture(int logger, LedgerLine::Ended ended = LedgerLine::Ended::Stop);
    // Shutdown: every capture ends, and each file gets its close line.
    void StopAllLoggers();
    // Lists the devices again as an audio-server task; the catalogue's names
    // follow when it is done.
    void RefreshDevices();

    using LoggerSet = std::bitset<LoggerCount>;
    // The loggers that encode now.
    LoggerSet encodingLoggers() const;
    void StartStopButton(int logger);
    // The hourly cut of `loggers` that still encode: a file that a schedule
    // began at this very change of hour is already the new hour's.
    void RotateRecordings(LoggerSet loggers = LoggerSet().set());
    // Once a second while the clock runs.
    void Supervise();
    // Whether the meters are on screen: captures and the clock then keep up
    // with them; else both wake as rarely as recording allows.
    void setMetering(bool on);
    void EncoderStatusMessage(int status, AudioBackend::Handle encoder);
    // After the logger settings dialog: stops the capture of a logger that
    // became inactive or whose device, rate or channel count changed, and
    // brings up the device and the capture of one that became active or
    // changed, as an audio-server task; a recording that was wanted goes on in
    // a new file once the capture runs. `before` is the logger's record as it
    // was before the dialog opened. The device is looked up by its name when
    // the task runs, since the list the dialog showed may have changed. A
    // change made while the last one's restart still waits on the server
    // follows once that restart has landed: the last one wins.
    void ApplySettingsChange(int logger, const TStation &before);

private:
    bool anyCapture() const;
    void captureStateChanged();
    void applySettingsChange(int n, const TStation &before, bool wanted, bool handStarted);

    // A logger's capture restart that waits on the audio server, and whether
    // the operator changed its settings again meanwhile.
    struct Restart
    {
        bool running = false;
        bool changedAgain = false;
        bool wanted = false;
        bool handStarted = false;
    };

    AudioBackend &m_backend;
    TAppSettings &m_settings;
    RecordingEvents &m_events;
    DeviceCatalogue m_devices;
    LedgerKeeper m_ledger;
    std::array<std::unique_ptr<Logger>, LoggerCount> m_loggers;
    std::unique_ptr<RecordingClock> m_clock;
    std::array<Restart, LoggerCount> m_restarts;
    // Last, so it goes first: a task that is still running finishes before
    // the loggers and the catalogue it reports to are gone.
    TaskQueue m_tasks;
};
