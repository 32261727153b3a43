#pragma once

#include "app/TAppSettings.h"
#include "platform/AudioBackend.h"
#include "recording/LoggerState.h"
#include "recording/TAudioRecordSession.h"

#include <QDateTime>

#include <QStringList>

#include <array>
#include <memory>

class QObject;
class RecordingClock;
class RecordingEvents;

// The four loggers: their devices, captures and encoders, and the sequences
// in which the operator, the schedules, the clock and shutdown combine them.
// A logger that is meant to record keeps trying: a dead encoder is replaced
// by a new one on a new file, with a growing pause while starts keep
// failing, and a capture that lost its source or server gets a new file when
// it runs again. Every call runs on the main thread and none waits on an
// encoder; audio itself runs on backend threads.
class LoggerEngine
{
public:
    // Encoder status reports are posted as EncoderNotifyEvent to `notifyTarget`,
    // which must outlive the backend's encoders.
    LoggerEngine(AudioBackend &backend, TAppSettings &settings, RecordingEvents &events, QObject *notifyTarget);
    ~LoggerEngine();

    AudioBackend &backend() { return m_backend; }
    RecordingClock &clock() { return *m_clock; }
    TAudioRecordSession &session(int logger) { return m_sessions.at(index(logger)); }
    const TAudioRecordSession &session(int logger) const { return m_sessions.at(index(logger)); }
    bool isInitialized(int logger) const { return logState(logger).initialized; }
    // The capture was started and not stopped (it may be reconnecting).
    bool isRecording(int logger) const { return logState(logger).capture; }
    // Started with the logger's button and not stopped with it: its status blinks.
    bool isEncoding(int logger) const { return logState(logger).handStarted; }
    // A recording is wanted (by the button or a schedule) until it is stopped.
    bool isRecordingWanted(int logger) const { return logState(logger).record; }
    LoggerState state(int logger) const;
    int errorCode() const { return FErrorCode; }

    // Devices.
    void LoadAudioSettings(const QString &configFile);
    void InitAllDevices();
    bool InitDevice(int logger);
    bool SelectRecordDevice(int device);
    int ListRecordDevices(QStringList &names, int &defaultDevice);
    int ListRecordInputs(QStringList &names, int &defaultInput);

    // Capture and encoders.
    bool IsCapturing(int logger) const;
    bool StartCapture(int logger);
    void StopCapture(int logger);
    bool IsEncoderActive(int logger) const;
    // `continueCapture`: the new file begins on the sample after the one the
    // logger's previous file ended with.
    bool StartEncoder(int logger, bool continueCapture = false);
    void StopEncoder(int logger);
    void StopAllLoggers();
    int LoggerOfEncoder(AudioBackend::Handle encoder) const;
    // Once a second while a logger encodes: audio its encoder lost by falling
    // a whole ring behind is reported once per stall, with its length, when
    // the loss stops growing (or the file ends).
    void ReportLostAudio(int logger);
    // An encoder's status report: logged, and a recording it ended is
    // carried on in a new file.
    void EncoderStatusMessage(int status, AudioBackend::Handle encoder);
    // Once a second while the clock runs: notices a capture that was lost or
    // came back, and starts an encoder whose retry is due.
    void Supervise(int logger);
    // Pause before the next encoder start after the `failures`th failure in
    // a row (a death or a failed start): none after the first, then 2, 4, 8
    // ... at most 60 s.
    static int RetryPauseSeconds(int failures);
    // An encoder that ran this long before it died ends a run of failures.
    static constexpr int StableSeconds = 10;

    // Caller sequences.
    void StartStopButton(int logger);
    void ScheduleStart(int logger);
    void ScheduleStop(int logger);
    void RotateRecordings();
    void StartActiveCaptures();
    // After the logger settings dialog: stops the capture of a logger that
    // became inactive or whose device, rate or channel count changed, brings
    // up the device and the capture of one that became active or changed,
    // then refreshes the logger's panel. `before` is the logger's record as
    // it was before the dialog opened.
    void ApplySettingsChange(int logger, const TStation &before);

private:
    struct LostAudio
    {
        std::uint64_t seen = 0;    // frames lost as of the last check
        std::uint64_t pending = 0; // frames of a stall not yet reported
    };
    struct Logger
    {
        bool initialized = false;
        bool capture = false;     // capture started and not stopped
        bool record = false;      // a recording is wanted
        bool handStarted = false; // FAudioIsEncoding
        bool lost = false;        // a capture loss seen and not yet over
        std::uint32_t interruptions = 0; // capture losses seen so far
        QDateTime lostAt;                // when the current loss was seen
        ChannelHealth lostHow = ChannelHealth::Running;
        int failures = 0;         // encoder deaths and failed starts in a row
        QDateTime retryAt;        // when the next encoder start is due
        QDateTime encoderStartedAt;
        LostAudio lostAudio;
    };

    static std::size_t index(int logger) { return static_cast<std::size_t>(logger - 1); }
    Logger &logState(int logger) { return m_loggers.at(index(logger)); }
    const Logger &logState(int logger) const { return m_loggers.at(index(logger)); }
    void selectInput(int logger);
    void reportPendingLoss(int logger);
    bool anyCapture() const;
    // Closes the running file the way STOP does, without touching what is wanted.
    void finishRecording(int logger);
    // StopEncoder without its line.
    void closeEncoder(int logger);
    // What STOP does to a wanted recording, whatever state it is in.
    void stopWantedRecording(int logger);
    // Starts a file for a wanted recording; a failure counts as one.
    void resumeRecording(int logger, bool continueCapture);
    // One more failure in a row: a new start at once or after its pause.
    void encoderFailed(int logger, bool continueCapture);

    AudioBackend &m_backend;
    TAppSettings &m_settings;
    RecordingEvents &m_events;
    QObject *m_notifyTarget;
    std::unique_ptr<RecordingClock> m_clock;

    std::array<TAudioRecordSession, LoggerCount> m_sessions;
    std::array<Logger, LoggerCount> m_loggers{};
    int FErrorCode = 0;
};
