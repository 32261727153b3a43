#pragma once

#include "app/TAppSettings.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class SettingsStore;

// One logger's set-up as the logger settings dialog shows it, and what that
// dialog's Save checks and stores.
struct LoggerSetup
{
    static const QString NoIdentityLine;
    static const QString SharedDeviceLine;
    static const QString NoSampleRateLine;
    static const QString NoChannelLine;
    static const QString NoEncoderLine;

    std::uint32_t TypeId = 0;
    std::uint32_t RegionId = 0;
    QString StationName;
    // Position and name in the device list; -1 and empty for none.
    int DeviceIndex = -1;
    QString DeviceName;
    // Positions in the rate, channel and encoder lists; -1 for none.
    int RatePosition = -1;
    int ChannelPosition = -1;
    int EncoderPosition = -1;
    QString RecordFolder;

    // The logger's record as the dialog opens it. The device is looked up by
    // its stored name (letter case aside, the first match), so a logger that
    // start-up left without a device number shows none.
    static LoggerSetup FromStation(const TStation &station, const QStringList &deviceNames);

    // The text of the box that stops Save; empty when Save may go on. Without
    // a station identity nothing else is checked.
    QString Problems(int logger, const TAppSettings &settings) const;

    // Stores the set-up of a valid Save, all or nothing: the logger's keys
    // go into config.ini in one replacement of the file (with the encoder
    // values as the record holds them), and only then does the record take
    // the identity, device, rate, channels, encoder and folder; an unwritable
    // file throws IniWriteError and nothing has changed. The logger is
    // active when it has an identity and a device.
    void Store(int logger, TAppSettings &settings, const SettingsStore &store) const;

    // Where the folder browser opens: the shown folder when it exists, else `baseDir`.
    static QString BrowseStart(const QString &shownFolder, const QString &baseDir);
};
