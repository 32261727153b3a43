/*
 * Runs one logger's capture and encoding on the main thread. applyCaptureStart and StopCapture set
 * m_capture. StartEncoder builds the file's target, starts the encoder, has its notifications
 * posted to m_notifyTarget and tells the LedgerKeeper the file opened. Every end of a file goes
 * through closeFile, which stops the encoder, takes Duration from the frames encoded, tells the
 * ledger and clears the handle; callers then write the recording-log row. m_record means a
 * recording is wanted. Supervise handles a lost or returning source and pending retries,
 * EncoderStatus handles a dead encoder with backoff, and cut splits files at the hour.
 */
#include "Logger.h"

#include "platform/Clock.h"
#include "recording/AudioUtils.h"
#include "recording/DeviceCatalogue.h"
#include "recording/EncoderNotifyEvent.h"
#include "recording/LedgerKeeper.h"
#include "recording/LoudnessTap.h"
#include "recording/RecordingLogSink.h"
#include "recording/RecordingTarget.h"
#include "recording/TimeSample.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

namespace {
constexpr std::uint32_t Mp3Flags = EncodeUnicode | EncodeAutoFree | EncodeNoHead;
constexpr std::uint32_t AacFlags = Mp3Flags | EncodeFloatTo16 | EncodeBigEndian;
// Pins the combined flag values, so a change to any of the flag constants fails the build instead
// of silently changing the flags given to the backend.
static_assert(Mp3Flags == 0x80040001 && AacFlags == 0x80040015);

RetryBackoff::Duration since(const QDateTime &moment)
{
    // A moment in the future, such as after the clock was set back, counts as zero.
    return RetryBackoff::Duration(std::max<qint64>(0, moment.msecsTo(Clock::current().now())));
}
} // namespace

Logger::Logger(int number, AudioBackend &backend, TAppSettings &settings, RecordingLogSink &recordingLog,
               LedgerKeeper &ledger, QObject *notifyTarget)
    : m_number(number)
    , m_backend(backend)
    , m_settings(settings)
    , m_station(settings.station(number))
    , m_recordingLog(recordingLog)
    , m_ledger(ledger)
    , m_notifyTarget(notifyTarget)
{
}

void Logger::addLogLine(const QString &text)
{
    emit logLine(text);
}

bool Logger::IsCapturing() const
{
    return m_backend.channelIsActive(m_session.RecordHandle);
}

bool Logger::IsEncoderActive() const
{
    return m_backend.encodeIsActive(m_session.EncodeHandle);
}

LoggerState Logger::state() const
{
    // The order decides: no capture is Idle, then a loss outranks everything else. Wanted but not
    // encoding is EncoderFailed; not wanted is Capturing.
    if (!m_capture)
        return LoggerState::Idle;
    if (m_lost || !IsCapturing())
        return LoggerState::SourceLost;
    if (IsEncoderActive())
        return LoggerState::Encoding;
    return m_record ? LoggerState::EncoderFailed : LoggerState::Capturing;
}

void Logger::applyDeviceInit(const DeviceInit &init)
{
    m_initialized = init.ok;
    // A failed init leaves the stored input untouched.
    if (!init.ok)
        return;
    m_station.RecordInput = init.input;
    // A stored input the device still has keeps the spelling it was stored with.
    if (init.inputName.compare(m_station.RecordInputName, Qt::CaseInsensitive) != 0)
        m_station.RecordInputName = init.inputName;
}

bool Logger::applyCaptureStart(const CaptureStart &start)
{
    m_session.RecordHandle = start.handle;
    // A handle of 0 means the capture did not start; m_initialized is then cleared along with
    // m_capture.
    if (start.handle != 0) {
        m_capture = true;
        m_lost = false;
        // Supervise compares the channel's interruption count against this baseline to notice a
        // loss.
        m_interruptions = start.interruptions;
        addLogLine(QStringLiteral("Audio Recording [%1] started OK.").arg(m_number));
        return true;
    }
    m_capture = false;
    m_initialized = false;
    addLogLine(QStringLiteral("Audio Recording [%1] start FAIL!!, kode (%2)").arg(m_number).arg(start.error));
    return false;
}

void Logger::StopCapture(LedgerLine::Ended ended)
{
    // A file still being written is closed the way STOP closes it, so its
    // log row gets its last duration and no stale encoder handle stays behind.
    // It ends with what was captured up to now, which the capture hands over
    // before it ends.
    stopWantedRecording(ended, Clock::current().msecsSinceEpoch());
    m_handStarted = false;
    m_lost = false;
    m_capture = false;
    m_backend.channelStop(m_session.RecordHandle);
    m_session.RecordHandle = 0;
    m_initialized = false;
    addLogLine(QStringLiteral("Audio Recording [%1] stopped.").arg(m_number));
}

