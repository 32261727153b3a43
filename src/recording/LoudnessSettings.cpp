/*
 * Reads the [Loudness] section of an IniFile into LoudnessSettings. Each key goes through
 * readRanged with its Range's default and bounds, and complaints build up in the list the caller
 * passes. Enabled and TruePeak are limited to 0 or 1 and become true when non-zero.
 */
#include "LoudnessSettings.h"

#include "platform/IniFile.h"

namespace {

int readLoudnessKey(const IniFile &ini, const LoudnessSettings::Range &range, QStringList *complaints)
{
    return ini.readRanged(LoudnessSettings::section(), QString::fromLatin1(range.key), range.defaultValue,
                          range.minimum, range.maximum, complaints);
}

} // namespace

QString LoudnessSettings::section()
{
    return QStringLiteral("Loudness");
}

LoudnessSettings LoudnessSettings::load(const IniFile &ini, QStringList *complaints)
{
    LoudnessSettings settings;
    settings.Enabled = readLoudnessKey(ini, EnabledRange, complaints) != 0;
    settings.TruePeak = readLoudnessKey(ini, TruePeakRange, complaints) != 0;
    settings.Target = readLoudnessKey(ini, TargetRange, complaints);
    settings.Tolerance = readLoudnessKey(ini, ToleranceRange, complaints);
    return settings;
}
