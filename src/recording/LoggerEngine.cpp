/*
 * Builds the loggers and routes start-up, the operator's button, the clock, encoder status events,
 * hourly cuts and settings changes to them. Device calls that may wait on the audio server
 * (freeing, listing, re-initialising) are posted to `m_tasks`. A task that needs to touch a logger
 * returns a closure, and that closure applies the result. After every capture start or stop,
 * `captureStateChanged()` runs, so the recording clock runs exactly while some logger captures.
 * Each settings change records a pending `Restart` per logger; a change that arrives meanwhile is
 * replayed when that restart lands.
 */
#include "LoggerEngine.h"

#include "app/SettingsStore.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "recording/RecordingClock.h"
#include "recording/EncoderNotifyEvent.h"
#include "recording/TimeSample.h"

#include <algorithm>
#include <optional>

// Logger n is stored at index n-1. Each logger gets the engine as its notify target, so its
// encoder reports arrive in `event()`.
LoggerEngine::LoggerEngine(AudioBackend &backend, TAppSettings &settings, RecordingLogSink &recordingLog,
                           TaskQueue::Mode tasks)
    : m_backend(backend)
    , m_settings(settings)
    , m_devices(backend)
    , m_ledger(backend, recordingLog, tasks)
    , m_clock(std::make_unique<RecordingClock>(*this))
    , m_tasks(tasks, "audio-tasks")
{
    connect(&m_ledger, &LedgerKeeper::logLine, this, &LoggerEngine::logLine);
    connect(&m_ledger, &LedgerKeeper::fileClosed, this, &LoggerEngine::fileClosed);
    for (int n = 1; n <= LoggerCount; ++n) {
        auto l = std::make_unique<Logger>(n, backend, settings, recordingLog, m_ledger, this);
        connect(l.get(), &Logger::logLine, this, &LoggerEngine::logLine);
        connect(l.get(), &Logger::panelChanged, this, &LoggerEngine::panelChanged);
        m_loggers.at(std::size_t(n - 1)) = std::move(l);
    }
}

bool LoggerEngine::event(QEvent *e)
{
    // Encoder notifications are consumed here by returning true; every other event goes on to
    // `QObject`.
    if (int(e->type()) == MSG_ENCODER_NOTIFY) {
        const auto *notify = static_cast<EncoderNotifyEvent *>(e);
        EncoderStatusMessage(notify->status(), notify->encoder());
        return true;
    }
    return QObject::event(e);
}

LoggerEngine::~LoggerEngine() = default;

void LoggerEngine::LoadAudioSettings(const QString &configFile)
{
    // Unless the upper 16 bits of the backend version equal this value, nothing is loaded and no
    // complaint is logged; the settings keep what they held.
    if ((m_backend.version() >> 16) != 0x0204)
        return;
    SettingsStore(configFile).LoadAudioSettings(m_settings);
    QStringList complaints;
    // Complaints gathered while parsing the loudness settings are logged only after the settings
    // are handed to the ledger.
    m_ledger.setLoudnessSettings(LoudnessSettings::load(IniFile(configFile), &complaints));
    for (const QString &complaint : std::as_const(complaints))
        emit logLine(complaint);
}

void LoggerEngine::InitAllDevices()
{
    const QStringList devices = m_devices.list();
    for (int n = 1; n <= LoggerCount; ++n) {
        TStation &s = m_settings.station(n);
        if (s.Active) {
            // An empty device name gives -1, and any negative index turns the station inactive in
            // the settings. Its button is then disabled and no init is attempted.
            s.RecordDeviceID = s.RecordDeviceName.isEmpty() ? -1 : DeviceCatalogue::indexOfName(devices, s.RecordDeviceName);
            s.Active = s.RecordDeviceID >= 0;
        }
        if (!s.Active) {
            emit startButtonEnabled(n, false);
            continue;
        }
        const DeviceInit init = m_devices.init(s.RecordDeviceID, s.RecordInputName);
        logger(n).applyDeviceInit(init);
        if (init.ok)
            emit logLine(
                QStringLiteral("Audio Recording [%1] inisialisasi, device (%2) OK.").arg(n).arg(s.RecordDeviceID));
        else
            emit logLine(QStringLiteral("Audio Recording [%1] inisialisasi FAIL!!, device (%2), kode (%3)")
                                    .arg(n)
                                    .arg(s.RecordDeviceID)
                                    .arg(init.error));
        // The button is enabled only when the device init succeeded.
        emit startButtonEnabled(n, init.ok);
    }
}

bool LoggerEngine::anyCapture() const
{
    return std::any_of(m_loggers.begin(), m_loggers.end(),
                       [](const std::unique_ptr<Logger> &l) { return l->isCaptureStarted(); });
}

