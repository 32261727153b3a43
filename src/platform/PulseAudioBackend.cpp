/*
 * Implements the audio backend on capture channels and encoder processes, and all the maps it
 * keeps are locked with m_mutex. recordInit() stores a source name by device index, recordStart()
 * opens a CaptureChannel on the current device, and encodeStart() starts an EncoderProcess that
 * reads that channel's PcmRing from a chosen frame. Channel and encoder handles come from one
 * counter. A stopped encoder moves from m_encoders to m_stopped, and once its process has
 * finished, its final account goes into the bounded m_finished. Each call records its error code
 * for the calling thread, and errorGetCode() returns it.
 */
#include "PulseAudioBackend.h"

#include "CaptureChannel.h"
#include "CaptureSource.h"
#include "CaptureTimeline.h"
#include "CommandLine.h"
#include "EncoderProcess.h"
#include "PcmRing.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>

namespace {

// Kept per thread, so each caller reads the code of its own last call.
thread_local int lastError = AudioOk;

// Longer than the largest block the captures ask for.
constexpr std::chrono::milliseconds drainBound{1500};
static_assert(drainBound.count() > CaptureChannel::unmeteredBlockMilliseconds);

bool succeed()
{
    lastError = AudioOk;
    return true;
}

bool fail(int code)
{
    lastError = code;
    return false;
}

QString executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application object, the folder comes from the link the kernel gives for the
    // running executable.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

} // namespace

PulseAudioBackend::PulseAudioBackend(const QString &programFolder)
    : m_programFolder(programFolder.isEmpty() ? executableFolder() : programFolder)
{
    // A dead encoder must show as EPIPE on its writer thread, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
}

PulseAudioBackend::~PulseAudioBackend()
{
    // The captures stop first, and the background stops that stopChannel() started must complete.
    // Only then are the encoders and channels taken down.
    for (auto &[handle, channel] : m_channels)
        channel.capture->stop();
    for (std::future<void> &stop : m_stopping)
        stop.wait();
    while (!m_encoders.empty())
        stopEncoder(m_encoders.begin());
    m_channels.clear();
    // Waits for the stopped encoders to finish, or kills them.
    finishStoppedEncoders();
}

std::uint32_t PulseAudioBackend::version() const
{
    return 0x02040000;
}

QList<AudioDeviceInfo> PulseAudioBackend::recordDevices()
{
    const auto sources = CaptureSource::list();
    if (!sources) {
        fail(AudioErrorServer);
        return {};
    }
    QList<AudioDeviceInfo> devices;
    for (const CaptureSource &source : *sources)
        devices.append({source.description, source.isDefault});
    succeed();
    return devices;
}

bool PulseAudioBackend::recordInit(int device)
{
    const auto sources = CaptureSource::list();
    if (!sources)
        return fail(AudioErrorServer);
    // `device` is an index into the list fetched now. The source's name is stored, so later calls
    // find it by name.
    if (device < 0 || device >= sources->size())
        return fail(AudioErrorDevice);
    const std::lock_guard lock(m_mutex);
    // A device can be initialised once, until recordFree() releases it.
    if (m_devices.count(device))
        return fail(AudioErrorAlready);
    m_devices[device] = sources->at(device).name;
    m_current = device;
    return succeed();
}

bool PulseAudioBackend::recordSetDevice(int device)
{
    const std::lock_guard lock(m_mutex);
    if (!m_devices.count(device))
        return fail(AudioErrorInit);
    m_current = device;
    return succeed();
}

QList<AudioInputInfo> PulseAudioBackend::recordInputs()
{
    QString name;
    {
        const std::lock_guard lock(m_mutex);
        const auto device = m_devices.find(m_current);
        if (device == m_devices.end()) {
            fail(AudioErrorInit);
            return {};
        }
        // The name is copied so that the server query below runs without the lock.
        name = device->second;
    }
    const auto sources = CaptureSource::list();
    if (!sources) {
        fail(AudioErrorServer);
        return {};
    }
    for (const CaptureSource &source : *sources) {
        // The source is matched by its stored name. If the source has gone, the result is
        // AudioErrorDevice.
        if (source.name == name) {
            succeed();
            return source.ports;
        }
    }
    fail(AudioErrorDevice);
    return {};
}

