#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>

// Sections "Retention" and "Archive" of config.ini: how long recordings are
// kept, the legal floor under which nothing is ever deleted, whether a disk
// about to fill may have old files deleted early, and the command that copies
// each finished file elsewhere.
struct RetentionSettings
{
    static constexpr int DefaultMinimumDays = 365;
    // A hundred years: anything longer is a typing error, not a rule.
    static constexpr int MaximumDays = 36500;

    int KeepDays = 0; // 0 keeps everything
    int MinimumDays = DefaultMinimumDays;
    bool DiskGuard = true;
    QString ArchiveCommand; // empty: no archive
    bool ArchiveRequired = false;

    // Reads both sections. A day count that is negative, above MaximumDays or
    // not a number reads as its default, and a KeepDays under the floor is
    // raised to it; each such case adds an Indonesian line to `log`.
    static RetentionSettings Load(const QString &configFile, QStringList *log);
    // Writes KeepDays and DiskGuard. The floor is changed only by editing
    // config.ini, on purpose. Throws IniWriteError.
    void SaveRetention(const QString &configFile) const;

    // The age in days beyond which a file goes by the station's rule; 0 when
    // nothing goes by age.
    int deleteAfterDays() const { return KeepDays == 0 ? 0 : std::max(KeepDays, MinimumDays); }
};