bool Logger::StartEncoder(bool continueCapture)
{
    TAudioRecordSession &r = m_session;
    // Start_At is taken first, so the file's name and its row's start come from one instant.
    r.Start_At = Clock::current().now();
    r.Duration = 0;
    r.DBUpdateCount = 0;

    // An unknown encoder starts no file and writes no row or ledger line.
    if (!AudioUtils::isKnownEncoder(m_station.Encoder)) {
        addLogLine(QStringLiteral("Encoder [%1] tidak dikenal (Encoder=%2 di config.ini), rekaman tidak dimulai.")
                       .arg(m_number)
                       .arg(m_station.Encoder));
        return false;
    }

    const RecordingTarget target = RecordingTarget::Build(m_number, m_station, m_settings.FolderMode, r.Start_At);
    r.EncoderName = target.EncoderName;
    r.Command = target.Command;
    r.Filename = target.Filename;
    r.FilenameDB = target.FilenameDB;
    r.Rate = m_station.RecordFreq;
    r.Channels = m_station.RecordChannels;
    // A missing folder is only logged; the start is still tried, and the encoder's failure is then
    // reported below.
    if (!QFileInfo(target.DateFolder).isDir())
        addLogLine(QStringLiteral("Folder rekaman [%1] tidak dapat dibuat: %2").arg(m_number).arg(target.DateFolder));

    // Encoder 1 gets the AAC flags; any other known encoder gets the MP3 flags.
    std::uint32_t flags = m_station.Encoder == 1 ? AacFlags : Mp3Flags;
    // Passed when the new file follows straight on from another, as after an hour cut or a dead
    // encoder.
    if (continueCapture)
        flags |= EncodeContinue;
    // The tap may be null when loudness is off; the encoder and the ledger get the same one.
    std::shared_ptr<LoudnessTap> loudness = m_ledger.loudnessTap(m_number, r.Rate, r.Channels);
    r.EncodeHandle = m_backend.encodeStart(r.RecordHandle, r.Command, flags, loudness);
    // encodeLostFrames counts per encoder, so the counters start again with each one, even when
    // the start fails.
    m_lostAudio = {};
    if (r.EncodeHandle == 0) {
        addLogLine(QStringLiteral("Encoder [%1] FAILED! kode : %2").arg(m_number).arg(m_backend.errorGetCode()));
        return false;
    }
    // EncoderStatus measures from here how long a dead encoder ran, for its backoff.
    m_encoderStartedAt = r.Start_At;
    QObject *target_ = m_notifyTarget;
    // The callback runs on the writer thread, so it only posts an event for the main thread to
    // handle. A null target drops the notification.
    m_backend.encodeSetNotify(r.EncodeHandle, [target_](AudioBackend::Handle encoder, int status) {
        // Called on the encoder's writer thread.
        if (target_)
            QCoreApplication::postEvent(target_, new EncoderNotifyEvent(status, encoder));
    });
    // Only a started encoder gets an open ledger line, so a failed start leaves no trace in the
    // ledger.
    m_ledger.opened(m_number, r, std::move(loudness));
    addLogLine(QStringLiteral("Encoder [%1] started.").arg(m_number));
    return true;
}

void Logger::ReportLostAudio()
{
    // The total is cumulative. With seen at 0 and a total of 4800, pending becomes 4800 and
    // nothing is said yet. At the next call with the total still 4800, one line reports it, 0.1 s
    // at 48000 Hz. A loss is thus told once, as a whole, after it stops growing.
    const std::uint64_t total = m_backend.encodeLostFrames(m_session.EncodeHandle);
    if (total > m_lostAudio.seen) {
        m_lostAudio.pending += total - m_lostAudio.seen;
        m_lostFramesTotal += total - m_lostAudio.seen;
        m_lostAudio.seen = total;
        return;
    }
    reportPendingLoss();
}

void Logger::reportPendingLoss()
{
    if (m_lostAudio.pending == 0)
        return;
    // At least 1, so a rate of 0 cannot divide by zero.
    const int rate = std::max(1, m_station.RecordFreq);
    addLogLine(QStringLiteral("Encoder [%1] tertinggal, %2 detik audio hilang.")
                   .arg(m_number)
                   .arg(double(m_lostAudio.pending) / rate, 0, 'f', 1));
    m_lostAudio.pending = 0;
}

std::uint32_t Logger::recordedSeconds() const
{
    return LedgerKeeper::seconds(m_backend.encodeAccount(m_session.EncodeHandle).frames, m_session.Rate);
}

std::uint64_t Logger::recordedSecondsTotal() const
{
    // The seconds of closed files, plus those of the file being written.
    return m_closedSeconds + (m_session.EncodeHandle != 0 ? recordedSeconds() : 0);
}

