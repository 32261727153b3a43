#pragma once

#include "app/TAppSettings.h"
#include "platform/AudioBackend.h"
#include "recording/TAudioRecordSession.h"

#include <QStringList>

#include <array>
#include <memory>

class QObject;
class RecordingClock;
class RecordingEvents;

// The four loggers: their devices, captures and encoders, and the sequences
// in which the operator, the schedules, the clock and shutdown combine them.
// Every call runs on the main thread; audio itself runs on backend threads.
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
    bool isInitialized(int logger) const { return m_initialized.at(index(logger)); }
    bool isRecording(int logger) const { return m_recording.at(index(logger)); }
    bool isEncoding(int logger) const { return m_encoding.at(index(logger)); }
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
    int CountOtherCapturing(int logger) const;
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
    void EncoderStatusMessage(int status, AudioBackend::Handle encoder);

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
    static std::size_t index(int logger) { return static_cast<std::size_t>(logger - 1); }
    void selectInput(int logger);

    AudioBackend &m_backend;
    TAppSettings &m_settings;
    RecordingEvents &m_events;
    QObject *m_notifyTarget;
    std::unique_ptr<RecordingClock> m_clock;

    std::array<TAudioRecordSession, LoggerCount> m_sessions;
    std::array<bool, LoggerCount> m_initialized{};
    std::array<bool, LoggerCount> m_recording{};
    std::array<bool, LoggerCount> m_encoding{};
    struct LostAudio
    {
        std::uint64_t seen = 0;    // frames lost as of the last check
        std::uint64_t pending = 0; // frames of a stall not yet reported
    };
    std::array<LostAudio, LoggerCount> m_lost{};
    void reportPendingLoss(int logger);
    int FErrorCode = 0;
};
