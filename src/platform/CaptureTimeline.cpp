/*
 * Maps capture ring positions to wall-clock microseconds through anchors. Each anchor pins a
 * position to a time, and other positions are extrapolated from it at the nominal rate. observe()
 * adds anchors for fresh connections and for drift beyond the limit. Readers pick an anchor under
 * the same mutex.
 */
#include "CaptureTimeline.h"

#include <algorithm>
#include <cstdlib>

CaptureTimeline::CaptureTimeline(int rate)
    : m_rate(rate)
{
}

std::int64_t CaptureTimeline::predict(const Anchor &anchor, std::uint64_t position) const
{
    const std::int64_t frames = std::int64_t(position) - std::int64_t(anchor.position);
    // At rate 48000, an anchor (1000, T) gives position 49000 the time T + 1000000. The division
    // truncates toward zero.
    return anchor.timeUs + frames * 1000000 / m_rate;
}

void CaptureTimeline::anchor(std::uint64_t position, std::int64_t timeUs)
{
    // At keptAnchors the oldest is dropped, and positions before the earliest kept anchor are
    // extrapolated backwards from it.
    if (m_anchors.size() == keptAnchors)
        m_anchors.erase(m_anchors.begin());
    m_anchors.push_back({position, timeUs});
}

void CaptureTimeline::observe(std::uint64_t position, std::int64_t capturedUs, bool fresh)
{
    const std::lock_guard lock(m_mutex);
    m_observed = std::max(m_observed, position);
    if (fresh || m_anchors.empty()) {
        anchor(position, capturedUs);
        m_earliest.reset();
        m_windowStart = position;
        return;
    }
    const std::int64_t offset = capturedUs - predict(m_anchors.back(), position);
    // Scheduling delay only makes reported times late, so the smallest offset in a window is the
    // closest to the card's clock.
    m_earliest = std::min(offset, m_earliest.value_or(offset));
    // A window spans rate × windowSeconds frames, for example 480000 at 48 kHz.
    if (position - m_windowStart < std::uint64_t(m_rate) * windowSeconds)
        return;
    // For example, an earliest offset of -150000 µs exceeds the limit and sets a new anchor 150000
    // µs before the prediction.
    if (std::llabs(*m_earliest) > driftLimitUs)
        anchor(position, predict(m_anchors.back(), position) + *m_earliest);
    m_earliest.reset();
    m_windowStart = position;
}

std::optional<std::int64_t> CaptureTimeline::timeOf(std::uint64_t position) const
{
    const std::lock_guard lock(m_mutex);
    if (m_anchors.empty())
        return std::nullopt;
    // The latest anchor at or before the position; the earliest kept one for older positions.
    auto it = std::upper_bound(m_anchors.begin(), m_anchors.end(), position,
                               [](std::uint64_t p, const Anchor &a) { return p < a.position; });
    return predict(it == m_anchors.begin() ? *it : *std::prev(it), position);
}

std::optional<std::uint64_t> CaptureTimeline::positionAt(std::int64_t timeUs) const
{
    const std::lock_guard lock(m_mutex);
    if (m_anchors.empty())
        return std::nullopt;
    const Anchor &latest = m_anchors.back();
    const std::int64_t scaled = (timeUs - latest.timeUs) * m_rate;
    // Rounded up: the frame at or after the moment, also for moments before the anchor.
    const std::int64_t frames = scaled >= 0 ? (scaled + 999999) / 1000000 : -(-scaled / 1000000);
    const std::int64_t position = std::int64_t(latest.position) + frames;
    // Clamped so a moment before position 0 maps to frame 0.
    return std::uint64_t(std::max<std::int64_t>(0, position));
}

std::uint64_t CaptureTimeline::observedUpTo() const
{
    const std::lock_guard lock(m_mutex);
    return m_observed;
}
