#pragma once

#include "platform/Clock.h"

// Real time, shifted: the clock reads `start` now and runs on at the real rate,
// so a real recording can cross an hour a few seconds after it starts.
class OffsetClock : public Clock
{
public:
    explicit OffsetClock(const QDateTime &start)
        : m_offsetMs(QDateTime::currentDateTime().msecsTo(start))
    {
        Clock::install(this);
    }
    ~OffsetClock() override { Clock::install(nullptr); }

    QDateTime now() const override { return QDateTime::currentDateTime().addMSecs(m_offsetMs); }

private:
    qint64 m_offsetMs;
};
