#include "AlertSettings.h"

#include "platform/IniFile.h"

namespace {

int readRanged(const IniFile &ini, const AlertSettings::Range &range, QStringList *complaints)
{
    const QString key = QString::fromLatin1(range.key);
    const QString text = ini.readString(AlertSettings::section(), key, QString()).trimmed();
    if (text.isEmpty())
        return range.defaultValue;
    int value = 0;
    if (IniFile::parseInteger(text, &value) && value >= range.minimum && value <= range.maximum)
        return value;
    if (complaints)
        complaints->append(QStringLiteral("Pengaturan [Alerts] %1=%2 tidak berlaku (harus bilangan %3 sampai %4), "
                                          "dipakai %5")
                               .arg(key, text)
                               .arg(range.minimum)
                               .arg(range.maximum)
                               .arg(range.defaultValue));
    return range.defaultValue;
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
    ini.writeBatch({{s, QString::fromLatin1(SilenceLevelRange.key), QString::number(SilenceLevelDb)},
                    {s, QString::fromLatin1(SilenceSecondsRange.key), QString::number(SilenceSeconds)},
                    {s, QString::fromLatin1(StoppedSecondsRange.key), QString::number(StoppedSeconds)},
                    {s, QStringLiteral("Command"), Command}});
}
