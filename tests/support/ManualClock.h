#pragma once

#include "platform/Clock.h"

// A clock that moves only when the test says so; installed while it lives.
// set() and advanceMs() are time passing; stepMs() is someone setting the
// wall clock, which the monotonic clock does not follow.
class ManualClock : public Clock
{
public:
    explicit ManualClock(const QDateTime &start);
    ~ManualClock() override;

    QDateTime now() const override { return m_now; }
    qint64 monotonicMs() const override { return m_now.toMSecsSinceEpoch() - m_steppedMs; }
    void set(const QDateTime &t) { m_now = t; }
    void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }
    void stepMs(qint64 ms)
    {
        m_now = m_now.addMSecs(ms);
        m_steppedMs += ms;
    }

private:
    QDateTime m_now;
    qint64 m_steppedMs = 0;
};
