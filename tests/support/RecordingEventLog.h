#pragma once

#include "platform/Clock.h"
#include "recording/LoggerEngine.h"
#include "recording/RecordingClock.h"
#include "recording/RecordingLogSink.h"
#include "recording/TAudioRecordSession.h"

#include <QMap>
#include <QObject>
#include <QStringList>

// Writes down what the engine signals and the rows it sends, in order.
// Subclasses add to what a kind of report does by overriding its method.
class RecordingEventLog : public QObject, public RecordingLogSink
{
public:
    QStringList events;       // every report, in order
    QStringList logLines;     // log line texts, oldest first
    QList<QDateTime> logTimes; // the clock's time of each of them
    QMap<int, bool> buttonEnabled;
    QMap<int, QPair<int, int>> levels;
    QList<TAudioRecordSession> rows; // the recording each row call was given

    void attach(LoggerEngine &engine)
    {
        connect(&engine, &LoggerEngine::logLine, this, [this](const QString &text) { AddLogLine(text); });
        connect(&engine, &LoggerEngine::panelChanged, this, [this](int n) { RefreshLoggerPanel(n); });
        connect(&engine, &LoggerEngine::startButtonEnabled, this, [this](int n, bool on) { buttonEnabled[n] = on; });
        RecordingClock *clock = &engine.clock();
        connect(clock, &RecordingClock::minuteChanged, this, [this] { ApplySchedules(); });
        connect(&engine, &LoggerEngine::levelsRead, this, [this](int n, int left, int right) { levels[n] = {left, right}; });
    }

    virtual void AddLogLine(const QString &text)
    {
        logLines.append(text);
        logTimes.append(Clock::current().now());
        events.append("log " + text);
    }
    virtual void ApplySchedules() { events.append(QStringLiteral("schedules")); }
    void RefreshLoggerPanel(int n) { events.append(QStringLiteral("refresh %1").arg(n)); }

    void LogRecordStart(int n, const TAudioRecordSession &r) override
    {
        events.append(QStringLiteral("db start %1").arg(n));
        rows.append(r);
    }
    void LogRecordDuration(int n, const TAudioRecordSession &r) override
    {
        events.append(QStringLiteral("db duration %1").arg(n));
        rows.append(r);
    }
    void LogRecoveredRecording(int n, const TAudioRecordSession &r) override
    {
        events.append(QStringLiteral("db recovered %1").arg(n));
        rows.append(r);
    }

    void clear()
    {
        events.clear();
        logLines.clear();
        logTimes.clear();
        rows.clear();
    }

    QStringList eventsMatching(const QString &prefix) const
    {
        QStringList out;
        for (const QString &e : events)
            if (e.startsWith(prefix))
                out.append(e);
        return out;
    }
};
