#include "database/RecordingLog.h"

#include "database/DatabaseError.h"
#include "database/StationRecords.h"
#include "recording/TAudioRecordSession.h"

RecordingLog::RecordingLog(StationRecords &stations, LogHandler log)
    : m_stations(stations)
    , m_log(std::move(log))
{
}

bool RecordingLog::LogRecordStart(int logger, const TAudioRecordSession &session)
{
    return guarded([&] {
        return m_stations.LogRecordStart(logger, session.Start_At, session.FilenameDB, session.EncoderName);
    });
}

bool RecordingLog::LogRecordDuration(int logger, const TAudioRecordSession &session)
{
    return guarded([&] { return m_stations.LogRecordDuration(logger, session.Start_At, session.Duration); });
}

bool RecordingLog::guarded(const std::function<bool()> &write)
{
    try {
        return write();
    } catch (const DatabaseError &e) {
        m_log(QStringLiteral("MySQL ERROR! kode : %1, %2").arg(e.code()).arg(e.message()));
        return false;
    }
}
