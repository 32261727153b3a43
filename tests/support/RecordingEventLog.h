#pragma once

#include "platform/Clock.h"
#include "recording/RecordingEvents.h"
#include "recording/TAudioRecordSession.h"

#include <QMap>
#include <QStringList>

// Writes down what the engine reports, in order.
class RecordingEventLog : public RecordingEvents
{
public:
    QStringList events;       // every call, in order
    QStringList logLines;     // AddLogLine texts, oldest first
    QList<QDateTime> logTimes; // the clock's time of each of them
    QMap<int, bool> buttonEnabled;
    QMap<int, QPair<int, int>> levels;
    QMap<int, int> blinks;
    QList<TAudioRecordSession> rows; // the recording each row call was given

    void AddLogLine(const QString &text) override
    {
        logLines.append(text);
        logTimes.append(Clock::current().now());
        events.append("log " + text);
    }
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
    void RefreshLoggerPanel(int n) override { events.append(QStringLiteral("refresh %1").arg(n)); }
    void SetStartButtonEnabled(int n, bool enabled) override { buttonEnabled[n] = enabled; }
    void ApplySchedules() override { events.append(QStringLiteral("schedules")); }
    void ToggleStatusBlink(int n) override { ++blinks[n]; }
    void SetLevels(int n, int left, int right) override { levels[n] = {left, right}; }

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
