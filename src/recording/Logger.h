#pragma once

#include "app/TAppSettings.h"
#include "platform/AudioBackend.h"
#include "platform/RetryBackoff.h"
#include "recording/LedgerLine.h"
#include "recording/LoggerState.h"
#include "recording/TAudioRecordSession.h"

#include <QDateTime>
#include <QObject>

#include <optional>

class LedgerKeeper;
class QObject;
class RecordingLogSink;
struct CaptureStart;
struct DeviceInit;

// One logger: its capture, its recording into files and what keeps that
// recording going. A logger that is meant to record keeps trying: a dead
// encoder is replaced by a new one on a new file, with a growing pause while
// starts keep failing, and a capture that lost its source or server gets a
// new file when it runs again.
//
// Threads: main thread only; none of its calls waits on the audio server or
// an encoder (device calls are the engine's, through the audio-server tasks).
class Logger : public QObject
{
    Q_OBJECT
public:
    // Encoder status reports are posted as EncoderNotifyEvent to `notifyTarget`.
    Logger(int number, AudioBackend &backend, TAppSettings &settings, RecordingLogSink &recordingLog,
           LedgerKeeper &ledger, QObject *notifyTarget);

    int number() const { return m_number; }
    TAudioRecordSession &session() { return m_session; }
    const TAudioRecordSession &session() const { return m_session; }

    // The audio layer took the logger's device.
    bool isInitialized() const { return m_initialized; }
    // The capture was started and not stopped (it may be reconnecting).
    bool isCaptureStarted() const { return m_capture; }
    // Started with the logger's button and not stopped with it: its status blinks.
    bool isHandStarted() const { return m_handStarted; }
    // A recording is wanted (by the button or a schedule) until it is stopped.
    bool isRecordingWanted() const { return m_record; }
    LoggerState state() const;
    // The capture delivers audio now.
    bool IsCapturing() const;
    // An encoder runs for the logger now.
    bool IsEncoderActive() const;

    // Takes what bringing its device up gave, with the log line.
    void applyDeviceInit(const DeviceInit &init);
    // Takes a capture start; true when it runs. A failure leaves the device given up.
    bool applyCaptureStart(const CaptureStart &start);
    // Ends the capture and any file on it, which gets the audio captured up to
    // now; the device is then the engine's to free. `ended`: how the ledger
    // tells why the file ended.
    void StopCapture(LedgerLine::Ended ended = LedgerLine::Ended::Stop);

    // `continueCapture`: the new file begins on the sample after the one the
    // logger's previous file ended with.
    bool StartEncoder(bool continueCapture = false);
    // `endMs`: the file ends on the frame captured at that moment (see
    // AudioBackend::encodeStopAt) rather than where the capture stands.
    void StopEncoder(LedgerLine::Ended ended = LedgerLine::Ended::Stop, std::optional<std::int64_t> endMs = std::nullopt);
    // Whole seconds of audio fed to the running file's encoder so far.
    std::uint32_t recordedSeconds() const;
    // Since the program started: seconds in its files, the running one's so
    // far included; frames its encoders lost; encoders that died or failed to
    // start and were started again. When it closed its last file (ms since
    // the epoch), if it has.
    std::uint64_t recordedSecondsTotal() const;
    std::uint64_t lostFramesTotal() const { return m_lostFramesTotal; }
    std::uint64_t encoderRestarts() const { return m_encoderRestarts; }
    std::optional<std::int64_t> lastFileClosedMs() const { return m_lastFileClosedMs; }
    // Once a second while it encodes: audio its encoder lost by falling a
    // whole ring behind is reported once per stall, with its length, when the
    // loss stops growing (or the file ends).
    void ReportLostAudio();
    // An encoder's status report: logged, and a recording it ended is
    // carried on in a new file.
    void EncoderStatus(int status);
    // Once a second while the clock runs: notices a capture that was lost or
    // came back, and starts an encoder whose retry is due.
    void Supervise();
    // Once a second after Supervise(): the running file's duration, sent to
    // the recording log every DurationWriteEvery seconds, and its lost audio.
    static constexpr int DurationWriteEvery = 6;
    void countDuration();

    // The button: STOP for as long as a recording is wanted, else START.
    void StartStopButton();
    void ScheduleStart();
    // Called at a change of minute: the file ends on that minute's first frame.
    void ScheduleStop();
    // The hourly cut: the running file ends on the frame captured at `hourMs`
    // (ms since the epoch) and the next begins on it. Returns the finished
    // recording's row, or nothing when no file ran; the new file's row is then
    // written by finishCut(), after every logger has been cut.
    std::optional<TAudioRecordSession> cut(std::int64_t hourMs);
    void finishCut(const TAudioRecordSession &finished);
    // Takes a capture that was stopped for a settings change up again: a
    // recording that was wanted goes on in a new file.
    void resumeAfterRestart(bool wanted, bool handStarted);

signals:
    void logLine(const QString &text);
    // What its panel shows changed.
    void panelChanged(int logger);

private:
    struct LostAudio
    {
        std::uint64_t seen = 0;    // frames lost as of the last check
        std::uint64_t pending = 0; // frames of a stall not yet reported
    };

    void reportPendingLoss();
    // Closes the running file and writes its row's last duration, without
    // touching what is wanted.
    void finishRecording(LedgerLine::Ended ended);
    // StopEncoder without its line: the file's duration is what was fed to it.
    void closeFile(LedgerLine::Ended ended, std::optional<std::int64_t> endMs = std::nullopt);
    // What STOP does to a wanted recording, whatever state it is in.
    void stopWantedRecording(LedgerLine::Ended ended, std::optional<std::int64_t> endMs = std::nullopt);
    // Starts a file for a wanted recording; a failure counts as one.
    void resumeRecording(bool continueCapture);
    // One more failure in a row: a new start at once or after its pause.
    void encoderFailed(bool continueCapture, RetryBackoff::Duration ranFor = RetryBackoff::Duration::zero());
    void addLogLine(const QString &text);

    const int m_number;
    AudioBackend &m_backend;
    TAppSettings &m_settings;
    TStation &m_station;
    RecordingLogSink &m_recordingLog;
    LedgerKeeper &m_ledger;
    QObject *m_notifyTarget;

    TAudioRecordSession m_session;
    bool m_initialized = false;
    bool m_capture = false;     // capture started and not stopped
    bool m_record = false;      // a recording is wanted
    bool m_handStarted = false; // FAudioIsEncoding
    bool m_lost = false;        // a capture loss seen and not yet over
    std::uint32_t m_interruptions = 0; // capture losses seen so far
    QDateTime m_lostAt;                // when the current loss was seen
    ChannelHealth m_lostHow = ChannelHealth::Running;
    RetryBackoff m_retries{true}; // encoder deaths and failed starts in a row
    QDateTime m_retryAt;          // when the next encoder start is due
    QDateTime m_encoderStartedAt;
    LostAudio m_lostAudio;
    bool m_cutStarted = false; // the hourly cut's new file began
    std::uint64_t m_closedSeconds = 0; // in the files closed so far
    std::uint64_t m_lostFramesTotal = 0;
    std::uint64_t m_encoderRestarts = 0;
    std::optional<std::int64_t> m_lastFileClosedMs;
};
