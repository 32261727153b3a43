#pragma once

#include "recording/TimeSample.h"

#include <QObject>

class LoggerEngine;
class QTimer;

// The recording clock keeps time: while any logger captures it ticks on the
// main thread once a second, just after each second begins. A tick on a new
// second has the engine supervise its loggers (lost captures, encoders due
// for a new start, durations); on a new minute it signals the change, and on
// a new hour it cuts every recording on the hour's own frame. While no meter
// reads the levels, each tick also reads them for the alerts.
class RecordingClock : public QObject
{
    Q_OBJECT
public:
    explicit RecordingClock(LoggerEngine &engine);

    // The first tick since start() only takes the time, so nothing is judged
    // against a stale or zero time.
    void start();
    void stop();
    bool isRunning() const { return m_running; }

    void ClockTick();

    const TimeSample &storedTime() const { return m_stored; }
    // False until the first tick since start() has taken the time.
    bool hasStoredTime() const { return m_haveTime; }

signals:
    // A new minute began; on a new hour, before the cut.
    void minuteChanged();
    // The hourly cut of every logger is done.
    void recordingsCut();

private:
    void arm();
    void compare();

    LoggerEngine &m_engine;
    QTimer *m_timer;
    bool m_haveTime = false;
    bool m_running = false;
    TimeSample m_stored;
    qint64 m_storedInstantSecond = 0;
};
