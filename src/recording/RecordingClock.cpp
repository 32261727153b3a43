#include "RecordingClock.h"

#include "app/TAppSettings.h"
#include "platform/Clock.h"
#include "recording/LoggerEngine.h"
#include "recording/RecordingEvents.h"

#include <QTimer>

RecordingClock::RecordingClock(LoggerEngine &engine, RecordingEvents &events)
    : m_engine(engine)
    , m_events(events)
    , FAudioTimer(new QTimer(this))
{
    FAudioTimer->setObjectName(QStringLiteral("FAudioTimer"));
    FAudioTimer->setInterval(IntervalMs);
    FAudioTimer->setTimerType(Qt::PreciseTimer);
    connect(FAudioTimer, &QTimer::timeout, this, &RecordingClock::ClockTick);
}

void RecordingClock::start()
{
    FAudioTimerCount = 0;
    m_haveTime = false;
    FAudioTimer->start();
}

void RecordingClock::stop()
{
    FAudioTimer->stop();
}

bool RecordingClock::isRunning() const
{
    return FAudioTimer->isActive();
}

void RecordingClock::ClockTick()
{
    if (!FAudioTimerCheckTimer) {
        if (FAudioTimerCount < WarmUpTicks)
            ++FAudioTimerCount;
        else
            FAudioTimerCheckTimer = true;
    } else {
        FAudioTimerCheckTimer = false;
        compare();
    }
    updateLevels();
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
            const LoggerEngine::LoggerSet encoding = m_engine.encodingLoggers();
            m_events.ApplySchedules();
            if (sample.hour != m_stored.hour)
                m_engine.RotateRecordings(encoding);
        }
        m_engine.Supervise();
        for (int n = 1; n <= LoggerCount; ++n) {
            Logger &logger = m_engine.logger(n);
            TAudioRecordSession &r = logger.session();
            if (logger.IsEncoderActive()) {
                logger.ReportLostAudio();
                const std::uint32_t d = logger.recordedSeconds();
                if (d != r.Duration) {
                    r.Duration = d;
                    if (r.DBUpdateCount >= DurationWriteEvery - 1) {
                        r.DBUpdateCount = 0;
                        m_events.LogRecordDuration(n, r);
                    } else {
                        ++r.DBUpdateCount;
                    }
                }
            }
            // A failing recording shows its failure, not the blinking of one that records.
            if (logger.isHandStarted() && logger.state() == LoggerState::Encoding)
                m_events.ToggleStatusBlink(n);
        }
    }
    m_stored = sample;
}

void RecordingClock::updateLevels()
{
    for (int n = 1; n <= LoggerCount; ++n) {
        const Logger &logger = m_engine.logger(n);
        if (!logger.isCaptureStarted())
            continue;
        const std::uint32_t level = m_engine.backend().channelGetLevel(logger.session().RecordHandle);
        m_events.SetLevels(n, int(level & 0xFFFF), int(level >> 16));
    }
}
