/*
 * Turns one look at a filesystem into a growth rate, hours left and a level; levelSinceMs moves
 * only when the level changes.
 */
#include "DiskForecast.h"

void DiskForecast::sample(qint64 nowMs, qint64 availableBytes, qint64 grownBytes)
{
    if (m_lastMs >= 0 && nowMs > m_lastMs && grownBytes > 0)
        m_bytesPerHour = double(grownBytes) * 3600000.0 / double(nowMs - m_lastMs);
    m_hoursLeft = m_bytesPerHour > 0 ? double(availableBytes) / m_bytesPerHour : -1;
    m_lastMs = nowMs;
    m_available = availableBytes;

    Level level = Level::Ok;
    // Full is tested first, whatever the rate.
    if (availableBytes < FullBytes)
        level = Level::Full;
    else if (m_hoursLeft >= 0 && m_hoursLeft < AlertHours)
        level = Level::Critical;
    else if (m_hoursLeft >= 0 && m_hoursLeft < WarnHours)
        level = Level::Low;
    if (level != m_level)
        m_levelSinceMs = nowMs;
    m_level = level;
}
