#pragma once

#include "platform/Clock.h"

#include <atomic>

// Real time, shifted: the clock reads `start` now and runs on at the real rate,
// so a real recording can cross an hour a few seconds after it starts. A jump
// moves it at once, as time passing would; a step moves the wall clock alone,
// as an operator setting it would. The capture threads read it too.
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
    qint64 monotonicMs() const override
    {
        return QDateTime::currentMSecsSinceEpoch() + m_offsetMs - m_steppedMs;
    }
    void jumpTo(const QDateTime &time) { m_offsetMs = QDateTime::currentDateTime().msecsTo(time); }
    void stepTo(const QDateTime &time)
    {
        const qint64 before = m_offsetMs;
        m_offsetMs = QDateTime::currentDateTime().msecsTo(time);
        m_steppedMs += m_offsetMs - before;
    }
    // How far ahead of real time it reads.
    qint64 offsetMs() const { return m_offsetMs; }

private:
    std::atomic<qint64> m_offsetMs{0};
    std::atomic<qint64> m_steppedMs{0};
};
