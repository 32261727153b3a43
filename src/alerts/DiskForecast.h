#pragma once

#include <QtGlobal>

// How long a filesystem's free room lasts at the rate the loggers' files
// grew between two looks at it. While nothing grows (between scheduled
// hours, say) the last rate seen still holds, so a warning does not come and
// go with the schedule. A plain value, fed once a minute.
class DiskForecast
{
public:
    enum class Level { Ok = 0, Low = 1, Critical = 2, Full = 3 };

    static constexpr double WarnHours = 24.0;
    static constexpr double AlertHours = 2.0;
    // Less room than this and the next write of an encoder fails.
    static constexpr qint64 FullBytes = 1024 * 1024;

    // One look: the room left for the program, and how many bytes the
    // loggers' files grew since the previous look.
    void sample(qint64 nowMs, qint64 availableBytes, qint64 grownBytes);

    Level level() const { return m_level; }
    // When the present level was first seen.
    qint64 levelSinceMs() const { return m_levelSinceMs; }
    // Hours until the room is gone; negative before any growth was seen.
    double hoursLeft() const { return m_hoursLeft; }
    qint64 availableBytes() const { return m_available; }

private:
    qint64 m_lastMs = -1;
    qint64 m_available = 0;
    double m_bytesPerHour = 0;
    double m_hoursLeft = -1;
    Level m_level = Level::Ok;
    qint64 m_levelSinceMs = 0;
};
