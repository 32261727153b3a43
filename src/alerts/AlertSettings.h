#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class IniFile;

// Section [Alerts] of config.ini: when a logger counts as silent, stopped or
// too loud, and the station's command for every alert.
struct AlertSettings
{
    struct Range
    {
        const char *key;
        int defaultValue;
        int minimum;
        int maximum;
    };
    static constexpr Range SilenceLevelRange{"SilenceLevelDb", -50, -90, -10};
    static constexpr Range SilenceSecondsRange{"SilenceSeconds", 60, 5, 3600};
    static constexpr Range StoppedSecondsRange{"StoppedSeconds", 30, 5, 3600};
    static constexpr Range LoudSecondsRange{"LoudSeconds", 10, 1, 3600};
    // Limits that are off while empty, LUFS (short-term) and dB (true peak
    // when measured, else sample peak).
    static constexpr Range LoudAboveRange{"LoudAbove", 0, -60, 0};
    static constexpr Range PeakAboveRange{"PeakAbove", 0, -30, 3};

    int SilenceLevelDb = SilenceLevelRange.defaultValue;
    int SilenceSeconds = SilenceSecondsRange.defaultValue;
    int StoppedSeconds = StoppedSecondsRange.defaultValue;
    QString Command;
    std::optional<int> LoudAbove = std::nullopt;
    int LoudSeconds = LoudSecondsRange.defaultValue;
    std::optional<int> PeakAbove = std::nullopt;

    bool operator==(const AlertSettings &) const = default;

    static QString section();
    // A value that is no number or out of its range reads as its default (a
    // limit that is off while empty: off), and `complaints` gets a line for
    // the activity log about it.
    static AlertSettings load(const IniFile &ini, QStringList *complaints);
    // The Alarm dialog's four keys in one replacement of the file; the
    // loudness keys are left as they are. Throws IniWriteError.
    void save(IniFile &ini) const;
};