void Logger::closeFile(LedgerLine::Ended ended, std::optional<std::int64_t> endMs)
{
    TAudioRecordSession &r = m_session;
    // The first call takes in any new losses, and the second reports whatever is pending, even
    // when the total has just grown.
    ReportLostAudio();
    reportPendingLoss();
    // endMs ends the file at a given wall-clock time (hour cut, scheduled stop) instead of now.
    if (endMs)
        m_backend.encodeStopAt(r.EncodeHandle, *endMs);
    else
        m_backend.encodeStop(r.EncodeHandle);
    // Read after the stop, so Duration covers every frame through the end. The handle is cleared
    // only after closed(), which finds the file by EncodeHandle.
    r.Duration = recordedSeconds();
    m_ledger.closed(r, ended);
    r.EncodeHandle = 0;
    m_closedSeconds += r.Duration;
    m_lastFileClosedMs = Clock::current().msecsSinceEpoch();
}

void Logger::StopEncoder(LedgerLine::Ended ended, std::optional<std::int64_t> endMs)
{
    closeFile(ended, endMs);
    addLogLine(QStringLiteral("Encoder [%1] stopped.").arg(m_number));
}

void Logger::finishRecording(LedgerLine::Ended ended)
{
    closeFile(ended);
    m_recordingLog.LogRecordDuration(m_number, m_session);
}

void Logger::stopWantedRecording(LedgerLine::Ended ended, std::optional<std::int64_t> endMs)
{
    // An active encoder is stopped with the given reason. A handle that is set but inactive
    // belongs to an encoder that died before its report arrived, and that file ends as EncoderDied
    // whatever `ended` says. Either way the row is written and the wanting ends.
    if (IsEncoderActive()) {
        StopEncoder(ended, endMs);
        m_recordingLog.LogRecordDuration(m_number, m_session);
    } else if (m_session.EncodeHandle != 0) {
        finishRecording(LedgerLine::Ended::EncoderDied); // died and its report not yet here
    }
    m_record = false;
    m_retries.reset();
}

void Logger::encoderFailed(bool continueCapture, RetryBackoff::Duration ranFor)
{
    ++m_encoderRestarts;
    const RetryBackoff::Duration pause = m_retries.failed(ranFor);
    // A zero pause restarts at once. Otherwise m_retryAt is set, and Supervise restarts the
    // encoder once that time has passed.
    if (pause == RetryBackoff::Duration::zero()) {
        resumeRecording(continueCapture);
        return;
    }
    m_retryAt = Clock::current().now().addMSecs(pause.count());
    // The pause is shown in whole seconds, truncated: 2500 ms shows as 2.
    addLogLine(QStringLiteral("Encoder [%1] dicoba lagi dalam %2 detik.").arg(m_number).arg(pause.count() / 1000));
    emit panelChanged(m_number);
}

void Logger::resumeRecording(bool continueCapture)
{
    // A failed restart counts as another failure, without continuing the capture.
    if (!StartEncoder(continueCapture)) {
        encoderFailed(false);
        return;
    }
    // The row's start is written only for a started file.
    m_recordingLog.LogRecordStart(m_number, m_session);
    emit panelChanged(m_number);
}

void Logger::Supervise()
{
    if (!m_capture)
        return;
    if (m_session.EncodeHandle != 0)
        m_ledger.writeLoudness(m_session.EncodeHandle);
    const ChannelStatus status = m_backend.channelStatus(m_session.RecordHandle);
    const bool running = status.health == ChannelHealth::Running;
    const int n = m_number;
    const auto lossLine = [n](ChannelHealth how) {
        return how == ChannelHealth::ServerLost ? QStringLiteral("Audio Recording [%1] server audio terputus.").arg(n)
                                                : QStringLiteral("Audio Recording [%1] sumber audio hilang.").arg(n);
    };
    // A loss is either a channel that stopped running or an interruption count that moved, meaning
    // the source went and came back between calls. The file ends as SourceLost, but m_record stays
    // set, so the return starts a new file.
    if (!m_lost && (!running || status.interruptions != m_interruptions)) {
        m_lost = true;
        m_lostAt = Clock::current().now();
        m_lostHow = status.health;
        addLogLine(lossLine(status.health));
        if (m_session.EncodeHandle != 0)
            finishRecording(LedgerLine::Ended::SourceLost);
        emit panelChanged(n);
    }
    if (m_lost) {
        // Still gone: nothing else is done until the channel runs again.
        if (!running) {
            // A lost source whose server then goes too: say so once.
            if (status.health != m_lostHow && status.health == ChannelHealth::ServerLost)
                addLogLine(lossLine(status.health));
            m_lostHow = status.health;
            return;
        }
        m_lost = false;
        // The channel times a single loss exactly; a source that came and
        // went again meanwhile was away for as long as this logger saw it gone.
        const qint64 gapMs = status.interruptions == m_interruptions + 1
                                 ? status.lastGapMs
                                 : std::max<qint64>(status.lastGapMs, m_lostAt.msecsTo(Clock::current().now()));
        m_interruptions = status.interruptions;
        addLogLine(QStringLiteral("Audio Recording [%1] sumber audio kembali setelah %2 detik.")
                       .arg(n)
                       .arg(double(gapMs) / 1000.0, 0, 'f', 1));
        // Backoff starts fresh after a return, and the new file does not continue the capture.
        m_retries.reset();
        if (m_record)
            resumeRecording(false);
        else
            emit panelChanged(n);
        return;
    }
    // A pending retry: wanted, no file open, and its time has come.
    if (m_record && m_session.EncodeHandle == 0 && Clock::current().now() >= m_retryAt)
        resumeRecording(false);
}

