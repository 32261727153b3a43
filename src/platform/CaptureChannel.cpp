#include "CaptureChannel.h"

#include "CaptureTimeline.h"
#include "Clock.h"
#include "PcmRing.h"

#include <pulse/error.h>

#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr auto startTimeout = std::chrono::seconds(5);

AudioError errorOf(int paError)
{
    switch (paError) {
    case PA_ERR_NOENTITY:
        return AudioErrorDevice;
    case PA_ERR_INVALID:
    case PA_ERR_NOTSUPPORTED:
        return AudioErrorFormat;
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_INVALIDSERVER:
    case PA_ERR_TIMEOUT:
        return AudioErrorServer;
    default:
        return AudioErrorUnknown;
    }
}

} // namespace

CaptureChannel::CaptureChannel(const QString &sourceName, int rate, int channels)
    : m_source(sourceName.toUtf8())
    , m_rate(rate)
    , m_channels(channels)
    , m_stopEvent(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_retryTimer(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK))
    , m_meteringEvent(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CaptureChannel::~CaptureChannel()
{
    stop();
    for (const int fd : {m_stopEvent, m_retryTimer, m_meteringEvent}) {
        if (fd >= 0)
            close(fd);
    }
}

pa_sample_spec CaptureChannel::sampleFormat() const
{
    return {PA_SAMPLE_S16NE, std::uint32_t(m_rate), std::uint8_t(m_channels)};
}

AudioError CaptureChannel::start()
{
    const pa_sample_spec format = sampleFormat();
    if (m_rate <= 0 || m_channels <= 0 || m_channels > int(PA_CHANNELS_MAX) || !pa_sample_spec_valid(&format))
        return AudioErrorFormat;
    if (m_stopEvent < 0 || m_retryTimer < 0 || m_meteringEvent < 0)
        return AudioErrorUnknown;
    m_ring = std::make_shared<PcmRing>(m_channels, std::size_t(m_rate) * ringSeconds);
    m_timeline = std::make_shared<CaptureTimeline>(m_rate);
    std::future<AudioError> started = m_started.get_future();
    m_thread = std::thread(&CaptureChannel::run, this);
    if (started.wait_for(startTimeout) != std::future_status::ready) {
        stop();
        return AudioErrorServer;
    }
    const AudioError result = started.get();
    if (result != AudioOk)
        stop();
    return result;
}

void CaptureChannel::drain(std::chrono::milliseconds bound)
{
    if (!m_thread.joinable())
        return;
    const std::int64_t requestedUs = ::Clock::current().msecsSinceEpoch() * 1000;
    setMetering(true);
    const Clock::time_point deadline = Clock::now() + bound;
    while (Clock::now() < deadline && isActive()) {
        // The time of the next frame to come is where the delivered audio ends.
        if (const auto delivered = m_timeline->timeOf(m_ring->writePosition()); delivered && *delivered >= requestedUs)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void CaptureChannel::stop()
{
    if (!m_thread.joinable())
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_stopEvent, &one, sizeof one);
    m_thread.join();
}

void CaptureChannel::setMetering(bool on)
{
    if (m_metering.exchange(on) == on)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_meteringEvent, &one, sizeof one);
}

std::uint32_t CaptureChannel::level() const
{
    const std::uint64_t peak = m_peak.exchange(0);
    if (peak & freshPeak)
        m_level.store(std::uint32_t(peak));
    return m_level.load();
}

ChannelStatus CaptureChannel::status() const
{
    const std::lock_guard lock(m_statusMutex);
    return m_status;
}

void CaptureChannel::publish(ChannelHealth health)
{
    const std::lock_guard lock(m_statusMutex);
    m_status.health = health;
}

void CaptureChannel::run()
{
    pthread_setname_np(pthread_self(), "capture");
    m_loop = pa_mainloop_new();
    pa_mainloop_api *api = pa_mainloop_get_api(m_loop);
    api->io_new(api, m_stopEvent, PA_IO_EVENT_INPUT, &CaptureChannel::onStopRequested, this);
    api->io_new(api, m_retryTimer, PA_IO_EVENT_INPUT, &CaptureChannel::onRetryDue, this);
    api->io_new(api, m_meteringEvent, PA_IO_EVENT_INPUT, &CaptureChannel::onMeteringChanged, this);
    connectContext();
    pa_mainloop_run(m_loop, nullptr);

    publish(ChannelHealth::Stopped);
    m_peak.store(freshPeak);
    report(AudioErrorServer); // no effect once the start was reported
    dropStream();
    dropContext();
    pa_mainloop_free(m_loop);
    m_loop = nullptr;
}

void CaptureChannel::report(AudioError result)
{
    if (m_reported)
        return;
    m_reported = true;
    m_started.set_value(result);
}

void CaptureChannel::quit()
{
    pa_mainloop_quit(m_loop, 0);
}

void CaptureChannel::connectContext()
{
    m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Airvault");
    if (!m_context) {
        fail(AudioErrorUnknown);
        return;
    }
    pa_context_set_state_callback(m_context, &CaptureChannel::onContextState, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
        fail(AudioErrorServer);
}

void CaptureChannel::connectStream()
{
    const pa_sample_spec format = sampleFormat();
    m_stream = pa_stream_new(m_context, "Capture", &format, nullptr);
    if (!m_stream) {
        fail(errorOf(pa_context_errno(m_context)));
        return;
    }
    pa_stream_set_state_callback(m_stream, &CaptureChannel::onStreamState, this);
    pa_stream_set_read_callback(m_stream, &CaptureChannel::onReadable, this);

    const pa_buffer_attr attributes = bufferAttributes();
    // DONT_MOVE: when the source goes, the capture must stop rather than carry
    // on silently from whatever source the server would pick instead; it
    // comes back to this source by name.
    // The source's latency, which every read's stamp() needs, is asked for
    // at reads (askTiming()) rather than ten times a second whatever the blocks.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(m_stream, m_source.constData(), &attributes, flags) < 0)
        fail(errorOf(pa_context_errno(m_context)));
}

pa_buffer_attr CaptureChannel::bufferAttributes() const
{
    // The block size is also the source's latency (ADJUST_LATENCY), so large
    // blocks let the sound card's driver wake rarely too.
    const pa_sample_spec format = sampleFormat();
    const int milliseconds = m_metering.load() ? blockMilliseconds : unmeteredBlockMilliseconds;
    const std::size_t frames = std::size_t(std::max<std::int64_t>(1, std::int64_t(m_rate) * milliseconds / 1000));
    pa_buffer_attr attributes;
    attributes.maxlength = std::uint32_t(-1);
    attributes.tlength = std::uint32_t(-1);
    attributes.prebuf = std::uint32_t(-1);
    attributes.minreq = std::uint32_t(-1);
    attributes.fragsize = std::uint32_t(frames * pa_frame_size(&format));
    return attributes;
}

void CaptureChannel::dropStream()
{
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    if (pa_stream_get_state(m_stream) == PA_STREAM_READY)
        pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

void CaptureChannel::dropContext()
{
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

void CaptureChannel::take(const void *data, std::size_t bytes)
{
    const std::size_t frames = bytes / (sizeof(std::int16_t) * std::size_t(m_channels));
    const auto *samples = static_cast<const std::int16_t *>(data);
    m_ring->write(samples, frames);

    int left = 0;
    int right = 0;
    if (samples) {
        const std::size_t stride = std::size_t(m_channels);
        const std::size_t second = m_channels > 1 ? 1 : 0;
        for (std::size_t i = 0; i < frames * stride; i += stride) {
            left = std::max(left, std::abs(int(samples[i])));
            right = std::max(right, std::abs(int(samples[i + second])));
        }
    }
    // Merged into what the reader has not taken yet, so a reading a second
    // apart still holds the loudest moment of that second.
    std::uint64_t held = m_peak.load();
    std::uint64_t merged;
    do {
        const int heldLeft = int(held & 0xFFFF);
        const int heldRight = int((held >> 16) & 0xFFFF);
        merged = freshPeak | std::uint64_t(std::max(left, heldLeft))
                 | std::uint64_t(std::max(right, heldRight)) << 16;
    } while (!m_peak.compare_exchange_weak(held, merged));
}

void CaptureChannel::stamp(pa_stream *stream)
{
    // The next frame to read was captured before everything that waits behind
    // it in the stream's buffer, and before what the source itself still holds.
    // A monitor's figure for its sink's latency is left out: that is how far
    // ahead a sink renders, not how long ago its monitor captured.
    const std::size_t frameBytes = sizeof(std::int16_t) * std::size_t(m_channels);
    const std::size_t waiting = pa_stream_readable_size(stream);
    if (waiting == std::size_t(-1))
        return;
    std::int64_t ageUs = std::int64_t(waiting / frameBytes) * 1000000 / m_rate;
    if (const pa_timing_info *timing = pa_stream_get_timing_info(stream))
        ageUs += std::int64_t(timing->source_usec);
    const std::int64_t nowUs = ::Clock::current().msecsSinceEpoch() * 1000;
    m_timeline->observe(m_ring->writePosition(), nowUs - ageUs, m_unstamped);
    m_unstamped = false;
}

void CaptureChannel::askTiming(pa_stream *stream)
{
    // Asked right after a delivery, the source's latency is measured at the
    // point of its cycle where the next read, which uses it, comes; at most
    // this often, so that small blocks do not add to the server's work.
    const Clock::time_point now = Clock::now();
    if (now - m_timingAskedAt < timingInterval)
        return;
    m_timingAskedAt = now;
    if (pa_operation *operation = pa_stream_update_timing_info(stream, nullptr, nullptr))
        pa_operation_unref(operation);
}

void CaptureChannel::running()
{
    const Clock::time_point now = Clock::now();
    m_timingAskedAt = {};
    askTiming(m_stream); // before the first block, whose stamp anchors the timeline
    m_unstamped = true;
    m_connectedAt = now;
    m_reconnected = m_lostAt.has_value();
    {
        const std::lock_guard lock(m_statusMutex);
        if (m_lostAt)
            m_status.lastGapMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - *m_lostAt).count();
        m_status.health = ChannelHealth::Running;
    }
    m_lostAt.reset();
    if (!m_established) {
        m_established = true;
        report(AudioOk);
    }
}

void CaptureChannel::fail(AudioError error)
{
    if (!m_established) {
        report(error);
        quit();
        return;
    }
    const bool serverUp = m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
    lose(serverUp ? ChannelHealth::SourceLost : ChannelHealth::ServerLost);
}

void CaptureChannel::lose(ChannelHealth health)
{
    const bool wasRunning = !m_lostAt;
    if (wasRunning) {
        const Clock::time_point now = Clock::now();
        m_lostAt = now;
        // The first connection counts as stable: only reconnections can flap.
        m_pause = m_backoff.failed(m_reconnected ? std::chrono::duration_cast<RetryBackoff::Duration>(now - m_connectedAt)
                                                 : RetryBackoff::StableAfter);
        m_peak.store(freshPeak);
    }
    {
        // A later failure while away (a retry that fails) only updates the cause.
        const std::lock_guard lock(m_statusMutex);
        m_status.interruptions += wasRunning ? 1 : 0;
        m_status.health = health;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_pause);
    const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(m_pause - seconds);
    itimerspec due{};
    due.it_value.tv_sec = time_t(seconds.count());
    due.it_value.tv_nsec = long(rest.count());
    timerfd_settime(m_retryTimer, 0, &due, nullptr);
}

void CaptureChannel::retry()
{
    ++m_attempts;
    dropStream();
    if (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY) {
        connectStream();
        return;
    }
    dropContext();
    connectContext();
}

void CaptureChannel::onContextState(pa_context *context, void *self)
{
    auto *channel = static_cast<CaptureChannel *>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        channel->connectStream();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        channel->fail(AudioErrorServer);
        break;
    default:
        break;
    }
}

void CaptureChannel::onStreamState(pa_stream *stream, void *self)
{
    auto *channel = static_cast<CaptureChannel *>(self);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        channel->running();
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        channel->fail(errorOf(pa_context_errno(channel->m_context)));
        break;
    default:
        break;
    }
}

void CaptureChannel::onReadable(pa_stream *stream, std::size_t, void *self)
{
    auto *channel = static_cast<CaptureChannel *>(self);
    channel->stamp(stream);
    const void *data = nullptr;
    std::size_t bytes = 0;
    while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
        channel->take(data, bytes); // null data is a hole: silence keeps the timing
        pa_stream_drop(stream);
    }
    channel->askTiming(stream);
}

