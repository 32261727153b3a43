#pragma once

#include <array>
#include <cstdint>

constexpr int DaysPerWeek = 7;
constexpr int HoursPerDay = 24;

// One hour of a logger's week: whether it records in that hour on each day.
// Days run from 1 = Sunday to 7 = Saturday.
struct TSchedule
{
    std::uint16_t Hour = 0;
    std::array<bool, DaysPerWeek> Days{};

    bool day(int d) const { return Days.at(static_cast<std::size_t>(d - 1)); }
    void setDay(int d, bool on) { Days.at(static_cast<std::size_t>(d - 1)) = on; }
};
