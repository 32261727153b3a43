#include "LoggerEngine.h"

#include "app/SettingsStore.h"
#include "platform/Clock.h"
#include "recording/AudioUtils.h"
#include "recording/EncoderNotifyEvent.h"
#include "recording/RecordingClock.h"
#include "recording/RecordingEvents.h"
#include "recording/RecordingTarget.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace {
constexpr std::uint32_t Mp3Flags = EncodeUnicode | EncodeAutoFree | EncodeNoHead;
constexpr std::uint32_t AacFlags = Mp3Flags | EncodeFloatTo16 | EncodeBigEndian;
static_assert(Mp3Flags == 0x80040001 && AacFlags == 0x80040015);

// Position of the first entry equal to `name` regardless of letter case, or -1.
int indexOfName(const QStringList &names, const QString &name)
{
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}
} // namespace

LoggerEngine::LoggerEngine(AudioBackend &backend, TAppSettings &settings, RecordingEvents &events,
                           QObject *notifyTarget)
    : m_backend(backend)
    , m_settings(settings)
    , m_events(events)
    , m_notifyTarget(notifyTarget)
    , m_clock(std::make_unique<RecordingClock>(*this, events))
{
}

LoggerEngine::~LoggerEngine() = default;

void LoggerEngine::LoadAudioSettings(const QString &configFile)
{
    for (int n = 1; n <= LoggerCount; ++n) {
        logState(n) = {};
        session(n).RecordHandle = 0;
        session(n).EncodeHandle = 0;
    }
    if ((m_backend.version() >> 16) != 0x0204)
        return;
    SettingsStore(configFile).LoadAudioSettings(m_settings);
}

bool LoggerEngine::SelectRecordDevice(int device)
{
    return m_backend.recordSetDevice(device);
}

int LoggerEngine::ListRecordDevices(QStringList &names, int &defaultDevice)
{
    names.clear();
    const QList<AudioDeviceInfo> devices = m_backend.recordDevices();
    for (int i = 0; i < devices.size(); ++i) {
        names.append(devices[i].name);
        if (devices[i].isDefault)
            defaultDevice = i;
    }
    return int(names.size());
}

int LoggerEngine::ListRecordInputs(QStringList &names, int &defaultInput)
{
    names.clear();
    const QList<AudioInputInfo> inputs = m_backend.recordInputs();
    for (int i = 0; i < inputs.size(); ++i) {
        names.append(inputs[i].name);
        if (!inputs[i].switchedOff)
            defaultInput = i;
    }
    return int(names.size());
}

void LoggerEngine::selectInput(int n)
{
    TStation &s = m_settings.station(n);
    SelectRecordDevice(s.RecordDeviceID);
    QStringList inputs;
    // A device without a usable input has none: -1 and an empty name.
    int fallback = -1;
    ListRecordInputs(inputs, fallback);
    if (const int i = indexOfName(inputs, s.RecordInputName); !s.RecordInputName.isEmpty() && i >= 0) {
        s.RecordInput = i;
        return;
    }
    s.RecordInput = fallback;
    s.RecordInputName = fallback >= 0 ? inputs.at(fallback) : QString();
}

void LoggerEngine::InitAllDevices()
{
    QStringList devices;
    int defaultDevice = -1;
    ListRecordDevices(devices, defaultDevice);
    for (int n = 1; n <= LoggerCount; ++n) {
        TStation &s = m_settings.station(n);
        if (s.Active) {
            s.RecordDeviceID = s.RecordDeviceName.isEmpty() ? -1 : indexOfName(devices, s.RecordDeviceName);
            s.Active = s.RecordDeviceID >= 0;
        }
        if (!s.Active) {
            m_events.SetStartButtonEnabled(n, false);
            continue;
        }
        if (m_backend.recordInit(s.RecordDeviceID)) {
            m_events.AddLogLine(QStringLiteral("Audio Recording [%1] inisialisasi, device (%2) OK.").arg(n).arg(s.RecordDeviceID));
            selectInput(n);
            logState(n).initialized = true;
            m_events.SetStartButtonEnabled(n, true);
        } else {
            FErrorCode = m_backend.errorGetCode();
            m_events.AddLogLine(QStringLiteral("Audio Recording [%1] inisialisasi FAIL!!, device (%2), kode (%3)")
                                    .arg(n)
                                    .arg(s.RecordDeviceID)
                                    .arg(FErrorCode));
            m_events.SetStartButtonEnabled(n, false);
        }
    }
}