void Logger::countDuration()
{
    if (!IsEncoderActive())
        return;
    ReportLostAudio();
    const std::uint32_t d = recordedSeconds();
    // Unchanged seconds neither write a row nor advance the count.
    if (d == m_session.Duration)
        return;
    m_session.Duration = d;
    // A row is written at every DurationWriteEvery-th change of the seconds: with 10, the count
    // climbs from 0 to 9, and at 9 the row is written and the count reset.
    if (m_session.DBUpdateCount >= DurationWriteEvery - 1) {
        m_session.DBUpdateCount = 0;
        m_recordingLog.LogRecordDuration(m_number, m_session);
    } else {
        ++m_session.DBUpdateCount;
    }
}

void Logger::EncoderStatus(int status)
{
    addLogLine(QStringLiteral("Encoder [%1] error! kode (%2)").arg(m_number).arg(status));
    // Only the death of an encoder that is no longer active, while a recording is wanted and the
    // source is present, restarts it. Any other status is only logged, and a death during a loss
    // is left to Supervise.
    if (status != EncodeStatusDied || IsEncoderActive() || !m_record || m_lost)
        return;
    // The file ends where the dead encoder was fed, and the first new one
    // carries on from there; encoders that keep dying young wait longer each time.
    finishRecording(LedgerLine::Ended::EncoderDied);
    encoderFailed(true, since(m_encoderStartedAt));
}

void Logger::StartStopButton()
{
    // The button shows STOP for as long as a recording is wanted, also while
    // its encoder or source is failing; STOP then ends the wanting.
    if (m_record || IsEncoderActive()) {
        stopWantedRecording(LedgerLine::Ended::Stop);
        m_handStarted = false;
        emit panelChanged(m_number);
        return;
    }
    // A failed start leaves nothing wanted, so no retry follows.
    if (StartEncoder()) {
        m_record = true;
        m_handStarted = true;
        m_retries.reset();
        emit panelChanged(m_number);
        m_recordingLog.LogRecordStart(m_number, m_session);
    }
}

void Logger::ScheduleStart()
{
    // Unlike the button, a scheduled start does not set m_handStarted.
    if (StartEncoder()) {
        m_record = true;
        m_retries.reset();
        m_recordingLog.LogRecordStart(m_number, m_session);
        emit panelChanged(m_number);
    }
}

void Logger::ScheduleStop()
{
    // The scheduled stop ends the file at the time TimeSample::startMs gives for now, not at the
    // moment the encoder happens to be stopped.
    stopWantedRecording(LedgerLine::Ended::Stop, TimeSample::startMs(Clock::current().now(), false));
    emit panelChanged(m_number);
}

std::optional<TAudioRecordSession> Logger::cut(std::int64_t hourMs)
{
    // With no active encoder there is no cut, even while a recording is wanted.
    if (!IsEncoderActive())
        return std::nullopt;
    StopEncoder(LedgerLine::Ended::Hour, hourMs);
    // Copied before StartEncoder overwrites m_session, so the finished file's name and final
    // Duration survive for finishCut.
    const TAudioRecordSession finished = m_session;
    m_cutStarted = StartEncoder(true);
    return finished;
}

void Logger::finishCut(const TAudioRecordSession &finished)
{
    // The finished file's last duration goes first, then the new file's start. If the new file
    // failed to start and a recording is wanted, the backoff takes over.
    m_recordingLog.LogRecordDuration(m_number, finished);
    if (m_cutStarted)
        m_recordingLog.LogRecordStart(m_number, m_session);
    else if (m_record)
        encoderFailed(false);
    emit panelChanged(m_number);
}

void Logger::resumeAfterRestart(bool wanted, bool handStarted)
{
    // A hand start is kept only when a recording is still wanted.
    m_handStarted = handStarted && wanted;
    m_record = wanted;
    if (!wanted)
        return;
    m_retries.reset();
    resumeRecording(false);
}
