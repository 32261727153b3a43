/*
 * Wraps a LoudnessMeter and cuts its audio at clock-minute edges taken from capture timestamps in
 * microseconds. At each edge it ends the meter's minute and queues its figures. The minute queue,
 * the peak and the file figures sit behind m_mutex, and the latest short-term loudness is an
 * atomic. Callers drain the minutes with takeMinutes(), poll shortTerm() and takePeak(), and after
 * finish() read file() and isFinished().
 */
#include "LoudnessTap.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {

std::int64_t minuteStart(std::int64_t us)
{
    constexpr std::int64_t minute = 60'000'000;
    // Rounds down for negative times too: 90,000,000 gives 60,000,000, and -1 gives -60,000,000.
    return us >= 0 ? us / minute * minute : (us - minute + 1) / minute * minute;
}

} // namespace

std::shared_ptr<LoudnessTap> LoudnessTap::create(int rate, int channels, bool truePeak)
{
    std::unique_ptr<LoudnessMeter> meter = LoudnessMeter::create(rate, channels, truePeak);
    if (!meter)
        return nullptr;
    return std::shared_ptr<LoudnessTap>(new LoudnessTap(std::move(meter)));
}

LoudnessTap::LoudnessTap(std::unique_ptr<LoudnessMeter> meter)
    : m_rate(meter->rate())
    , m_truePeak(meter->measuresTruePeak())
    , m_meter(std::move(meter))
    , m_shortTerm(std::numeric_limits<double>::quiet_NaN())
{
}

void LoudnessTap::take(const std::int16_t *samples, std::size_t frames, std::optional<std::int64_t> capturedUs)
{
    const std::size_t channels = std::size_t(m_meter->channels());
    // A block with no timing of its own follows the previous one.
    std::optional<std::int64_t> at = capturedUs ? capturedUs : m_nextUs;
    if (at && !m_minuteUs)
        m_minuteUs = minuteStart(*at - std::int64_t(m_minuteFrames) * 1'000'000 / m_rate);
    while (frames > 0) {
        std::size_t part = frames;
        if (at && *at >= *m_minuteUs + minuteUs) {
            // The capture moved on past the minute (a gap): what comes is a later one.
            endMinute();
            m_minuteUs = minuteStart(*at);
            // The same frames are tested again against the new minute.
            continue;
        }
        if (at) {
            // The first frame captured at or after the minute's end begins the next.
            const std::int64_t untilEndUs = *m_minuteUs + minuteUs - *at;
            // Counts the frames that start before the minute's end, rounded up: with 10 µs left at
            // 48 kHz, (480,000 + 999,999) / 1,000,000 gives 1 frame. untilEndUs is positive here,
            // so the count is at least 1.
            const auto before = std::size_t((untilEndUs * m_rate + 999'999) / 1'000'000);
            part = std::min(part, before);
        }
        m_meter->add(samples, part);
        m_minuteFrames += part;
        samples += part * channels;
        frames -= part;
        if (at)
            *at += std::int64_t(part) * 1'000'000 / m_rate;
        // Frames left over mean the piece stopped at the minute's end, so the next minute begins
        // exactly one minute later.
        if (frames > 0) {
            endMinute();
            *m_minuteUs += minuteUs;
        }
    }
    m_nextUs = at;
    const std::optional<double> shortTerm = m_meter->shortTerm();
    // NaN is published when there is no figure, and shortTerm() maps it back to nothing.
    m_shortTerm.store(shortTerm ? *shortTerm : std::numeric_limits<double>::quiet_NaN(), std::memory_order_relaxed);
    if (const std::optional<double> peak = m_meter->takeRecentPeak()) {
        const std::lock_guard lock(m_mutex);
        m_peak = LoudnessMeter::higher(m_peak, peak);
    }
}

void LoudnessTap::endMinute()
{
    // A minute with no frames, such as one just ended before a gap, is not queued.
    if (m_minuteFrames == 0)
        return;
    const LoudnessMeter::Figures figures = m_meter->endMinute();
    m_minuteFrames = 0;
    const std::lock_guard lock(m_mutex);
    // The minute's start is queued in milliseconds.
    m_minutes.push_back({m_minuteUs.value_or(0) / 1000, figures});
}

void LoudnessTap::finish()
{
    endMinute();
    const std::lock_guard lock(m_mutex);
    // The file figures are set under the lock, so file() never sees them half written.
    m_file = m_meter->file();
    m_finished = true;
}

std::vector<LoudnessTap::Minute> LoudnessTap::takeMinutes()
{
    const std::lock_guard lock(m_mutex);
    // The queue is handed over whole and left empty.
    return std::exchange(m_minutes, {});
}

std::optional<LoudnessMeter::Figures> LoudnessTap::file() const
{
    const std::lock_guard lock(m_mutex);
    return m_file;
}

bool LoudnessTap::isFinished() const
{
    const std::lock_guard lock(m_mutex);
    return m_finished;
}

std::optional<double> LoudnessTap::shortTerm() const
{
    const double value = m_shortTerm.load(std::memory_order_relaxed);
    return std::isnan(value) ? std::nullopt : std::optional<double>(value);
}

std::optional<double> LoudnessTap::takePeak()
{
    const std::lock_guard lock(m_mutex);
    // Reset, so the next call reports only the peaks taken in after this one.
    return std::exchange(m_peak, std::nullopt);
}