bool LoggerEngine::InitDevice(int n)
{
    TStation &s = m_settings.station(n);
    if (!m_backend.recordInit(s.RecordDeviceID)) {
        FErrorCode = m_backend.errorGetCode();
        m_events.AddLogLine(QStringLiteral("Audio Recording [%1] inisialisasi FAIL!!, kode (%2)").arg(n).arg(FErrorCode));
        return false;
    }
    m_events.AddLogLine(QStringLiteral("Audio Recording [%1] inisialisasi OK.").arg(n));
    selectInput(n);
    logState(n).initialized = true;
    return true;
}

bool LoggerEngine::IsCapturing(int n) const
{
    return m_backend.channelIsActive(session(n).RecordHandle);
}

bool LoggerEngine::anyCapture() const
{
    return std::any_of(m_loggers.begin(), m_loggers.end(), [](const Logger &l) { return l.capture; });
}

LoggerState LoggerEngine::state(int n) const
{
    const Logger &l = logState(n);
    if (!l.capture)
        return LoggerState::Idle;
    if (l.lost || !IsCapturing(n))
        return LoggerState::SourceLost;
    if (IsEncoderActive(n))
        return LoggerState::Encoding;
    return l.record ? LoggerState::EncoderFailed : LoggerState::Capturing;
}

bool LoggerEngine::StartCapture(int n)
{
    const TStation &s = m_settings.station(n);
    TAudioRecordSession &r = session(n);
    Logger &l = logState(n);
    // Only a logger's own, initialised device is captured: another logger's
    // sound card must never be recorded under this logger's name.
    if (l.initialized) {
        SelectRecordDevice(s.RecordDeviceID);
        r.RecordHandle = m_backend.recordStart(s.RecordFreq, s.RecordChannels);
    } else {
        r.RecordHandle = 0;
    }
    if (r.RecordHandle != 0) {
        l.capture = true;
        l.lost = false;
        l.interruptions = m_backend.channelStatus(r.RecordHandle).interruptions;
        if (!m_clock->isRunning())
            m_clock->start();
        m_events.AddLogLine(QStringLiteral("Audio Recording [%1] started OK.").arg(n));
        return true;
    }

    l.capture = false;
    if (!anyCapture())
        m_clock->stop();
    FErrorCode = l.initialized ? m_backend.errorGetCode() : int(AudioErrorInit);
    if (l.initialized) {
        l.initialized = false;
        SelectRecordDevice(s.RecordDeviceID);
        m_backend.recordFree();
    }
    m_events.AddLogLine(QStringLiteral("Audio Recording [%1] start FAIL!!, kode (%2)").arg(n).arg(FErrorCode));
    return false;
}

void LoggerEngine::StopCapture(int n)
{
    TAudioRecordSession &r = session(n);
    Logger &l = logState(n);
    // A file still being written is closed the way STOP closes it, so its
    // log row gets its last duration and no stale encoder handle stays behind.
    stopWantedRecording(n);
    l.lost = false;
    l.capture = false;
    if (!anyCapture())
        m_clock->stop();
    m_backend.channelStop(r.RecordHandle);
    r.RecordHandle = 0;
    l.initialized = false;
    SelectRecordDevice(m_settings.station(n).RecordDeviceID);
    m_backend.recordFree();
    m_events.AddLogLine(QStringLiteral("Audio Recording [%1] stopped.").arg(n));
}

