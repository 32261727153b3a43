#pragma once

#include <algorithm>
#include <chrono>

// The pause before the next attempt while something keeps failing: it doubles
// from First up to Longest, so a loose plug or a dead program costs little,
// and what had run for StableAfter before it failed starts a fresh run.
// Not thread-safe: one owner.
class RetryBackoff
{
public:
    using Duration = std::chrono::milliseconds;
    static constexpr Duration First{2000};
    static constexpr Duration Longest{60000};
    static constexpr Duration StableAfter{10000};

    // `immediateFirst`: the first failure of a run is retried at once (a lone glitch).
    explicit RetryBackoff(bool immediateFirst)
        : m_immediateFirst(immediateFirst)
    {
    }

    // One more failure of something that had worked for `ranFor`; returns the pause.
    Duration failed(Duration ranFor = Duration::zero())
    {
        if (ranFor >= StableAfter)
            m_failures = 0;
        ++m_failures;
        const int doublings = m_failures - (m_immediateFirst ? 2 : 1);
        if (doublings < 0)
            return Duration::zero();
        return doublings >= 6 ? Longest : std::min(Longest, First * (1 << doublings));
    }

    void reset() { m_failures = 0; }
    int failures() const { return m_failures; }

private:
    bool m_immediateFirst;
    int m_failures = 0;
};
