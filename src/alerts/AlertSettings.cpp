#include "AlertSettings.h"

#include "platform/IniFile.h"

namespace {

int readRanged(const IniFile &ini, const AlertSettings::Range &range, QStringList *complaints)
{
    return ini.readRanged(AlertSettings::section(), QString::fromLatin1(range.key), range.defaultValue, range.minimum,
                          range.maximum, complaints);
}

} // namespace

QString AlertSettings::section()
{
    return QStringLiteral("Alerts");
}

AlertSettings AlertSettings::load(const IniFile &ini, QStringList *complaints)
{
    AlertSettings settings;
    settings.SilenceLevelDb = readRanged(ini, SilenceLevelRange, complaints);
    settings.SilenceSeconds = readRanged(ini, SilenceSecondsRange, complaints);
    settings.StoppedSeconds = readRanged(ini, StoppedSecondsRange, complaints);
    settings.Command = ini.readString(section(), QStringLiteral("Command"), QString()).trimmed();
    return settings;
}

void AlertSettings::save(IniFile &ini) const
{
    const QString s = section();
    ini.writeEntries({{s, QString::fromLatin1(SilenceLevelRange.key), QString::number(SilenceLevelDb)},
                    {s, QString::fromLatin1(SilenceSecondsRange.key), QString::number(SilenceSeconds)},
                    {s, QString::fromLatin1(StoppedSecondsRange.key), QString::number(StoppedSeconds)},
                    {s, QStringLiteral("Command"), Command}});
}
