/*
 * Reads and writes section [Alerts] through IniFile. load fills each field with one of two
 * readers: readRanged for values that always hold a number, and readLimit for optional limits that
 * stay off while empty or invalid. save writes back only the four keys the dialog edits, in a
 * single call.
 */
#include "AlertSettings.h"

#include "platform/IniFile.h"

namespace {

int readRanged(const IniFile &ini, const AlertSettings::Range &range, QStringList *complaints)
{
    return ini.readRanged(AlertSettings::section(), QString::fromLatin1(range.key), range.defaultValue, range.minimum,
                          range.maximum, complaints);
}

// A limit that is off while empty, and off with a complaint when it is no number in its range.
std::optional<int> readLimit(const IniFile &ini, const AlertSettings::Range &range, QStringList *complaints)
{
    const QString key = QString::fromLatin1(range.key);
    // Trimmed, so a value of only blanks counts as empty and leaves the limit off without a
    // complaint.
    const QString text = ini.readString(AlertSettings::section(), key, QString()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    int value = 0;
    // With PeakAbove's range of -30 to 3, "-6" gives -6, while "4" or "abc" gives a complaint and
    // no limit.
    if (IniFile::parseInteger(text, &value) && value >= range.minimum && value <= range.maximum)
        return value;
    if (complaints)
        complaints->append(
            QStringLiteral("Pengaturan [%1] %2=%3 tidak berlaku (harus bilangan %4 sampai %5, atau kosong), peringatan ini mati")
                .arg(AlertSettings::section(), key, text)
                .arg(range.minimum)
                .arg(range.maximum));
    return std::nullopt;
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
    settings.LoudAbove = readLimit(ini, LoudAboveRange, complaints);
    settings.LoudSeconds = readRanged(ini, LoudSecondsRange, complaints);
    settings.PeakAbove = readLimit(ini, PeakAboveRange, complaints);
    // Trimmed with no check; an empty result means no command is run.
    settings.Command = ini.readString(section(), QStringLiteral("Command"), QString()).trimmed();
    return settings;
}

void AlertSettings::save(IniFile &ini) const
{
    const QString s = section();
    // LoudAbove, LoudSeconds and PeakAbove are not written, so their lines in the file stay as
    // they were.
    ini.writeEntries({{s, QString::fromLatin1(SilenceLevelRange.key), QString::number(SilenceLevelDb)},
                    {s, QString::fromLatin1(SilenceSecondsRange.key), QString::number(SilenceSeconds)},
                    {s, QString::fromLatin1(StoppedSecondsRange.key), QString::number(StoppedSeconds)},
                    {s, QStringLiteral("Command"), Command}});
}
