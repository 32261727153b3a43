#pragma once

#include "app/TAppSettings.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class TAppDB;
class TFIBDataQuery;

// The loggers' station identities and the recording log in the station
// database: every statement the program issues there, the start-up load of
// the identities and the log rows of recordings. Main thread only; one query
// serves all operations, so no two statements overlap.
//
// Statement failures throw DatabaseError to the caller (the application's
// exception handling drops them); an unreachable server is reported as an
// activity-log line instead.
class StationRecords
{
public:
    using LogHandler = std::function<void(const QString &line)>;
    using DialogHook = std::function<void()>;

    StationRecords(TAppDB &connection, TAppSettings &settings);
    ~StationRecords();

    StationRecords(const StationRecords &) = delete;
    StationRecords &operator=(const StationRecords &) = delete;

    void setLogHandler(LogHandler handler) { m_log = std::move(handler); }
    // Shown modally by LoadStations: the connection settings when the server
    // cannot be reached, the station selection when no logger has an identity.
    void setDatabaseSettingsDialog(DialogHook hook) { m_databaseSettingsDialog = std::move(hook); }
    void setStationSelectDialog(DialogHook hook) { m_stationSelectDialog = std::move(hook); }

    // Connects, reads every logger's type and region and names the loggers
    // that have both ("region type"); they become active. True when at least
    // one logger is active afterwards. The caller shows their identities.
    bool LoadStations();

    // Names for an identity; nothing when the id has no row.
    std::optional<QString> RegionName(std::uint32_t regionId);
    std::optional<QString> TypeName(std::uint32_t typeId);

    // The log row of a recording that has just started; false when the server
    // cannot be reached or the row was not inserted.
    bool LogRecordStart(int logger, const QDateTime &startAt, const QString &filenameDB,
                        const QString &encoderName);
    // The seconds recorded so far into the recording's row; false when the
    // server cannot be reached or there is no such row.
    bool LogRecordDuration(int logger, const QDateTime &startAt, std::uint32_t duration);
    // Stores a logger's identity in its row, stamped with the current time.
    void UpdateStation(int logger, std::uint32_t typeId, std::uint32_t regionId);

    static QString LogoFile(std::uint32_t typeId);

    static QString SelectStations();
    static QString SelectRegionName(std::uint32_t regionId);
    static QString SelectTypeName(std::uint32_t typeId);
    static QString InsertLog(int logger, const QDateTime &startAt, const QString &filenameDB,
                             const QString &encoderName);
    // Stamps only the logger's own row.
    static QString UpdateLastLog(int logger, const QDateTime &startAt);
    // Loggers that start in the same second have rows with equal start
    // times: the logger number tells them apart.
    static QString UpdateDuration(int logger, const QDateTime &startAt, std::uint32_t duration);
    static QString UpdateStationRow(int logger, std::uint32_t typeId, std::uint32_t regionId,
                                    const QDateTime &updatedAt);

    static const QString StartLogFailed;
    static const QString UpdateLogFailed;

private:
    std::optional<QString> firstValue(const QString &statement);
    bool connected(const QString &failureLine);

    TAppDB &m_connection;
    TAppSettings &m_settings;
    std::unique_ptr<TFIBDataQuery> m_query;
    LogHandler m_log;
    DialogHook m_databaseSettingsDialog;
    DialogHook m_stationSelectDialog;
};