void CaptureChannel::onStopRequested(pa_mainloop_api *, pa_io_event *, int, pa_io_event_flags_t, void *self)
{
    static_cast<CaptureChannel *>(self)->quit();
}

void CaptureChannel::onMeteringChanged(pa_mainloop_api *, pa_io_event *, int fd, pa_io_event_flags_t, void *self)
{
    std::uint64_t changes = 0;
    if (::read(fd, &changes, sizeof changes) != ssize_t(sizeof changes))
        return;
    auto *channel = static_cast<CaptureChannel *>(self);
    // A stream still connecting or lost takes the size when it connects.
    if (channel->m_stream && pa_stream_get_state(channel->m_stream) == PA_STREAM_READY) {
        const pa_buffer_attr attributes = channel->bufferAttributes();
        if (pa_operation *operation = pa_stream_set_buffer_attr(channel->m_stream, &attributes, nullptr, nullptr))
            pa_operation_unref(operation);
    }
}

void CaptureChannel::onRetryDue(pa_mainloop_api *, pa_io_event *, int fd, pa_io_event_flags_t, void *self)
{
    std::uint64_t expirations = 0;
    if (::read(fd, &expirations, sizeof expirations) != ssize_t(sizeof expirations))
        return; // woken without expiry
    static_cast<CaptureChannel *>(self)->retry();
}