bool PulseAudioBackend::recordFree()
{
    const std::lock_guard lock(m_mutex);
    dropFinishedEncoders();
    const auto device = m_devices.find(m_current);
    if (device == m_devices.end())
        return fail(AudioErrorInit);
    for (auto channel = m_channels.begin(); channel != m_channels.end();) {
        // The post-increment moves the loop on before stopChannel() erases this entry. All of the
        // channel's encoders stop with it.
        if (channel->second.device == m_current)
            stopChannel(channel++, true);
        else
            ++channel;
    }
    // The stopped encoders finish their files on their own; the main thread
    // never waits for them here.
    m_devices.erase(device);
    // With no current device, calls that need one fail with AudioErrorInit until recordSetDevice()
    // is called.
    m_current = -1;
    return succeed();
}

AudioBackend::Handle PulseAudioBackend::recordStart(int rate, int channels)
{
    QString source;
    int current = -1;
    {
        const std::lock_guard lock(m_mutex);
        dropFinishedEncoders();
        const auto device = m_devices.find(m_current);
        if (device == m_devices.end())
            return fail(AudioErrorInit);
        source = device->second;
        current = m_current;
    }
    // Waits for the server without holding the lock: the clock's readings go on.
    auto capture = std::make_unique<CaptureChannel>(source, rate, channels);
    {
        const std::lock_guard lock(m_mutex);
        // The new channel gets the metering state that setMetering() last set.
        capture->setMetering(m_metering);
    }
    const AudioError result = capture->start();
    if (result != AudioOk)
        return fail(result);
    const std::lock_guard lock(m_mutex);
    // A handle is assigned only after the capture has started.
    const Handle handle = m_nextHandle++;
    m_channels[handle] = Channel{std::move(capture), current, std::nullopt};
    succeed();
    return handle;
}

bool PulseAudioBackend::channelIsActive(Handle channel) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_channels.find(channel);
    if (found == m_channels.end())
        return fail(AudioErrorHandle);
    succeed();
    return found->second.capture->isActive();
}

ChannelStatus PulseAudioBackend::channelStatus(Handle channel) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_channels.find(channel);
    if (found == m_channels.end()) {
        fail(AudioErrorHandle);
        return {};
    }
    succeed();
    return found->second.capture->status();
}

std::uint32_t PulseAudioBackend::channelGetLevel(Handle channel) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_channels.find(channel);
    if (found == m_channels.end())
        return fail(AudioErrorHandle);
    succeed();
    return found->second.capture->level();
}

bool PulseAudioBackend::channelStop(Handle channel)
{
    const std::lock_guard lock(m_mutex);
    dropFinishedEncoders();
    const auto found = m_channels.find(channel);
    if (found == m_channels.end())
        return fail(AudioErrorHandle);
    stopChannel(found, false);
    return succeed();
}

void PulseAudioBackend::setMetering(bool on)
{
    const std::lock_guard lock(m_mutex);
    m_metering = on;
    // Existing channels are updated here. New ones pick up m_metering in recordStart().
    for (const auto &channel : m_channels)
        channel.second.capture->setMetering(on);
}

