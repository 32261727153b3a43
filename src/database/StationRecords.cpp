/*
 * Builds the station database's statement texts, splicing numbers with asprintf and text and
 * date-times through SqlLiteral. It also runs the start-up load of logger identities on one query
 * made from the shared connection. LoadStations reads type and region ids into the settings'
 * stations, then names each identified logger through firstValue, which reuses that query once the
 * station list is closed. The two failure texts are the lines RecordingLogWriter logs when the
 * server cannot be reached.
 */
#include "database/StationRecords.h"

#include "database/SqlLiteral.h"
#include "database/TAppDB.h"
#include "database/TFIBDataQuery.h"

namespace {

QByteArray literal(const QString &text)
{
    // UTF-8, because asprintf's %s reads its argument as UTF-8.
    return SQLQuoted(text).toUtf8();
}

QByteArray literal(const QDateTime &value)
{
    return SQLDateTime(value).toUtf8();
}

} // namespace

const QString StationRecords::StartLogFailed =
    QStringLiteral("Koneksi ke server MySQL FAILED, start Log GAGAL! silahkan cek setting database.");
const QString StationRecords::UpdateLogFailed =
    QStringLiteral("Koneksi ke server MySQL FAILED, update Log GAGAL! silahkan cek setting database.");

StationRecords::StationRecords(TAppDB &connection, TAppSettings &settings)
    : m_connection(connection)
    , m_settings(settings)
    , m_query(connection.QueryCreateNew())
{
}

StationRecords::~StationRecords() = default;

QString StationRecords::SelectStations()
{
    return QStringLiteral("Select * From station_settings");
}

QString StationRecords::SelectRegionName(std::uint32_t regionId)
{
    return QString::asprintf("Select region_name From station_regions Where id = %u", regionId);
}

QString StationRecords::SelectTypeName(std::uint32_t typeId)
{
    return QString::asprintf("Select type_name From station_types Where id = %u", typeId);
}

QString StationRecords::InsertLog(int logger, const QDateTime &startAt, const QString &filenameDB,
                                  const QString &encoderName)
{
    const QString zero = QStringLiteral("0");
    // The values fill the table's columns by position, so their order must match the column order
    // of station_logs.
    return QString::asprintf("Insert Into station_logs Values (NULL,%d,%s,%s,%s,0,%s,%s)", logger,
                             literal(startAt).constData(), literal(filenameDB).constData(),
                             literal(encoderName).constData(), literal(zero).constData(),
                             literal(zero).constData());
}

QString StationRecords::UpdateLastLog(int logger, const QDateTime &startAt)
{
    // last_log gets the start time of the file that began.
    return QString::asprintf("Update station_settings Set last_log = %s Where id = %d", literal(startAt).constData(),
                             logger);
}

QString StationRecords::UpdateDuration(int logger, const QDateTime &startAt, std::uint32_t duration)
{
    return QString::asprintf("Update station_logs Set duration = %u Where start_at = %s And station_id = %d",
                             duration, literal(startAt).constData(), logger);
}

QString StationRecords::UpdateStationRow(int logger, std::uint32_t typeId, std::uint32_t regionId,
                                         const QDateTime &updatedAt)
{
    return QString::asprintf("UPDATE station_settings SET type_id = %u, region_id = %u, updated_at = %s WHERE id = %d",
                             typeId, regionId, literal(updatedAt).constData(), logger);
}

QString StationRecords::LogoFile(std::uint32_t typeId)
{
    // Types 1 to 4 have their own logos; any other type, including 0, uses tier 5. Example: typeId
    // 7 gives logo_tier5.jpg.
    return QStringLiteral("logo_tier%1.jpg").arg(typeId >= 1 && typeId <= 4 ? typeId : 5);
}

bool StationRecords::LoadStations()
{
    // The dialog runs only after a failed connect. The check below decides on the state the
    // connection is in after the dialog.
    if (!m_connection.Connect() && m_databaseSettingsDialog)
        m_databaseSettingsDialog();
    if (!m_connection.isOpen())
        return false;

    m_query->setSQL(SelectStations());
    m_query->Open();
    for (; !m_query->Eof(); m_query->Next()) {
        const int id = m_query->FieldByNameAsInteger(QStringLiteral("id"));
        // Rows with ids outside 1 to LoggerCount are skipped, so station(id) is asked only for ids
        // in that range.
        if (id < 1 || id > LoggerCount)
            continue;
        TStation &station = m_settings.station(id);
        station.TypeId = std::uint32_t(m_query->FieldByNameAsInteger(QStringLiteral("type_id")));
        station.RegionId = std::uint32_t(m_query->FieldByNameAsInteger(QStringLiteral("region_id")));
    }
    m_query->Close();

    bool identified = false;
    for (TStation &station : m_settings.Stations) {
        // A zero type or region means no identity: the name and the Active flag are left as they
        // were.
        if (station.TypeId == 0 || station.RegionId == 0)
            continue;
        identified = true;
        // Example: region "North" and type "News" give "North News". A missing name row gives an
        // empty part. These lookups reuse m_query, which is possible only because the list query
        // was closed above.
        station.StationName = RegionName(station.RegionId).value_or(QString()) + QLatin1Char(' ')
                              + TypeName(station.TypeId).value_or(QString());
        station.Active = true;
    }
    // The selection dialog runs only when no logger has both ids. The result is decided by the
    // Active flags as they stand after it returns.
    if (!identified && m_stationSelectDialog)
        m_stationSelectDialog();

    // Any active station counts, including one that was already active before this call.
    for (const TStation &station : m_settings.Stations) {
        if (station.Active)
            return true;
    }
    return false;
}

std::optional<QString> StationRecords::RegionName(std::uint32_t regionId)
{
    return firstValue(SelectRegionName(regionId));
}

std::optional<QString> StationRecords::TypeName(std::uint32_t typeId)
{
    return firstValue(SelectTypeName(typeId));
}

std::optional<QString> StationRecords::firstValue(const QString &statement)
{
    m_query->setSQL(statement);
    m_query->Open();
    std::optional<QString> value;
    // Only the first column of the first row is read. No row gives nullopt, which LoadStations
    // turns into an empty name.
    if (!m_query->Eof())
        value = m_query->FieldAsString(0);
    m_query->Close();
    return value;
}

