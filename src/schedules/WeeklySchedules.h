#pragma once

#include "app/TAppSettings.h"
#include "schedules/TSchedule.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>

class LoggerEngine;
class SettingsStore;

// The four loggers' weekly hour schedules: the lists in memory, their file
// schedules.ini, and the start and stop of the active loggers at each change
// of minute. The lists are what counts once loaded; every edit goes to the
// list and to the file at once, so the file always matches memory.
class WeeklySchedules
{
public:
    static const QString FileName;

    // "Logger-%d" and "Day%d-Hour%d" of schedules.ini.
    static QString SectionName(int logger);
    static QString KeyName(int day, int hour);
    // 1 = Sunday … 7 = Saturday; 0 for a null date.
    static int DayOfWeek(const QDate &date);
    // True when a row of `list` switches its logger on at `time`'s hour and day.
    static bool IsScheduledAt(const QList<TSchedule> &list, const QDateTime &time);
    // The schedules button's caption for the switch.
    static QString ScheduleStateCaption(bool enabled);

    // `schedulesFile` is the full name of schedules.ini. The stored time of
    // the engine's recording clock decides which hour applies.
    WeeklySchedules(QString schedulesFile, LoggerEngine &engine, TAppSettings &settings);

    const QString &schedulesFile() const { return m_file; }
    const QList<TSchedule> &list(int logger) const { return m_lists.at(index(logger)); }

    // Fills every list with the rows of hours 0 to 23 from the file; a
    // missing file, key or malformed value reads as off.
    void LoadSchedules();
    // The logger's list at the recording clock's stored time.
    bool IsScheduled(int logger) const;
    // Whether the logger's hour is on as the schedules act on it at `now`:
    // they act at each change of minute on the minute before, so an hour's
    // first minute still belongs to the hour before.
    bool IsScheduledAsActing(int logger, const QDateTime &now) const
    {
        return IsScheduledAt(list(logger), now.addSecs(-60));
    }
    // At each change of minute: starts the active loggers whose hour is on and
    // stops those whose hour is off, loggers 1 to 4 in turn. Does nothing
    // while the switch is off. The hour is the clock's stored one, the last
    // of the minute before: a file it starts at H:00 is the new hour's
    // already, and the clock's hourly cut that follows leaves it running.
    void ApplySchedules();

    // One cell, and a logger's whole week (in one replacement of the file):
    // the list changes first, then the keys are written. Throws IniWriteError when the file cannot be written;
    // the list keeps the change, so the loggers follow what the operator sees.
    void SetDay(int logger, int hour, int day, bool on);
    void SetWeek(int logger, bool on);

    // The switch as the schedules dialog leaves it: memory takes it, and a
    // changed value is written to config.ini through `store` (which throws
    // IniWriteError when it cannot write). False when nothing changed.
    bool SetScheduleEnabled(bool enabled, const SettingsStore &store);

private:
    static std::size_t index(int logger) { return static_cast<std::size_t>(logger - 1); }

    QString m_file;
    LoggerEngine &m_engine;
    TAppSettings &m_settings;
    std::array<QList<TSchedule>, LoggerCount> m_lists;
};
