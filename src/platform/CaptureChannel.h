#pragma once

#include "AudioBackend.h"

#include <QString>

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <thread>

class PcmRing;

// Capture of one PulseAudio source as signed 16-bit interleaved PCM on a thread
// of its own, which runs its own main loop. The thread writes every block into
// the channel's ring and publishes the block's peak. It ends when the source or
// the server goes away; nothing else is affected.
class CaptureChannel
{
public:
    // The ring holds this much audio, so a stalled encoder loses nothing before that.
    static constexpr int ringSeconds = 30;
    // Blocks of this length keep the server's wake-ups few yet feed level meters
    // that tick every 45 ms.
    static constexpr int blockMilliseconds = 40;

    CaptureChannel(const QString &sourceName, int rate, int channels);
    ~CaptureChannel();

    CaptureChannel(const CaptureChannel &) = delete;
    CaptureChannel &operator=(const CaptureChannel &) = delete;

    // Connects and waits until the stream runs; AudioOk or why it could not start.
    AudioError start();
    // Ends the capture thread and waits for it (at most one block).
    void stop();

    bool isActive() const { return m_active.load(); }
    ChannelStatus status() const
    {
        return {isActive() ? ChannelHealth::Running : ChannelHealth::Stopped, 0, 0};
    }
    // Peak of the latest block: low 16 bits left, high 16 bits right, 0..32768.
    std::uint32_t level() const { return m_level.load(); }
    std::shared_ptr<const PcmRing> ring() const { return m_ring; }

private:
    pa_sample_spec sampleFormat() const;
    void run();
    void report(AudioError result);
    void quit();
    void connectStream();
    void take(const void *data, std::size_t bytes);

    static void onContextState(pa_context *context, void *self);
    static void onStreamState(pa_stream *stream, void *self);
    static void onReadable(pa_stream *stream, std::size_t bytes, void *self);
    static void onStopRequested(pa_mainloop_api *api, pa_io_event *event, int fd,
                                pa_io_event_flags_t flags, void *self);

    const QByteArray m_source;
    const int m_rate;
    const int m_channels;
    const std::size_t m_blockFrames;
    std::shared_ptr<PcmRing> m_ring; // made by start() once the format is known good
    const int m_stopEvent; // eventfd the capture thread's loop watches

    std::thread m_thread;
    std::atomic<bool> m_active{false};
    std::atomic<std::uint32_t> m_level{0};

    // Capture thread only.
    std::promise<AudioError> m_started;
    bool m_reported = false;
    pa_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    std::size_t m_blockFill = 0;
    int m_peakLeft = 0;
    int m_peakRight = 0;
};