void LoggerEngine::captureStateChanged()
{
    // The clock runs while at least one logger captures.
    if (!anyCapture())
        m_clock->stop();
    else if (!m_clock->isRunning())
        m_clock->start();
}

bool LoggerEngine::StartCapture(int n)
{
    Logger &l = logger(n);
    const TStation &s = m_settings.station(n);
    // Only a logger's own, initialised device is captured: another logger's
    // sound card must never be recorded under this logger's name.
    const CaptureStart start = l.isInitialized() ? m_devices.startCapture(s.RecordDeviceID, s.RecordFreq, s.RecordChannels)
                                                 : CaptureStart{0, AudioErrorInit, 0};
    // This runs after the logger has taken the start, so the clock begins with the first capture
    // that actually runs.
    const bool running = l.applyCaptureStart(start);
    captureStateChanged();
    return running;
}

void LoggerEngine::StopCapture(int n, LedgerLine::Ended ended)
{
    logger(n).StopCapture(ended);
    captureStateChanged();
    // The freed device is whatever `RecordDeviceID` holds at this call, which is why
    // `applySettingsChange` puts the old ID back before calling here.
    const int device = m_settings.station(n).RecordDeviceID;
    DeviceCatalogue &devices = m_devices;
    // The task holds a reference to the catalogue; `m_tasks` is declared last, so it is destroyed
    // before the catalogue.
    m_tasks.post([&devices, device] {
        devices.free(device);
        return TaskQueue::Continuation();
    });
}

void LoggerEngine::StartActiveCaptures()
{
    for (int n = 1; n <= LoggerCount; ++n) {
        if (m_settings.station(n).Active)
            StartCapture(n);
    }
}

void LoggerEngine::StopAllLoggers()
{
    for (int n = 1; n <= LoggerCount; ++n) {
        if (logger(n).isCaptureStarted())
            StopCapture(n, LedgerLine::Ended::Shutdown);
    }
    // Called only after every capture is stopped, so each file's close line is already queued; the
    // ledger is given a 15-second limit.
    m_ledger.finish(std::chrono::seconds(15));
}

void LoggerEngine::RefreshDevices()
{
    DeviceCatalogue &devices = m_devices;
    // The returned list is discarded here; only the catalogue's refreshed names matter.
    m_tasks.post([&devices] {
        devices.list();
        return TaskQueue::Continuation();
    });
}

void LoggerEngine::StartStopButton(int n)
{
    logger(n).StartStopButton();
}

void LoggerEngine::Supervise()
{
    for (const std::unique_ptr<Logger> &l : m_loggers)
        l->Supervise();
    // All loggers are supervised before any counts its duration, so a restart made in `Supervise`
    // is already in place when durations are counted.
    for (const std::unique_ptr<Logger> &l : m_loggers)
        l->countDuration();
}

void LoggerEngine::readLevels()
{
    for (int n = 1; n <= LoggerCount; ++n) {
        const Logger &l = logger(n);
        if (!l.isCaptureStarted())
            continue;
        const std::uint32_t level = m_backend.channelGetLevel(l.session().RecordHandle);
        // The level packs the left channel in the low 16 bits and the right in the high 16 bits,
        // e.g. 0x00200010 gives left 16 and right 32.
        emit levelsRead(n, int(level & 0xFFFF), int(level >> 16));
    }
}

void LoggerEngine::EncoderStatusMessage(int status, AudioBackend::Handle encoder)
{
    for (const std::unique_ptr<Logger> &l : m_loggers) {
        // The first logger whose current encoder handle matches takes the report. A handle no
        // logger holds any more is logged under logger 0.
        if (l->session().EncodeHandle == encoder) {
            l->EncoderStatus(status);
            return;
        }
    }
    emit logLine(QStringLiteral("Encoder [0] error! kode (%1)").arg(status));
}

LoggerEngine::LoggerSet LoggerEngine::encodingLoggers() const
{
    LoggerSet encoding;
    for (int n = 1; n <= LoggerCount; ++n)
        encoding.set(std::size_t(n - 1), logger(n).IsEncoderActive());
    return encoding;
}

void LoggerEngine::RotateRecordings(LoggerSet loggers)
{
    // Every file is cut first, each at one ring position, and only then are
    // the rows written: a database that hangs never moves a cut.
    // The cut lies on the hour's first sample, wherever the capture's
    // delivery stands when the clock notices the hour.
    const std::int64_t hourMs = TimeSample::startMs(Clock::current().now(), true);
    std::array<std::optional<TAudioRecordSession>, LoggerCount> finished;
    for (int n = 1; n <= LoggerCount; ++n) {
        // A logger whose bit is clear is not cut at all. `cut` returns nothing when no file ran,
        // and `finishCut` is then skipped for it.
        if (loggers.test(std::size_t(n - 1)))
            finished.at(std::size_t(n - 1)) = logger(n).cut(hourMs);
    }
    for (int n = 1; n <= LoggerCount; ++n) {
        if (const auto &f = finished.at(std::size_t(n - 1)))
            logger(n).finishCut(*f);
    }
}

