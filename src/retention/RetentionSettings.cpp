/*
 * Reads the retention and archive settings from the ini file and writes back only KeepDays and
 * DiskGuard.
 */
#include "RetentionSettings.h"

#include "platform/IniFile.h"

namespace {

const QString Retention = QStringLiteral("Retention");
const QString Archive = QStringLiteral("Archive");

} // namespace

RetentionSettings RetentionSettings::Load(const QString &configFile, QStringList *log)
{
    const IniFile ini(configFile);
    RetentionSettings s;
    s.KeepDays = ini.readRanged(Retention, QStringLiteral("KeepDays"), 0, 0, MaximumDays, log);
    s.MinimumDays = ini.readRanged(Retention, QStringLiteral("MinimumDays"), DefaultMinimumDays, 0, MaximumDays, log);
    // A KeepDays of 0 means keep everything and is never raised; otherwise, for example, KeepDays
    // 30 with MinimumDays 365 becomes 365 and a line is added to log.
    if (s.KeepDays != 0 && s.KeepDays < s.MinimumDays) {
        log->append(QStringLiteral("Retensi: KeepDays=%1 di bawah batas minimum %2 hari, dinaikkan ke %2")
                        .arg(s.KeepDays)
                        .arg(s.MinimumDays));
        s.KeepDays = s.MinimumDays;
    }
    // DiskGuard is on unless it is set to 0; Required is off unless it is set to a non-zero value.
    s.DiskGuard = ini.readInteger(Retention, QStringLiteral("DiskGuard"), 1) != 0;
    s.ArchiveCommand = ini.readString(Archive, QStringLiteral("Command"), QString()).trimmed();
    s.ArchiveRequired = ini.readInteger(Archive, QStringLiteral("Required"), 0) != 0;
    return s;
}

void RetentionSettings::SaveRetention(const QString &configFile) const
{
    IniFile ini(configFile);
    ini.writeInteger(Retention, QStringLiteral("KeepDays"), KeepDays);
    ini.writeInteger(Retention, QStringLiteral("DiskGuard"), DiskGuard ? 1 : 0);
}
