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
// database: every statement the program issues there and the start-up load of
// the identities (RecordingLog writes the log rows with these statements).
// Main thread only; one query serves all operations, so no two statements
// overlap.
//
// Statement failures throw DatabaseError to the caller (the application's
// exception handling drops them).
class StationRecords
{
public:
    using DialogHook = std::function<void()>;

    StationRecords(TAppDB &connection, TAppSettings &settings);
    ~StationRecords();

    StationRecords(const StationRecords &) = delete;
    StationRecords &operator=(const StationRecords &) = delete;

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

    static QString LogoFile(std::uint32_t typeId);

    static QString SelectStations();
    static QString SelectRegionName(std::uint32_t regionId);
    static QString SelectTypeName(std::uint32_t typeId);
    // The recording log's statements, which RecordingLog runs on a
    // connection of its own.
    static QString InsertLog(int logger, const QDateTime &startAt, const QString &filenameDB,
                             const QString &encoderName);
    // Stamps only the logger's own row.
    static QString UpdateLastLog(int logger, const QDateTime &startAt);
    // Loggers that start in the same second have rows with equal start
    // times: the logger number tells them apart.
    static QString UpdateDuration(int logger, const QDateTime &startAt, std::uint32_t duration);
    static QString UpdateStationRow(int logger, std::uint32_t typeId, std::uint32_t regionId,
                                    const QDateTime &updatedAt);

    // What the activity log says when the server cannot be reached for a
    // recording's row or its duration.
    static const QString StartLogFailed;
    static const QString UpdateLogFailed;

private:
    std::optional<QString> firstValue(const QString &statement);

    TAppDB &m_connection;
    TAppSettings &m_settings;
    std::unique_ptr<TFIBDataQuery> m_query;
    DialogHook m_databaseSettingsDialog;
    DialogHook m_stationSelectDialog;
};
