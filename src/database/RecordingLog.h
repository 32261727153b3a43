#pragma once

#include <QString>

#include <functional>

class StationRecords;
struct TAudioRecordSession;

// The recording log as the engine's recordings feed it: a row when a file
// starts, its duration while it grows. A statement the server rejects is
// reported as an activity-log line and never breaks off the rotation or stop
// sequence that asked for it; an unreachable server is reported by the
// station records themselves.
class RecordingLog
{
public:
    using LogHandler = std::function<void(const QString &line)>;

    RecordingLog(StationRecords &stations, LogHandler log);

    bool LogRecordStart(int logger, const TAudioRecordSession &session);
    bool LogRecordDuration(int logger, const TAudioRecordSession &session);

private:
    bool guarded(const std::function<bool()> &write);

    StationRecords &m_stations;
    LogHandler m_log;
};
