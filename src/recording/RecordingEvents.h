#pragma once

#include <QString>

struct TAudioRecordSession;

// What the recording engine reports to the layers above it: the window, the
// recording log and the schedules fill these in.
class RecordingEvents
{
public:
    virtual ~RecordingEvents() = default;

    virtual void AddLogLine(const QString &text) = 0;
    // The recording as it stands at the call: a rotation writes the rows of
    // the finished files after the new files have begun.
    virtual void LogRecordStart(int logger, const TAudioRecordSession &recording) = 0;
    virtual void LogRecordDuration(int logger, const TAudioRecordSession &recording) = 0;
    // A file a crash left open, measured at start-up: its row gets the
    // duration, and is written anew when it never reached the database.
    virtual void LogRecoveredRecording(int logger, const TAudioRecordSession &recording) = 0;
    virtual void RefreshLoggerPanel(int logger) = 0;
    virtual void SetStartButtonEnabled(int logger, bool enabled) = 0;

    // The hourly cut of every logger is done.
    virtual void RecordingsRotated() {}

    // The recording clock's work.
    virtual void ApplySchedules() = 0;
    virtual void ToggleStatusBlink(int logger) = 0;
    virtual void SetLevels(int logger, int left, int right) = 0;
};
