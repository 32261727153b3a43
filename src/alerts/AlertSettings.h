#pragma once

#include <QString>
#include <QStringList>

class IniFile;

// Section [Alerts] of config.ini: when a logger counts as silent or stopped,
// and the station's command for every alert.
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

    int SilenceLevelDb = SilenceLevelRange.defaultValue;
    int SilenceSeconds = SilenceSecondsRange.defaultValue;
    int StoppedSeconds = StoppedSecondsRange.defaultValue;
    QString Command;

    bool operator==(const AlertSettings &) const = default;

    static QString section();
    // A value that is no number or out of its range reads as its default, and
    // `complaints` gets a line for the activity log about it.
    static AlertSettings load(const IniFile &ini, QStringList *complaints);
    // All four keys in one replacement of the file. Throws IniWriteError.
    void save(IniFile &ini) const;
};
