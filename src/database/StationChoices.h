#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

class TFIBDataQuery;

// The programme types and regions an operator picks a logger's identity
// from, each with its name as the station database holds it.
struct StationChoices
{
    struct Entry
    {
        std::uint32_t id = 0;
        QString name;
    };

    QList<Entry> types;
    QList<Entry> regions;

    // Reads both lists; a failed statement throws DatabaseError.
    static StationChoices read(TFIBDataQuery &query);

    std::optional<QString> typeName(std::uint32_t id) const { return nameIn(types, id); }
    std::optional<QString> regionName(std::uint32_t id) const { return nameIn(regions, id); }

    static QString SelectTypes();
    static QString SelectRegions();

private:
    static std::optional<QString> nameIn(const QList<Entry> &entries, std::uint32_t id);
};
