#pragma once

#include "app/TAppSettings.h"

#include <QDir>

// Makes logger `n` ready to record: active on `device`, into `folder` (which
// is created), MP3 at 128 kbit/s with the given rate and channels.
inline TStation &setUpLogger(TAppSettings &settings, int n, const QString &device, const QString &folder,
                             int rate = 48000, int channels = 2)
{
    TStation &s = settings.station(n);
    s.Active = true;
    s.RecordDeviceName = device;
    s.RecordFolder = folder;
    QDir().mkpath(folder);
    s.RecordFreq = rate;
    s.RecordChannels = channels;
    s.Bitrate = 128;
    s.LameMP3_Quality = 5;
    return s;
}