void LoggerEngine::setMetering(bool on)
{
    m_metering = on;
    m_backend.setMetering(on);
}

void LoggerEngine::ApplySettingsChange(int n, const TStation &before)
{
    // While an earlier restart still waits on the server, only a flag is set. The landing closure
    // re-applies against the settings as they stand then, so the last change wins.
    Restart &restart = m_restarts.at(std::size_t(n - 1));
    if (restart.running) {
        restart.changedAgain = true;
        return;
    }
    const Logger &l = logger(n);
    // The recording wish is read before `applySettingsChange` can stop the capture and lose it.
    applySettingsChange(n, before, l.isRecordingWanted(), l.isHandStarted());
}

void LoggerEngine::applySettingsChange(int n, const TStation &before, bool wanted, bool handStarted)
{
    TStation &s = m_settings.station(n);
    Logger &l = logger(n);
    // The input name is not part of this test: changing only `RecordInputName` on an active logger
    // restarts nothing.
    const bool captureChanged = s.RecordDeviceID != before.RecordDeviceID
        || s.RecordDeviceName.compare(before.RecordDeviceName, Qt::CaseInsensitive) != 0
        || s.RecordFreq != before.RecordFreq || s.RecordChannels != before.RecordChannels;
    // Only a device this logger holds is freed: freeing the audio layer's
    // current device would end another logger's capture. It is the device
    // the capture was started on, not the one just chosen.
    if (l.isInitialized() && (!s.Active || captureChanged)) {
        // `RecordDeviceID` is swapped back to the old index just for the `StopCapture` call, so
        // the device the capture was started on is the one freed. The chosen index is restored
        // afterwards.
        const int chosen = s.RecordDeviceID;
        s.RecordDeviceID = before.RecordDeviceID;
        StopCapture(n);
        s.RecordDeviceID = chosen;
        if (s.Active)
            emit panelChanged(n);
    }
    if (!s.Active || (before.Active && !captureChanged)) {
        emit panelChanged(n);
        return;
    }
    // Fields in order: running, changedAgain, wanted, handStarted.
    m_restarts.at(std::size_t(n - 1)) = {true, false, wanted, handStarted};
    DeviceCatalogue &devices = m_devices;
    // The task works on a copy, so later edits to the station do not reach it; they are handled
    // through `changedAgain`.
    TStation applied = s;
    m_tasks.post([this, &devices, n, applied]() mutable {
        // A name missing from the fresh list gives a negative index; the init then stays failed
        // with `AudioErrorDevice` and no capture is started.
        applied.RecordDeviceID = DeviceCatalogue::indexOfName(devices.list(), applied.RecordDeviceName);
        DeviceInit init;
        init.error = AudioErrorDevice;
        if (applied.RecordDeviceID >= 0)
            init = devices.init(applied.RecordDeviceID, applied.RecordInputName);
        const CaptureStart start =
            init.ok ? devices.startCapture(applied.RecordDeviceID, applied.RecordFreq, applied.RecordChannels)
                    : CaptureStart{};
        return [this, n, applied, init, start] {
            Logger &logger = this->logger(n);
            Restart &restart = m_restarts.at(std::size_t(n - 1));
            const Restart landed = restart;
            // The record is cleared before anything else runs, so the recursive
            // `applySettingsChange` below can record a new restart.
            restart = {};
            TStation &station = m_settings.station(n);
            logger.applyDeviceInit(init);
            if (!init.ok) {
                emit logLine(
                    QStringLiteral("Audio Recording [%1] inisialisasi FAIL!!, kode (%2)").arg(n).arg(init.error));
            } else {
                // The index it has in the list as it is now; a newer change
                // keeps the one its dialog chose until it is applied.
                if (!landed.changedAgain)
                    station.RecordDeviceID = applied.RecordDeviceID;
                emit logLine(QStringLiteral("Audio Recording [%1] inisialisasi OK.").arg(n));
                logger.applyCaptureStart(start);
                captureStateChanged();
                // The wish is resumed here only when no newer change is pending; otherwise it is
                // passed on to the recursive call instead.
                if (logger.isCaptureStarted() && !landed.changedAgain)
                    logger.resumeAfterRestart(landed.wanted, landed.handStarted);
            }
            emit panelChanged(n);
            if (landed.changedAgain) {
                // What runs now is this restart's set-up; the newest settings are
                // measured against it, and the recording wish goes on to them.
                TStation running = applied;
                // A failed init counts as inactive in the comparison. If the station is still
                // active, a newer change then always gets a full restart rather than returning
                // early at the `Active` check.
                running.Active = init.ok;
                applySettingsChange(n, running, landed.wanted, landed.handStarted);
            }
        };
    });
}
