/*
 * A ring with one producer that holds interleaved int16 frames in atomic slots. Positions are
 * absolute 64-bit frame counts, and the slot is the position modulo the capacity. writeBlock()
 * publishes m_reserved before it copies and m_written after it copies. read() copies under
 * m_written, then checks m_reserved again and drops any frames the producer overwrote during the
 * copy. Readers that have caught up sleep on the futex word m_wakes, and the producer increments
 * that word only when m_waiting shows a sleeper.
 */
#include "PcmRing.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

// std::atomic<uint32_t> is the plain word the kernel expects.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

void futexWait(std::atomic<std::uint32_t> &word, std::uint32_t expected, std::chrono::milliseconds timeout)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    // Splits the time-out for the timespec. For example, 1500 ms gives {1, 500000000}.
    const timespec relative{time_t(seconds.count()), long((timeout - seconds).count() * 1000000)};
    // The kernel sleeps only while the word still equals `expected`. The result is ignored, so an
    // interruption or a time-out simply returns.
    syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(&word), FUTEX_WAIT_PRIVATE, expected, &relative, nullptr, 0);
}

void futexWakeAll(std::atomic<std::uint32_t> &word)
{
    // INT32_MAX as the count wakes every waiter.
    syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

} // namespace

PcmRing::PcmRing(int channels, std::size_t capacityFrames)
    : m_channels(channels)
    , m_capacity(capacityFrames)
    , m_samples(std::make_unique<std::atomic<std::int16_t>[]>(capacityFrames * std::size_t(channels)))
{
}

std::uint64_t PcmRing::writePosition() const
{
    return m_written.load(std::memory_order_acquire);
}

void PcmRing::write(const std::int16_t *samples, std::size_t frames)
{
    while (frames > 0) {
        // Each block is at most one capacity long, so a block never laps itself. For example, with
        // capacity 1000, 2500 frames go as 1000, 1000 and 500, and only the last 1000 stay in the
        // ring.
        const std::size_t block = std::min(frames, m_capacity);
        writeBlock(samples, block);
        if (samples)
            samples += block * std::size_t(m_channels);
        frames -= block;
    }
    // Pairs with the fence in waitBeyond(): either the reader sees the new
    // position, or this sees the reader waiting and wakes it.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_waiting.load(std::memory_order_relaxed) > 0)
        wakeReaders();
}

void PcmRing::waitBeyond(std::uint64_t position, std::chrono::milliseconds timeout) const
{
    // The reader registers before it reads m_wakes and checks the position, which is the half of
    // the fence pairing that write() relies on.
    m_waiting.fetch_add(1);
    // m_wakes is read before the check. A wake-up that comes after the check changes the word, so
    // the futex call returns at once instead of sleeping.
    const std::uint32_t wakes = m_wakes.load();
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (writePosition() <= position)
        futexWait(m_wakes, wakes, timeout);
    m_waiting.fetch_sub(1);
}

void PcmRing::wakeReaders() const
{
    m_wakes.fetch_add(1);
    futexWakeAll(m_wakes);
}

void PcmRing::writeBlock(const std::int16_t *samples, std::size_t frames)
{
    const std::uint64_t written = m_written.load(std::memory_order_relaxed);
    // Readers check the reservation after copying: a slot they read may already
    // hold data of this block, and the fence makes the reservation visible first.
    m_reserved.store(written + frames, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);

    // At most two stretches, before and after the end of the storage.
    const std::size_t slot = std::size_t(written % m_capacity) * std::size_t(m_channels);
    const std::size_t count = frames * std::size_t(m_channels);
    const std::size_t first = std::min(count, m_capacity * std::size_t(m_channels) - slot);
    for (std::size_t i = 0; i < first; ++i)
        m_samples[slot + i].store(samples ? samples[i] : std::int16_t(0), std::memory_order_relaxed);
    for (std::size_t i = first; i < count; ++i)
        m_samples[i - first].store(samples ? samples[i] : std::int16_t(0), std::memory_order_relaxed);
    // The release store pairs with the acquire load in read(), so a reader that sees this position
    // also sees the samples.
    m_written.store(written + frames, std::memory_order_release);
}

PcmRing::ReadResult PcmRing::read(std::uint64_t &position, std::uint64_t end, std::int16_t *out,
                                  std::size_t maxFrames) const
{
    ReadResult result;
    const std::uint64_t written = m_written.load(std::memory_order_acquire);
    // Example: written 5000 with capacity 1000 means the oldest frame still held is 4000.
    const std::uint64_t oldest = oldestAt(written);
    // A reader more than one capacity behind skips ahead, and the skipped frames count as lost.
    if (position < oldest) {
        result.lost = oldest - position;
        position = oldest;
    }
    const std::uint64_t until = std::min(end, written);
    // Nothing is copied here, but `lost` may already be set.
    if (until <= position)
        return result;
    const std::size_t frames = std::size_t(std::min<std::uint64_t>(until - position, maxFrames));

    const std::size_t slot = std::size_t(position % m_capacity) * std::size_t(m_channels);
    const std::size_t count = frames * std::size_t(m_channels);
    const std::size_t first = std::min(count, m_capacity * std::size_t(m_channels) - slot);
    for (std::size_t i = 0; i < first; ++i)
        out[i] = m_samples[slot + i].load(std::memory_order_relaxed);
    for (std::size_t i = first; i < count; ++i)
        out[i] = m_samples[i - first].load(std::memory_order_relaxed);

    std::atomic_thread_fence(std::memory_order_acquire);
    // Frames below oldestAt(reserved) may have been overwritten during the copy. Example: capacity
    // 1000, position 4000, 200 frames and reserved 5100 give valid 4100. The first 100 frames are
    // dropped, and the last 100 move to the front of `out`.
    const std::uint64_t valid = oldestAt(m_reserved.load(std::memory_order_relaxed));
    const std::size_t overwritten =
        valid > position ? std::size_t(std::min<std::uint64_t>(valid - position, frames)) : 0;
    if (overwritten > 0)
        std::memmove(out, out + overwritten * std::size_t(m_channels),
                     (frames - overwritten) * std::size_t(m_channels) * sizeof(std::int16_t));
    // The position also moves past the frames that were dropped.
    position += frames;
    result.lost += overwritten;
    result.frames = frames - overwritten;
    return result;
}
