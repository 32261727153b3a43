#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

// Interleaved 16-bit PCM of one capture channel, kept for a fixed span so that
// encoder writers can lag behind the capture thread without ever blocking it.
// One producer writes; any number of readers read, each at its own position.
// Positions count frames since the ring was created.
class PcmRing
{
public:
    PcmRing(int channels, std::size_t capacityFrames);

    int channels() const { return m_channels; }

    // Frames written so far. Any thread, wait-free.
    std::uint64_t writePosition() const;

    // Appends `frames` frames; a null `samples` appends silence. Producer thread
    // only, wait-free but for waking a waiting reader; overwrites the oldest
    // frames once the ring is full.
    void write(const std::int16_t *samples, std::size_t frames);

    // Sleeps until the write position passes `position`, wakeReaders() is
    // called or `timeout` passes, so a reader that has caught up wakes for the
    // next block rather than on a timer. Any reader thread.
    void waitBeyond(std::uint64_t position, std::chrono::milliseconds timeout) const;
    // Ends every waitBeyond() now.
    void wakeReaders() const;

    struct ReadResult
    {
        std::size_t frames = 0;  // frames copied to `out`
        std::uint64_t lost = 0;  // frames skipped because they were overwritten
    };

    // Copies frames from `position` on, up to `end` (exclusive) and at most
    // `maxFrames`, and advances `position`. Frames the producer overwrote before
    // or during the copy are skipped and counted as lost. Any thread, wait-free.
    ReadResult read(std::uint64_t &position, std::uint64_t end, std::int16_t *out,
                    std::size_t maxFrames) const;

private:
    void writeBlock(const std::int16_t *samples, std::size_t frames); // at most the capacity
    std::uint64_t oldestAt(std::uint64_t written) const
    {
        return written > m_capacity ? written - m_capacity : 0;
    }

    const int m_channels;
    const std::size_t m_capacity;
    // Atomic elements keep the reader's copy of a slot the producer is
    // overwriting free of data races; such frames are discarded afterwards.
    std::unique_ptr<std::atomic<std::int16_t>[]> m_samples;
    std::atomic<std::uint64_t> m_reserved{0}; // written + the block being written
    std::atomic<std::uint64_t> m_written{0};
    // Readers in waitBeyond(), and the futex word a wake-up changes.
    mutable std::atomic<int> m_waiting{0};
    mutable std::atomic<std::uint32_t> m_wakes{0};
};
