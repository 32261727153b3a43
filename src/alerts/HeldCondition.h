#pragma once

#include <QtGlobal>

// A condition that counts once it has been present without a break for its
// hold time, and stops counting once it has been absent without a break for
// its release time (0: at the first absence). Times are milliseconds on one
// clock, fed in order. A plain value, used on one thread.
class HeldCondition
{
public:
    HeldCondition(qint64 holdMs, qint64 releaseMs);

    void setTimes(qint64 holdMs, qint64 releaseMs);
    // One observation; true when active() changed with it.
    bool update(bool present, qint64 nowMs);
    // The condition is no longer watched: it ends now if it was active, and
    // nothing is pending. True when active() changed.
    bool reset(qint64 nowMs);

    bool active() const { return m_active; }
    // When the condition that is (or was last) active began.
    qint64 since() const { return m_since; }
    // When the last active stretch ended: the start of the absence that
    // released it. Meaningful once active() went false after being true.
    qint64 endedAt() const { return m_endedAt; }

private:
    qint64 m_holdMs;
    qint64 m_releaseMs;
    bool m_active = false;
    qint64 m_presentSince = -1; // start of the unbroken presence, -1 when absent
    qint64 m_absentSince = -1;  // start of the unbroken absence while active
    qint64 m_since = -1;
    qint64 m_endedAt = -1;
};
