#pragma once

#include "recording/TimeSample.h"

#include <QObject>

class LoggerEngine;
class QTimer;
class RecordingEvents;

// The recording clock: a 45 ms tick on the main thread while any logger
// captures. Every tick moves the level meters; every second tick compares the
// time with the previous comparison and, on a new second, counts durations and
// supervises each logger (lost captures, encoders due for a new start) and
// blinks hand-started loggers that record, on a new minute applies the schedules, and on a
// new hour rotates every recording into a new file. While no meter is on
// screen it ticks once a second instead, just after each second begins, and
// each tick both compares and reads the levels (for the alerts).
class RecordingClock : public QObject
{
    Q_OBJECT
public:
    static constexpr int IntervalMs = 45;
    static constexpr int WarmUpTicks = 18;
    static constexpr int DurationWriteEvery = 6;

    RecordingClock(LoggerEngine &engine, RecordingEvents &events);

    // Enables the timer with a reset warm-up; the first comparison then only
    // takes the time, so nothing is judged against a stale or zero time.
    void start();
    void stop();
    bool isRunning() const;
    // Meters on screen: the 45 ms tick; off: the tick once a second.
    void setMetering(bool on);
    bool isMetering() const { return m_metering; }

    void ClockTick();

    const TimeSample &storedTime() const { return m_stored; }
    // False until the first comparison since start() has taken the time.
    bool hasStoredTime() const { return m_haveTime; }
    int warmUpCount() const { return FAudioTimerCount; }

private:
    void arm();
    void compare();
    void updateLevels();

    LoggerEngine &m_engine;
    RecordingEvents &m_events;
    QTimer *FAudioTimer;
    int FAudioTimerCount = 0;
    bool FAudioTimerCheckTimer = false;
    bool m_haveTime = false;
    bool m_running = false;
    bool m_metering = true;
    TimeSample m_stored;
    qint64 m_storedInstantSecond = 0;
};