bool LoggerEngine::IsEncoderActive(int n) const
{
    return m_backend.encodeIsActive(session(n).EncodeHandle);
}

bool LoggerEngine::StartEncoder(int n, bool continueCapture)
{
    const TStation &s = m_settings.station(n);
    TAudioRecordSession &r = session(n);
    r.Start_At = Clock::current().now();
    r.Duration = 0;
    r.DBUpdateCount = 0;

    if (!AudioUtils::isKnownEncoder(s.Encoder)) {
        m_events.AddLogLine(QStringLiteral("Encoder [%1] tidak dikenal (Encoder=%2 di config.ini), rekaman tidak dimulai.")
                                .arg(n)
                                .arg(s.Encoder));
        return false;
    }

    const RecordingTarget target = RecordingTarget::Build(n, s, m_settings.FolderMode, r.Start_At);
    r.EncoderName = target.EncoderName;
    r.Command = target.Command;
    r.Filename = target.Filename;
    r.FilenameDB = target.FilenameDB;
    if (!QFileInfo(target.DateFolder).isDir())
        m_events.AddLogLine(QStringLiteral("Folder rekaman [%1] tidak dapat dibuat: %2").arg(n).arg(target.DateFolder));

    std::uint32_t flags = s.Encoder == 1 ? AacFlags : Mp3Flags;
    if (continueCapture)
        flags |= EncodeContinue;
    r.EncodeHandle = m_backend.encodeStart(r.RecordHandle, r.Command, flags);
    logState(n).lostAudio = {};
    if (r.EncodeHandle == 0) {
        FErrorCode = m_backend.errorGetCode();
        m_events.AddLogLine(QStringLiteral("Encoder [%1] FAILED! kode : %2").arg(n).arg(FErrorCode));
        return false;
    }
    logState(n).encoderStartedAt = r.Start_At;
    QObject *window = m_notifyTarget;
    m_backend.encodeSetNotify(r.EncodeHandle, [window](AudioBackend::Handle encoder, int status) {
        if (window && status < 0x10000)
            QCoreApplication::postEvent(window, new EncoderNotifyEvent(status, encoder));
    });
    m_events.AddLogLine(QStringLiteral("Encoder [%1] started.").arg(n));
    return true;
}

void LoggerEngine::ReportLostAudio(int n)
{
    LostAudio &lost = logState(n).lostAudio;
    const std::uint64_t total = m_backend.encodeLostFrames(session(n).EncodeHandle);
    if (total > lost.seen) {
        lost.pending += total - lost.seen;
        lost.seen = total;
        return;
    }
    reportPendingLoss(n);
}

void LoggerEngine::reportPendingLoss(int n)
{
    LostAudio &lost = logState(n).lostAudio;
    if (lost.pending == 0)
        return;
    const int rate = std::max(1, m_settings.station(n).RecordFreq);
    m_events.AddLogLine(QStringLiteral("Encoder [%1] tertinggal, %2 detik audio hilang.")
                            .arg(n)
                            .arg(double(lost.pending) / rate, 0, 'f', 1));
    lost.pending = 0;
}

void LoggerEngine::closeEncoder(int n)
{
    TAudioRecordSession &r = session(n);
    ReportLostAudio(n);
    reportPendingLoss(n);
    m_backend.encodeStop(r.EncodeHandle);
    r.EncodeHandle = 0;
}

void LoggerEngine::StopEncoder(int n)
{
    closeEncoder(n);
    m_events.AddLogLine(QStringLiteral("Encoder [%1] stopped.").arg(n));
}

void LoggerEngine::finishRecording(int n)
{
    TAudioRecordSession &r = session(n);
    r.Duration = std::uint32_t(std::max<qint64>(0, r.Start_At.secsTo(Clock::current().now())));
    m_events.LogRecordDuration(n, r);
    closeEncoder(n);
}

