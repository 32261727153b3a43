#pragma once

struct TAudioRecordSession;

// Where the engine sends the rows of the recording log; the database layer
// implements it. Each call only queues: none may wait.
class RecordingLogSink
{
public:
    // The recording as it stands at the call: a rotation writes the rows of
    // the finished files after the new files have begun.
    virtual void LogRecordStart(int logger, const TAudioRecordSession &recording) = 0;
    virtual void LogRecordDuration(int logger, const TAudioRecordSession &recording) = 0;
    // A file a crash left open, measured at start-up: its row gets the
    // duration, and is written anew when it never reached the database.
    virtual void LogRecoveredRecording(int logger, const TAudioRecordSession &recording) = 0;

protected:
    ~RecordingLogSink() = default;
};
