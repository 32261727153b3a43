#pragma once

#include <QString>
#include <QStringList>

class IniFile;

// Section [Loudness] of config.ini: whether each recording's EBU R128
// loudness is measured, with true peak or not, and the station's target.
struct LoudnessSettings
{
    struct Range
    {
        const char *key;
        int defaultValue;
        int minimum;
        int maximum;
    };
    static constexpr Range EnabledRange{"Enabled", 1, 0, 1};
    static constexpr Range TruePeakRange{"TruePeak", 0, 0, 1};
    static constexpr Range TargetRange{"Target", -23, -60, 0};   // LUFS; R128's target by default
    static constexpr Range ToleranceRange{"Tolerance", 2, 0, 20}; // LU either side of the target

    bool Enabled = EnabledRange.defaultValue != 0;
    bool TruePeak = TruePeakRange.defaultValue != 0;
    int Target = TargetRange.defaultValue;
    int Tolerance = ToleranceRange.defaultValue;

    bool operator==(const LoudnessSettings &) const = default;

    static QString section();
    // A value that is no number or out of its range reads as its default, and
    // `complaints` gets a line for the activity log about it.
    static LoudnessSettings load(const IniFile &ini, QStringList *complaints);
};