AudioBackend::Handle PulseAudioBackend::encodeStart(Handle channel, const QString &commandLine,
                                                    std::uint32_t flags, std::shared_ptr<PcmTap> tap)
{
    const std::lock_guard lock(m_mutex);
    dropFinishedEncoders();
    const auto found = m_channels.find(channel);
    if (found == m_channels.end())
        return fail(AudioErrorHandle);
    QStringList arguments = CommandLine::split(commandLine);
    // The program is looked up with m_programFolder and replaces the first argument.
    const QString program = arguments.isEmpty() ? QString() : CommandLine::locate(arguments.first(), m_programFolder);
    if (program.isEmpty())
        return fail(AudioErrorFileOpen);
    arguments.first() = program;

    const std::shared_ptr<const PcmRing> ring = found->second.capture->ring();
    // With EncodeContinue after an earlier stop on this channel, the new encoder starts at the
    // frame where that stop ended, so frames captured in between are included. Otherwise it starts
    // at the current write position.
    const std::uint64_t start = (flags & EncodeContinue) && found->second.stoppedAt
                                    ? *found->second.stoppedAt
                                    : ring->writePosition();
    auto process = std::make_unique<EncoderProcess>(ring, start, (flags & EncodeBigEndian) != 0);
    if (tap)
        process->setTap(std::move(tap), found->second.capture->timeline());
    // An encoder that fails to start is discarded and never gets a handle.
    if (!process->start(arguments))
        return fail(AudioErrorFileOpen);
    const Handle handle = m_nextHandle++;
    // The channel's timeline is stored with the encoder, so accountOf() can time the first frame
    // without looking up the channel.
    m_encoders[handle] = Encoder{std::move(process), channel, (flags & EncodeAutoFree) != 0,
                                 found->second.capture->timeline(), std::nullopt};
    succeed();
    return handle;
}

bool PulseAudioBackend::encodeSetNotify(Handle encoder, EncodeNotify notify)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_encoders.find(encoder);
    if (found == m_encoders.end())
        return fail(AudioErrorHandle);
    if (notify)
        found->second.process->setDiedCallback([notify, encoder] { notify(encoder, EncodeStatusDied); });
    else
        found->second.process->setDiedCallback({});
    return succeed();
}

bool PulseAudioBackend::encodeIsActive(Handle encoder) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_encoders.find(encoder);
    if (found == m_encoders.end())
        return fail(AudioErrorHandle);
    succeed();
    return found->second.process->isActive();
}

bool PulseAudioBackend::encodeStop(Handle encoder)
{
    return endEncode(encoder, std::nullopt);
}

bool PulseAudioBackend::encodeStopAt(Handle encoder, std::int64_t capturedMs)
{
    return endEncode(encoder, capturedMs);
}

bool PulseAudioBackend::endEncode(Handle encoder, std::optional<std::int64_t> capturedMs)
{
    const std::lock_guard lock(m_mutex);
    dropFinishedEncoders();
    const auto found = m_encoders.find(encoder);
    if (found == m_encoders.end())
        return fail(AudioErrorHandle);
    // If the time cannot be mapped to a frame, the encoder stops without a set end frame.
    stopEncoder(found, capturedMs ? frameCapturedAt(found->second, *capturedMs) : std::nullopt);
    return succeed();
}

std::optional<std::uint64_t> PulseAudioBackend::frameCapturedAt(const Encoder &encoder, std::int64_t capturedMs) const
{
    const auto channel = m_channels.find(encoder.channel);
    if (channel == m_channels.end() || !encoder.timeline)
        return std::nullopt;
    const CaptureChannel &capture = *channel->second.capture;
    // capturedMs is converted to microseconds for the timeline.
    const std::optional<std::uint64_t> frame = encoder.timeline->positionAt(capturedMs * 1000);
    const std::uint64_t standing = capture.ring()->writePosition();
    // The reach is in frames. For example, at a rate of 48000 with stopReachMs 500, the reach
    // would be 24000.
    const auto reach = std::uint64_t(capture.rate() * stopReachMs / 1000);
    // The frame is accepted only within the reach on either side of the current write position.
    // Otherwise there is no frame.
    if (frame && *frame + reach >= standing && *frame <= standing + reach)
        return frame;
    return std::nullopt;
}

int PulseAudioBackend::errorGetCode() const
{
    return lastError;
}

std::uint64_t PulseAudioBackend::encodeLostFrames(Handle encoder) const
{
    return encodeAccount(encoder).lostFrames;
}

