/*
 * Holds the program-wide settings, with each logger's part kept as one of four TStation values at
 * index logger minus one.
 */
#pragma once

#include "app/TStation.h"

#include <array>
#include <cstdint>

constexpr int LoggerCount = 4;

// The program's settings. Stations are addressed by logger number 1 to 4.
struct TAppSettings
{
    bool ConfirmExit = false;
    QString DeviceName;
    std::int32_t DeviceID = 0;
    std::int32_t Freq = 0;
    std::int16_t FolderMode = 0;
    bool ScheduleEnabled = false;

    // Logger 1 to 4 maps to index 0 to 3; at() throws std::out_of_range for any other number, e.g.
    // logger 0 wraps to the largest size_t.
    TStation &station(int logger) { return Stations.at(static_cast<std::size_t>(logger - 1)); }
    const TStation &station(int logger) const { return Stations.at(static_cast<std::size_t>(logger - 1)); }

    std::array<TStation, LoggerCount> Stations;
};
