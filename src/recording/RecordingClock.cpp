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
    FAudioTimer->setTimerType(Qt::PreciseTimer);
    connect(FAudioTimer, &QTimer::timeout, this, &RecordingClock::ClockTick);
}

void RecordingClock::start()
{
    FAudioTimerCount = 0;
    m_haveTime = false;
    m_running = true;
    arm();
}

void RecordingClock::stop()
{
    m_running = false;
    FAudioTimer->stop();
}

bool RecordingClock::isRunning() const
{
    return m_running;
}

void RecordingClock::setMetering(bool on)
{
    if (m_metering == on)
        return;
    m_metering = on;
    if (m_running)
        arm();
}

void RecordingClock::arm()
{
    if (m_metering) {
        FAudioTimer->setSingleShot(false);
        FAudioTimer->start(IntervalMs);
        return;
    }
    // A few ms into the next second, so a tick never lands just before it.
    const qint64 intoSecond = Clock::current().msecsSinceEpoch() % 1000;
    FAudioTimer->setSingleShot(true);
    FAudioTimer->start(int(1000 - intoSecond + 5));
}

void RecordingClock::ClockTick()
{
    if (!m_metering) {
        compare();
        updateLevels();
        if (m_running)
            arm();
        return;
    }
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
