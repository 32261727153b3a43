#include "RecordingClock.h"

#include "platform/Clock.h"
#include "recording/LoggerEngine.h"

#include <QTimer>

RecordingClock::RecordingClock(LoggerEngine &engine)
    : m_engine(engine)
    , m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("FAudioTimer"));
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &RecordingClock::ClockTick);
}

void RecordingClock::start()
{
    m_haveTime = false;
    m_running = true;
    arm();
}

void RecordingClock::stop()
{
    m_running = false;
    m_timer->stop();
}

void RecordingClock::arm()
{
    // A few ms into the next second, so a tick never lands just before it.
    const qint64 intoSecond = Clock::current().msecsSinceEpoch() % 1000;
    m_timer->start(int(1000 - intoSecond + 5));
}

void RecordingClock::ClockTick()
{
    compare();
    if (!m_engine.isMetering())
        m_engine.readLevels();
    if (m_running)
        arm();
}

void RecordingClock::compare()
{
    // Local time changes its second only when the instant does; the cheap
    // reading spares most ticks the time-zone conversion.
    const qint64 instantSecond = Clock::current().msecsSinceEpoch() / 1000;
    if (m_haveTime && instantSecond == m_storedInstantSecond)
        return;
    m_storedInstantSecond = instantSecond;
    const TimeSample sample = TimeSample::SampleClock();
    if (!m_haveTime) {
        m_stored = sample;
        m_haveTime = true;
        return;
    }
    if (sample.second != m_stored.second) {
        if (sample.minute != m_stored.minute) {
            // A file that the schedules begin at this very change of hour is
            // already the new hour's.
            const LoggerEngine::LoggerSet encoding = m_engine.encodingLoggers();
            emit minuteChanged();
            if (sample.hour != m_stored.hour) {
                m_engine.RotateRecordings(encoding);
                emit recordingsCut();
            }
        }
        m_engine.Supervise();
    }
    m_stored = sample;
}
