/*
 * Reads the type and region lists with one query used twice in turn, each as id and name ordered
 * by id, and looks names up by id.
 */
#include "database/StationChoices.h"

#include "database/TFIBDataQuery.h"

namespace {

// Column 0 is the id and column 1 the name. The query is closed before returning, so the second
// list can reuse it.
QList<StationChoices::Entry> readList(TFIBDataQuery &query, const QString &statement)
{
    QList<StationChoices::Entry> entries;
    query.setSQL(statement);
    query.Open();
    for (; !query.Eof(); query.Next())
        entries.append({std::uint32_t(query.FieldAsInteger(0)), query.FieldAsString(1)});
    query.Close();
    return entries;
}

} // namespace

StationChoices StationChoices::read(TFIBDataQuery &query)
{
    StationChoices choices;
    choices.types = readList(query, SelectTypes());
    choices.regions = readList(query, SelectRegions());
    return choices;
}

QString StationChoices::SelectTypes()
{
    return QStringLiteral("Select id, type_name From station_types Order By id");
}

QString StationChoices::SelectRegions()
{
    return QStringLiteral("Select id, region_name From station_regions Order By id");
}

std::optional<QString> StationChoices::nameIn(const QList<Entry> &entries, std::uint32_t id)
{
    // A linear scan in which the first match wins. An unknown id or an empty list gives nullopt.
    for (const Entry &entry : entries)
        if (entry.id == id)
            return entry.name;
    return std::nullopt;
}
