#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

// When each frame of a capture ring was captured, by the wall clock. The
// capture thread anchors a ring position to the moment the audio server says
// its frame was captured; later frames follow at the nominal rate, so files
// cut from one run of audio follow each other exactly (the next file's first
// frame lies the previous file's frames / rate after its first). A new anchor
// is set when the capture reconnects, and when the sound card's clock has
// drifted from the wall clock by more than driftLimitUs (measured by the
// earliest capture time over a window, which scheduling delays cannot make
// early); positions before a new anchor keep their old times.
//
// Threads: observe() from the capture thread; timeOf(), positionAt() and observedUpTo()
// from any thread (a short mutex).
class CaptureTimeline
{
public:
    static constexpr std::int64_t driftLimitUs = 100000;
    static constexpr int windowSeconds = 10;
    static constexpr std::size_t keptAnchors = 64;

    explicit CaptureTimeline(int rate);

    // The frame at `position` was captured at `capturedUs` (microseconds since
    // the epoch); `fresh` for the first block of a connection.
    void observe(std::uint64_t position, std::int64_t capturedUs, bool fresh);

    // Capture time of the frame at `position` in microseconds since the epoch;
    // nothing before the first observation.
    std::optional<std::int64_t> timeOf(std::uint64_t position) const;
    // The first frame captured at or after `timeUs`, by the latest anchor (a
    // frame still to come is predicted); nothing before the first observation.
    std::optional<std::uint64_t> positionAt(std::int64_t timeUs) const;
    // Highest position observed; a time of a position below it no longer changes.
    std::uint64_t observedUpTo() const;

private:
    struct Anchor
    {
        std::uint64_t position;
        std::int64_t timeUs;
    };
    std::int64_t predict(const Anchor &anchor, std::uint64_t position) const;
    void anchor(std::uint64_t position, std::int64_t timeUs); // with m_mutex held

    const int m_rate;
    mutable std::mutex m_mutex;
    std::vector<Anchor> m_anchors;
    std::uint64_t m_observed = 0;

    // Capture thread only: earliest offset from the prediction in the current window.
    std::optional<std::int64_t> m_earliest;
    std::uint64_t m_windowStart = 0;
};