EncodeAccount PulseAudioBackend::accountOf(const Encoder &encoder)
{
    const EncoderProcess::Account fed = encoder.process->account();
    EncodeAccount account{fed.frames, fed.lostFrames, fed.lost, encoder.firstSampleMs, fed.final};
    if (!account.firstSampleMs && encoder.timeline) {
        const std::uint64_t start = encoder.process->startFrame();
        if (const auto us = encoder.timeline->timeOf(start)) {
            // Converts microseconds to milliseconds, rounding half away from zero. For example,
            // 1500 gives 2 and -1500 gives -2.
            account.firstSampleMs = (*us >= 0 ? *us + 500 : *us - 500) / 1000;
            // The time is cached only once the timeline has seen past the start frame. Until then
            // it is worked out again on each call.
            if (encoder.timeline->observedUpTo() > start)
                encoder.firstSampleMs = account.firstSampleMs;
        }
    }
    return account;
}

EncodeAccount PulseAudioBackend::encodeAccount(Handle encoder) const
{
    const std::lock_guard lock(m_mutex);
    // Success is recorded first. fail() replaces it only when no map holds the handle.
    succeed();
    // A handle moves through live, stopped and finished in that order, and the maps are searched
    // in the same order.
    if (const auto found = m_encoders.find(encoder); found != m_encoders.end())
        return accountOf(found->second);
    if (const auto found = m_stopped.find(encoder); found != m_stopped.end())
        return accountOf(found->second);
    if (const auto found = m_finished.find(encoder); found != m_finished.end())
        return found->second;
    fail(AudioErrorHandle);
    return {};
}

void PulseAudioBackend::stopEncoder(std::map<Handle, Encoder>::iterator encoder, std::optional<std::uint64_t> at)
{
    // The end frame returned by stop() becomes the channel's stoppedAt, for an EncodeContinue that
    // follows.
    const std::uint64_t end = encoder->second.process->stop(at);
    const auto channel = m_channels.find(encoder->second.channel);
    if (channel != m_channels.end())
        channel->second.stoppedAt = end;
    // extract() moves the node into m_stopped with its handle, so `encoder` is no longer valid
    // after this.
    m_stopped.insert(m_encoders.extract(encoder));
}

void PulseAudioBackend::stopChannel(std::map<Handle, Channel>::iterator channel, bool withAllEncoders)
{
    // Ending the capture thread may wait on the server: a thread of its own
    // does it, so no caller waits. Audio the source still holds reaches the
    // ring first, for an encoder stopped at the moment of this stop.
    m_stopping.push_back(std::async(std::launch::async,
                                    [capture = std::shared_ptr<CaptureChannel>(std::move(channel->second.capture))] {
                                        // The capture now belongs to the task, and the channel
                                        // entry is left holding a null pointer until it is erased
                                        // below.
                                        capture->drain(drainBound);
                                        capture->stop();
                                    }));
    for (auto encoder = m_encoders.begin(); encoder != m_encoders.end();) {
        // These encoders stop without a set end frame.
        if (encoder->second.channel == channel->first && (withAllEncoders || encoder->second.autoFree))
            stopEncoder(encoder++);
        else
            ++encoder;
    }
    m_channels.erase(channel);
}

void PulseAudioBackend::dropFinishedEncoders()
{
    // Stops that have completed are dropped. Pending ones stay, and the destructor waits for them.
    std::erase_if(m_stopping, [](const std::future<void> &stop) {
        return stop.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    for (auto encoder = m_stopped.begin(); encoder != m_stopped.end();) {
        // A zero wait only checks whether the process has finished, without blocking.
        if (!encoder->second.process->waitFinished(std::chrono::milliseconds(0))) {
            ++encoder;
            continue;
        }
        m_finished[encoder->first] = accountOf(encoder->second);
        if (m_finished.size() > keptAccounts)
            m_finished.erase(m_finished.begin()); // handles grow: the oldest
        encoder = m_stopped.erase(encoder);
    }
}

void PulseAudioBackend::finishStoppedEncoders()
{
    // One deadline for all, so encoders finish their files side by side.
    const auto deadline = std::chrono::steady_clock::now() + EncoderProcess::finishTimeout;
    for (const auto &[handle, encoder] : m_stopped) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A deadline that has passed is clamped to zero, so each later encoder still gets one
        // check before it is killed.
        if (!encoder.process->waitFinished(std::max(left, std::chrono::milliseconds(0))))
            encoder.process->kill();
    }
    m_stopped.clear();
}
