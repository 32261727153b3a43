#pragma once

#include "alerts/HeldCondition.h"

#include <QList>

#include <cstdint>

// Silence on one logger, judged from the capture's block peaks as the window's
// clock reads them (every 45 ms): silent once every peak stayed below the
// threshold for the hold time, over once every peak stayed at or above it for
// ReleaseMs. Each detected silence is kept as a stretch, from its first quiet
// block to the first block of the sound that ended it, for the files' ledger.
// Used on the main thread.
class SilenceDetector
{
public:
    static constexpr qint64 ReleaseMs = 5000;
    // Stretches that ended longer ago than this are forgotten.
    static constexpr qint64 KeepMs = 26LL * 3600 * 1000;

    struct Stretch
    {
        qint64 startMs = 0;
        qint64 endMs = 0; // where an ongoing silence stands
        bool operator==(const Stretch &) const = default;
    };

    SilenceDetector(int thresholdDb, int holdSeconds);

    void setLimits(int thresholdDb, int holdSeconds);
    // A level as AudioBackend::channelGetLevel gives it: low 16 bits left,
    // high 16 bits right, each 0..32768. True when silent() changed.
    bool feed(std::uint32_t level, qint64 nowMs);
    // The logger stopped recording: a silence ends now. True when silent() changed.
    bool stop(qint64 nowMs);

    bool silent() const { return m_condition.active(); }
    qint64 since() const { return m_condition.since(); }
    qint64 endedAt() const { return m_condition.endedAt(); }

    // The silences that overlap [fromMs, toMs), clipped to it, oldest first;
    // one still going on counts up to toMs.
    QList<Stretch> stretches(qint64 fromMs, qint64 toMs) const;

    // The peak, 0..32768, below which a block counts as silent at `thresholdDb` dBFS.
    static std::uint32_t thresholdPeak(int thresholdDb);

private:
    void closeStretch();

    HeldCondition m_condition;
    std::uint32_t m_thresholdPeak;
    QList<Stretch> m_ended;
};
