#pragma once

#include "app/TAppSettings.h"
#include "recording/LoudnessSettings.h"

#include <QByteArray>
#include <QString>

// loggers.json, what the web player knows of the loggers: each published
// logger's number, station name as the window shows it, alias path and
// encoder, with the folder mode, the station's offset from UTC and the
// loudness target the player colours minutes against.
class LoggersJson
{
public:
    // `offsetSeconds` is the local time's offset from UTC at the Save.
    static QByteArray Contents(const TAppSettings &settings, int offsetSeconds, const LoudnessSettings &loudness = {});
    // "+07:00", "-03:30"
    static QString OffsetText(int offsetSeconds);

    // Replaces the file as a whole; false when it could not be written.
    static bool Write(const QString &fileName, const TAppSettings &settings, int offsetSeconds,
                      const LoudnessSettings &loudness = {});
};
