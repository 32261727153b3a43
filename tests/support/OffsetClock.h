#pragma once

#include "platform/Clock.h"

#include <atomic>

// Real time, shifted: the clock reads `start` now and runs on at the real rate,
// so a real recording can cross an hour a few seconds after it starts. A jump
// moves it at once; the capture threads read it too.
class OffsetClock : public Clock
{
public:
    explicit OffsetClock(const QDateTime &start)
    {
        jumpTo(start);
        Clock::install(this);
    }
    ~OffsetClock() override { Clock::install(nullptr); }

    QDateTime now() const override { return QDateTime::currentDateTime().addMSecs(m_offsetMs); }
    void jumpTo(const QDateTime &time) { m_offsetMs = QDateTime::currentDateTime().msecsTo(time); }
    // How far ahead of real time it reads.
    qint64 offsetMs() const { return m_offsetMs; }

private:
    std::atomic<qint64> m_offsetMs{0};
};
