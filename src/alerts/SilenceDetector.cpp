/*
 * Turns stereo level readings into silence stretches. feed() takes the louder channel's peak and
 * asks the held condition whether it is below the threshold. At each end of silence,
 * closeStretch() files the finished stretch. stretches() adds any ongoing silence and clips
 * everything to the asked window.
 */
#include "SilenceDetector.h"

#include <algorithm>
#include <cmath>

SilenceDetector::SilenceDetector(int thresholdDb, int holdSeconds)
    : m_condition(holdSeconds * 1000LL, ReleaseMs)
    , m_thresholdPeak(thresholdPeak(thresholdDb))
{
}

void SilenceDetector::setLimits(int thresholdDb, int holdSeconds)
{
    m_condition.setTimes(holdSeconds * 1000LL, ReleaseMs);
    m_thresholdPeak = thresholdPeak(thresholdDb);
}

std::uint32_t SilenceDetector::thresholdPeak(int thresholdDb)
{
    // Converts dBFS to a linear peak: -40 dB gives 32768 × 0.01 = 327.68, rounded to 328. At 0 dB
    // it gives 32768, so any block below full scale counts as quiet.
    return std::uint32_t(std::lround(32768.0 * std::pow(10.0, thresholdDb / 20.0)));
}

bool SilenceDetector::feed(std::uint32_t level, qint64 nowMs)
{
    const std::uint32_t peak = std::max(level & 0xFFFFu, level >> 16);
    const bool changed = m_condition.update(peak < m_thresholdPeak, nowMs);
    // Only the change from silence to sound closes a stretch; the change into silence is reported,
    // but nothing is stored until it ends.
    if (changed && !silent())
        closeStretch();
    return changed;
}

bool SilenceDetector::stop(qint64 nowMs)
{
    const bool changed = m_condition.reset(nowMs);
    if (changed)
        closeStretch();
    return changed;
}

void SilenceDetector::closeStretch()
{
    const qint64 end = m_condition.endedAt();
    // Pruning is measured from the new stretch's end, so only stretches ending more than 26 hours
    // before it are dropped.
    m_ended.removeIf([end](const Stretch &s) { return s.endMs < end - KeepMs; });
    m_ended.append({m_condition.since(), end});
}

QList<SilenceDetector::Stretch> SilenceDetector::stretches(qint64 fromMs, qint64 toMs) const
{
    QList<Stretch> all = m_ended;
    if (silent())
        all.append({since(), toMs});
    QList<Stretch> result;
    for (const Stretch &s : std::as_const(all)) {
        const Stretch clipped{std::max(s.startMs, fromMs), std::min(s.endMs, toMs)};
        if (clipped.startMs < clipped.endMs)
            result.append(clipped);
    }
    return result;
}
