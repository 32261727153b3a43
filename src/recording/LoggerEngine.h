#pragma once

#include "app/TAppSettings.h"
#include "platform/AudioBackend.h"
#include "platform/TaskQueue.h"
#include "recording/DeviceCatalogue.h"
#include "recording/LedgerKeeper.h"
#include "recording/Logger.h"

#include <QObject>
#include <QStringList>

#include <array>
#include <bitset>
#include <memory>

class RecordingClock;
class RecordingLogSink;
class SilenceHistory;

// The four loggers together: the sequences in which start-up, the operator,
// the schedules, the clock and shutdown combine them. The loggers themselves
// keep their own recordings going; the device calls that may wait on the
// audio server run as audio-server tasks, except at start-up and shutdown.
//
// It reports through its signals and writes the recording log's rows to
// `recordingLog`; the encoders' status reports reach it as events posted from
// their threads.
//
// Threads: main thread only.
class LoggerEngine : public QObject
{
    Q_OBJECT
public:
    LoggerEngine(AudioBackend &backend, TAppSettings &settings, RecordingLogSink &recordingLog,
                 TaskQueue::Mode tasks = TaskQueue::Mode::OwnThread);
    ~LoggerEngine() override;

    AudioBackend &backend() { return m_backend; }
    RecordingClock &clock() { return *m_clock; }
    DeviceCatalogue &devices() { return m_devices; }
    LedgerKeeper &ledger() { return m_ledger; }
    const LedgerKeeper &ledger() const { return m_ledger; }
    void setSilenceHistory(const SilenceHistory *history) { m_ledger.setSilenceHistory(history); }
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
    // Reads the level of every capturing logger, which then signals it: on
    // the window's meter timer while the meters show, else on the clock.
    void readLevels();
    // Whether the meters are on screen: the captures then keep up with them
    // and the window reads the levels; else the captures wake as rarely as
    // recording allows and the clock reads the levels.
    void setMetering(bool on);
    bool isMetering() const { return m_metering; }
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

signals:
    void logLine(const QString &text);
    // What a logger's panel shows changed.
    void panelChanged(int logger);
    void startButtonEnabled(int logger, bool enabled);
    // A close line was written; `recordFolder` is the file's record folder.
    void fileClosed(const LedgerLine &close, const QString &recordFolder);
    void levelsRead(int logger, int left, int right);

protected:
    bool event(QEvent *event) override;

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
    DeviceCatalogue m_devices;
    LedgerKeeper m_ledger;
    std::array<std::unique_ptr<Logger>, LoggerCount> m_loggers;
    std::unique_ptr<RecordingClock> m_clock;
    std::array<Restart, LoggerCount> m_restarts;
    bool m_metering = true;
    // Last, so it goes first: a task that is still running finishes before
    // the loggers and the catalogue it reports to are gone.
    TaskQueue m_tasks;
};