void LoggerEngine::stopWantedRecording(int n)
{
    Logger &l = logState(n);
    if (IsEncoderActive(n)) {
        m_events.LogRecordDuration(n, session(n));
        StopEncoder(n);
    } else if (session(n).EncodeHandle != 0) {
        closeEncoder(n); // died and not yet collected: its row was closed then
    }
    l.record = false;
    l.failures = 0;
}

int LoggerEngine::RetryPauseSeconds(int failures)
{
    if (failures <= 1)
        return 0;
    return failures >= 7 ? 60 : 1 << (failures - 1);
}

void LoggerEngine::encoderFailed(int n, bool continueCapture)
{
    Logger &l = logState(n);
    const int pause = RetryPauseSeconds(++l.failures);
    if (pause == 0) {
        resumeRecording(n, continueCapture);
        return;
    }
    l.retryAt = Clock::current().now().addSecs(pause);
    m_events.AddLogLine(QStringLiteral("Encoder [%1] dicoba lagi dalam %2 detik.").arg(n).arg(pause));
    m_events.RefreshLoggerPanel(n);
}

void LoggerEngine::resumeRecording(int n, bool continueCapture)
{
    if (!StartEncoder(n, continueCapture)) {
        encoderFailed(n, false);
        return;
    }
    m_events.LogRecordStart(n, session(n));
    m_events.RefreshLoggerPanel(n);
}

void LoggerEngine::Supervise(int n)
{
    Logger &l = logState(n);
    if (!l.capture)
        return;
    const ChannelStatus status = m_backend.channelStatus(session(n).RecordHandle);
    const bool running = status.health == ChannelHealth::Running;
    const auto lossLine = [n](ChannelHealth how) {
        return how == ChannelHealth::ServerLost ? QStringLiteral("Audio Recording [%1] server audio terputus.").arg(n)
                                                : QStringLiteral("Audio Recording [%1] sumber audio hilang.").arg(n);
    };
    if (!l.lost && (!running || status.interruptions != l.interruptions)) {
        l.lost = true;
        l.lostAt = Clock::current().now();
        l.lostHow = status.health;
        m_events.AddLogLine(lossLine(status.health));
        if (session(n).EncodeHandle != 0)
            finishRecording(n);
        m_events.RefreshLoggerPanel(n);
    }
    if (l.lost) {
        if (!running) {
            // A lost source whose server then goes too: say so once.
            if (status.health != l.lostHow && status.health == ChannelHealth::ServerLost)
                m_events.AddLogLine(lossLine(status.health));
            l.lostHow = status.health;
            return;
        }
        l.lost = false;
        // The channel times a single loss exactly; a source that came and
        // went again meanwhile was away for as long as this logger saw it gone.
        const qint64 gapMs = status.interruptions == l.interruptions + 1
                                 ? status.lastGapMs
                                 : std::max<qint64>(status.lastGapMs, l.lostAt.msecsTo(Clock::current().now()));
        l.interruptions = status.interruptions;
        m_events.AddLogLine(QStringLiteral("Audio Recording [%1] sumber audio kembali setelah %2 detik.")
                                .arg(n)
                                .arg(double(gapMs) / 1000.0, 0, 'f', 1));
        l.failures = 0;
        if (l.record)
            resumeRecording(n, false);
        else
            m_events.RefreshLoggerPanel(n);
        return;
    }
    if (l.record && session(n).EncodeHandle == 0 && Clock::current().now() >= l.retryAt)
        resumeRecording(n, false);
}

void LoggerEngine::StopAllLoggers()
{
    for (int n = 1; n <= LoggerCount; ++n) {
        if (IsEncoderActive(n)) {
            m_events.LogRecordDuration(n, session(n));
            StopEncoder(n);
        }
        if (isRecording(n))
            StopCapture(n);
    }
}

int LoggerEngine::LoggerOfEncoder(AudioBackend::Handle encoder) const
{
    for (int n = 1; n <= LoggerCount; ++n) {
        if (session(n).EncodeHandle == encoder)
            return n;
    }
    return 0;
}

