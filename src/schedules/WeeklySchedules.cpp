/*
 * Keeps each logger's week as rows of hours in memory, mirrored in the schedules file with one
 * section per logger and one key per day and hour. LoadSchedules fills the rows, and the setters
 * change a row and then write its keys. ApplySchedules compares each active logger's row at the
 * recording clock's stored time with whether that logger is wanted, and starts or stops it.
 */
#include "WeeklySchedules.h"

#include "app/SettingsFolder.h"
#include "app/SettingsStore.h"
#include "platform/IniFile.h"
#include "recording/LoggerEngine.h"
#include "recording/RecordingClock.h"

const QString WeeklySchedules::FileName = SettingsFolder::SchedulesName;

QString WeeklySchedules::SectionName(int logger)
{
    return QStringLiteral("Logger-%1").arg(logger);
}

QString WeeklySchedules::KeyName(int day, int hour)
{
    return QStringLiteral("Day%1-Hour%2").arg(day).arg(hour);
}

// Example: Qt's Sunday 7 gives 7 % 7 + 1 = 1 and Saturday 6 gives 7; an invalid date gives 0,
// which IsScheduledAt treats as unscheduled.
int WeeklySchedules::DayOfWeek(const QDate &date)
{
    // Qt counts Monday 1 … Sunday 7; the file counts from Sunday.
    return date.isValid() ? date.dayOfWeek() % DaysPerWeek + 1 : 0;
}

bool WeeklySchedules::IsScheduledAt(const QList<TSchedule> &list, const QDateTime &time)
{
    const int day = DayOfWeek(time.date());
    if (day == 0)
        return false;
    const int hour = time.time().hour();
    for (const TSchedule &row : list) {
        if (row.Hour == hour && row.day(day))
            return true;
    }
    return false;
}

QString WeeklySchedules::ScheduleStateCaption(bool enabled)
{
    return enabled ? QStringLiteral("Schedules : ON") : QStringLiteral("Schedules : OFF");
}

WeeklySchedules::WeeklySchedules(QString schedulesFile, LoggerEngine &engine, TAppSettings &settings)
    : m_file(std::move(schedulesFile))
    , m_engine(engine)
    , m_settings(settings)
{
}

void WeeklySchedules::LoadSchedules()
{
    const IniFile ini(m_file);
    // Each list ends with 24 rows, Hour 0 to 23 in order; a missing key reads as off.
    for (int n = 1; n <= LoggerCount; ++n) {
        QList<TSchedule> &rows = m_lists.at(index(n));
        // A second load replaces the rows instead of doubling them.
        rows.clear();
        const QString section = SectionName(n);
        for (int h = 0; h < HoursPerDay; ++h) {
            TSchedule row;
            row.Hour = static_cast<std::uint16_t>(h);
            for (int d = 1; d <= DaysPerWeek; ++d)
                row.setDay(d, ini.readBool(section, KeyName(d, h), false));
            rows.append(row);
        }
    }
}

bool WeeklySchedules::IsScheduled(int logger) const
{
    return IsScheduledAt(list(logger), m_engine.clock().storedTime().time);
}

void WeeklySchedules::ApplySchedules()
{
    if (!m_settings.ScheduleEnabled)
        return;
    for (int n = 1; n <= LoggerCount; ++n) {
        if (!m_settings.station(n).Active)
            continue;
        Logger &logger = m_engine.logger(n);
        // A recording that is wanted but failing is the logger's to retry.
        const bool encoding = logger.isRecordingWanted();
        // Only a mismatch between the hour and the wanted state causes an action, so calling this
        // every minute neither restarts a running logger nor stops a stopped one.
        if (IsScheduled(n)) {
            if (!encoding)
                logger.ScheduleStart();
        } else if (encoding) {
            logger.ScheduleStop();
        }
    }
}

void WeeklySchedules::SetDay(int logger, int hour, int day, bool on)
{
    QList<TSchedule> &rows = m_lists.at(index(logger));
    // The row is found by its Hour; before LoadSchedules there is no such row, and only the file
    // changes.
    for (TSchedule &row : rows) {
        if (row.Hour == hour) {
            row.setDay(day, on);
            break;
        }
    }
    IniFile(m_file).writeBool(SectionName(logger), KeyName(day, hour), on);
}

void WeeklySchedules::SetWeek(int logger, bool on)
{
    for (TSchedule &row : m_lists.at(index(logger)))
        row.Days.fill(on);
    const QString section = SectionName(logger);
    const QString value = on ? QStringLiteral("1") : QStringLiteral("0");
    QList<IniFile::Entry> entries;
    // All 168 keys of the week go out in one write.
    for (int h = 0; h < HoursPerDay; ++h) {
        for (int d = 1; d <= DaysPerWeek; ++d)
            entries.append({section, KeyName(d, h), value});
    }
    IniFile(m_file).writeEntries(entries);
}

bool WeeklySchedules::SetScheduleEnabled(bool enabled, const SettingsStore &store)
{
    if (enabled == m_settings.ScheduleEnabled)
        return false;
    // Memory changes before the write, so if store throws, the switch has already changed in
    // memory.
    m_settings.ScheduleEnabled = enabled;
    store.SaveScheduleEnabled(enabled);
    return true;
}
