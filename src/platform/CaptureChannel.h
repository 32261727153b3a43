#pragma once

#include "AudioBackend.h"
#include "RetryBackoff.h"

#include <QString>

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class CaptureTimeline;
class PcmRing;

// Capture of one PulseAudio source as signed 16-bit interleaved PCM on a thread
// of its own, which runs its own main loop. The thread writes every block into
// the channel's ring and keeps the highest peak until it is read.
//
// While meters are shown the server delivers small blocks, so they follow the
// audio; while nobody watches it delivers large ones, which wakes the server
// and this thread a few dozen times less.
//
// Once it has run, the channel outlives its source and its server: when the
// source vanishes or the server goes away it reports the loss and reconnects
// by itself from its own loop, to the same source name, and carries on writing
// the same ring (nothing is written for the gap).
//
// At each read it tells the channel's timeline when the frame about to be
// read was captured: now, less what waits before it in the stream's buffer
// and in the source (see CaptureTimeline).
//
// Threads: start() and stop() from one owning thread; setMetering(), status(),
// level(), ring() and timeline() from any thread.
class CaptureChannel
{
public:
    // The ring holds this much audio, so a stalled encoder loses nothing before that.
    static constexpr int ringSeconds = 30;
    // Blocks of this length keep the server's wake-ups few yet feed level meters
    // that tick every 45 ms.
    static constexpr int blockMilliseconds = 40;
    // Without meters a file and the once-a-second checks need no more than this.
    static constexpr int unmeteredBlockMilliseconds = 1000;

    CaptureChannel(const QString &sourceName, int rate, int channels);
    ~CaptureChannel();

    CaptureChannel(const CaptureChannel &) = delete;
    CaptureChannel &operator=(const CaptureChannel &) = delete;

    // Connects and waits until the stream runs; AudioOk or why it could not
    // start. A channel that never ran does not retry.
    AudioError start();
    // Has the server hand over what the source still holds: switches to small
    // blocks and waits until audio captured after the call has arrived, or
    // `bound` passed, or the capture is not running. Before stop(), so large
    // blocks lose nothing at the end.
    void drain(std::chrono::milliseconds bound);
    // Ends the capture thread and waits for it (at most one block), also
    // while it waits to reconnect.
    void stop();

    int rate() const { return m_rate; }
    ChannelStatus status() const;
    bool isActive() const { return status().health == ChannelHealth::Running; }
    // Small blocks for meters on screen, large ones otherwise; takes effect
    // on the running stream without a gap.
    void setMetering(bool on);

    // Reconnection attempts since the capture started.
    std::uint32_t reconnectAttempts() const { return m_attempts.load(); }
    // Highest peak since the previous reading, or that reading again when no
    // audio came since: low 16 bits left, high 16 bits right, 0..32768. One reader.
    std::uint32_t level() const;
    std::shared_ptr<const PcmRing> ring() const { return m_ring; }
    std::shared_ptr<const CaptureTimeline> timeline() const { return m_timeline; }

private:
    using Clock = std::chrono::steady_clock;

    pa_sample_spec sampleFormat() const;
    void run();
    void report(AudioError result);
    void quit();
    void connectContext();
    void connectStream();
    void dropStream();
    void dropContext();
    pa_buffer_attr bufferAttributes() const;
    void take(const void *data, std::size_t bytes);
    void stamp(pa_stream *stream);
    void askTiming(pa_stream *stream);
    void running();
    void fail(AudioError error);
    void lose(ChannelHealth health);
    void retry();
    void publish(ChannelHealth health);

    static void onContextState(pa_context *context, void *self);
    static void onStreamState(pa_stream *stream, void *self);
    static void onReadable(pa_stream *stream, std::size_t bytes, void *self);
    static void onStopRequested(pa_mainloop_api *api, pa_io_event *event, int fd,
                                pa_io_event_flags_t flags, void *self);
    static void onMeteringChanged(pa_mainloop_api *api, pa_io_event *event, int fd,
                                  pa_io_event_flags_t flags, void *self);
    static void onRetryDue(pa_mainloop_api *api, pa_io_event *event, int fd,
                           pa_io_event_flags_t flags, void *self);

    const QByteArray m_source;
    const int m_rate;
    const int m_channels;
    std::shared_ptr<PcmRing> m_ring; // made by start() once the format is known good
    std::shared_ptr<CaptureTimeline> m_timeline;
    const int m_stopEvent;  // eventfd the capture thread's loop watches
    const int m_retryTimer; // timerfd (monotonic) that wakes a reconnection
    const int m_meteringEvent; // eventfd: setMetering() changed the block size

    std::thread m_thread;
    std::atomic<bool> m_metering{true};
    // Peaks not yet read, with freshPeak set once a block came; the last reading.
    static constexpr std::uint64_t freshPeak = std::uint64_t(1) << 32;
    mutable std::atomic<std::uint64_t> m_peak{0};
    mutable std::atomic<std::uint32_t> m_level{0};
    std::atomic<std::uint32_t> m_attempts{0};

    mutable std::mutex m_statusMutex;
    ChannelStatus m_status;

    // Capture thread only.
    std::promise<AudioError> m_started;
    bool m_reported = false;
    bool m_established = false; // the first connection ran
    bool m_reconnected = false; // the current connection followed a loss
    bool m_unstamped = false;   // the current connection's first capture time is still to come
    std::optional<Clock::time_point> m_lostAt;
    Clock::time_point m_connectedAt;
    Clock::time_point m_timingAskedAt;
    static constexpr std::chrono::milliseconds timingInterval{100};
    // A reconnection that ends soon counts as a flap: the pause between
    // attempts grows, so a loose plug does not keep the engine busy opening
    // and closing files.
    RetryBackoff m_backoff{false};
    std::chrono::milliseconds m_pause = RetryBackoff::First;
    pa_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
};
