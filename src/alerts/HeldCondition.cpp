/*
 * Runs a hold-and-release state machine. update() tracks when the current unbroken presence or
 * absence began, and flips active() once that run has lasted its time. reset() forces an end and
 * clears both pending starts. since() and endedAt() keep the start times of those runs, not the
 * times the flip was seen.
 */
#include "HeldCondition.h"

HeldCondition::HeldCondition(qint64 holdMs, qint64 releaseMs)
    : m_holdMs(holdMs)
    , m_releaseMs(releaseMs)
{
}

void HeldCondition::setTimes(qint64 holdMs, qint64 releaseMs)
{
    m_holdMs = holdMs;
    m_releaseMs = releaseMs;
}

bool HeldCondition::update(bool present, qint64 nowMs)
{
    if (present) {
        m_absentSince = -1;
        if (m_presentSince < 0)
            m_presentSince = nowMs;
        // Activation is dated from the first present sample: with hold 10000 and presence from
        // 1000, the call at 11000 returns true with since() at 1000.
        if (m_active || nowMs - m_presentSince < m_holdMs)
            return false;
        m_active = true;
        m_since = m_presentSince;
        return true;
    }
    m_presentSince = -1;
    if (!m_active)
        return false;
    if (m_absentSince < 0)
        m_absentSince = nowMs;
    if (nowMs - m_absentSince < m_releaseMs)
        return false;
    m_active = false;
    // The end is the start of the absence, not now: absent from 20000 with release 5000 and seen
    // at 25000, endedAt() is 20000.
    m_endedAt = m_absentSince;
    m_absentSince = -1;
    return true;
}

bool HeldCondition::reset(qint64 nowMs)
{
    const bool wasActive = m_active;
    if (wasActive)
        m_endedAt = m_absentSince >= 0 ? m_absentSince : nowMs;
    m_active = false;
    m_presentSince = -1;
    m_absentSince = -1;
    return wasActive;
}
