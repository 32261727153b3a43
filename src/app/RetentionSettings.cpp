/*
 * Reads the Retention and Archive sections into a RetentionSettings. Day counts are range-checked,
 * and every rejected or adjusted value adds a line to the log. Only KeepDays and DiskGuard are
 * written back.
 */
#include "RetentionSettings.h"

#include "platform/IniFile.h"

namespace {

const QString Retention = QStringLiteral("Retention");
const QString Archive = QStringLiteral("Archive");

int readDays(const IniFile &ini, const QString &key, int defaultValue, QStringList *log)
{
    // A missing or blank key takes the default silently. Only text that is present but is not an
    // integer in 0..MaximumDays is logged, and that also falls back to the default.
    const QString text = ini.readString(Retention, key, QString()).trimmed();
    if (text.isEmpty())
        return defaultValue;
    int value = 0;
    if (IniFile::parseInteger(text, &value) && value >= 0 && value <= RetentionSettings::MaximumDays)
        return value;
    log->append(QStringLiteral("Retensi: %1=%2 tidak sah (0 sampai %3 hari), dipakai %4")
                    .arg(key, text)
                    .arg(RetentionSettings::MaximumDays)
                    .arg(defaultValue));
    return defaultValue;
}

} // namespace

RetentionSettings RetentionSettings::Load(const QString &configFile, QStringList *log)
{
    const IniFile ini(configFile);
    RetentionSettings s;
    s.KeepDays = readDays(ini, QStringLiteral("KeepDays"), 0, log);
    s.MinimumDays = readDays(ini, QStringLiteral("MinimumDays"), DefaultMinimumDays, log);
    // KeepDays 0 is exempt from the minimum. Any other value below MinimumDays is raised: KeepDays
    // 3 with MinimumDays 7 becomes 7, with a log line.
    if (s.KeepDays != 0 && s.KeepDays < s.MinimumDays) {
        log->append(QStringLiteral("Retensi: KeepDays=%1 di bawah batas minimum %2 hari, dinaikkan ke %2")
                        .arg(s.KeepDays)
                        .arg(s.MinimumDays));
        s.KeepDays = s.MinimumDays;
    }
    // Any non-zero number turns DiskGuard on, and it is on when the key is missing.
    s.DiskGuard = ini.readInteger(Retention, QStringLiteral("DiskGuard"), 1) != 0;
    s.ArchiveCommand = ini.readString(Archive, QStringLiteral("Command"), QString()).trimmed();
    s.ArchiveRequired = ini.readInteger(Archive, QStringLiteral("Required"), 0) != 0;
    return s;
}

void RetentionSettings::SaveRetention(const QString &configFile) const
{
    IniFile ini(configFile);
    ini.writeInteger(Retention, QStringLiteral("KeepDays"), KeepDays);
    // MinimumDays and the Archive keys are not written, so they stay as the file has them.
    ini.writeInteger(Retention, QStringLiteral("DiskGuard"), DiskGuard ? 1 : 0);
}