void LoggerEngine::EncoderStatusMessage(int status, AudioBackend::Handle encoder)
{
    const int n = LoggerOfEncoder(encoder);
    m_events.AddLogLine(QStringLiteral("Encoder [%1] error! kode (%2)").arg(n).arg(status));
    if (n == 0 || status != EncodeStatusDied || IsEncoderActive(n))
        return;
    Logger &l = logState(n);
    if (!l.record || l.lost)
        return;
    // The file ends where the dead encoder was fed, and the first new one
    // carries on from there; encoders that keep dying young wait longer each time.
    if (l.encoderStartedAt.secsTo(Clock::current().now()) >= StableSeconds)
        l.failures = 0;
    finishRecording(n);
    encoderFailed(n, true);
}

void LoggerEngine::StartStopButton(int n)
{
    Logger &l = logState(n);
    // The button shows STOP for as long as a recording is wanted, also while
    // its encoder or source is failing; STOP then ends the wanting.
    if (l.record || IsEncoderActive(n)) {
        stopWantedRecording(n);
        l.handStarted = false;
        m_events.RefreshLoggerPanel(n);
        return;
    }
    if (StartEncoder(n)) {
        l.record = true;
        l.handStarted = true;
        l.failures = 0;
        m_events.RefreshLoggerPanel(n);
        m_events.LogRecordStart(n, session(n));
    }
}

void LoggerEngine::ScheduleStart(int n)
{
    if (StartEncoder(n)) {
        Logger &l = logState(n);
        l.record = true;
        l.failures = 0;
        m_events.LogRecordStart(n, session(n));
        m_events.RefreshLoggerPanel(n);
    }
}

void LoggerEngine::ScheduleStop(int n)
{
    stopWantedRecording(n);
    m_events.RefreshLoggerPanel(n);
}

void LoggerEngine::RotateRecordings()
{
    // Every file is cut first, each at one ring position, and only then are
    // the rows written: a database that hangs never moves a cut.
    std::array<std::optional<TAudioRecordSession>, LoggerCount> finished;
    std::array<bool, LoggerCount> started{};
    for (int n = 1; n <= LoggerCount; ++n) {
        if (!IsEncoderActive(n))
            continue;
        finished.at(index(n)) = session(n);
        StopEncoder(n);
        started.at(index(n)) = StartEncoder(n, true);
    }
    for (int n = 1; n <= LoggerCount; ++n) {
        if (!finished.at(index(n)))
            continue;
        m_events.LogRecordDuration(n, *finished.at(index(n)));
        if (started.at(index(n)))
            m_events.LogRecordStart(n, session(n));
        else if (logState(n).record)
            encoderFailed(n, false);
        m_events.RefreshLoggerPanel(n);
    }
}

void LoggerEngine::StartActiveCaptures()
{
    for (int n = 1; n <= LoggerCount; ++n) {
        if (m_settings.station(n).Active)
            StartCapture(n);
    }
}

void LoggerEngine::ApplySettingsChange(int n, const TStation &before)
{
    TStation &s = m_settings.station(n);
    const bool captureChanged = s.RecordDeviceID != before.RecordDeviceID
        || s.RecordDeviceName.compare(before.RecordDeviceName, Qt::CaseInsensitive) != 0
        || s.RecordFreq != before.RecordFreq || s.RecordChannels != before.RecordChannels;
    // Only a device this logger holds is freed: freeing the audio layer's
    // current device would end another logger's capture. It is the device
    // the capture was started on, not the one just chosen.
    if (logState(n).initialized && (!s.Active || captureChanged)) {
        const int chosen = s.RecordDeviceID;
        s.RecordDeviceID = before.RecordDeviceID;
        StopCapture(n);
        s.RecordDeviceID = chosen;
    }
    if (s.Active && (!before.Active || captureChanged) && InitDevice(n))
        StartCapture(n);
    m_events.RefreshLoggerPanel(n);
}
