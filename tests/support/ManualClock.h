#pragma once

#include "platform/Clock.h"

// A clock that moves only when the test says so; installed while it lives.
class ManualClock : public Clock
{
public:
    explicit ManualClock(const QDateTime &start);
    ~ManualClock() override;

    QDateTime now() const override { return m_now; }
    void set(const QDateTime &t) { m_now = t; }
    void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};
