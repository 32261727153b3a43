#pragma once

#include "app/TAppSettings.h"

#include <QMap>
#include <QPoint>
#include <QString>

// Reads and writes the settings of config.ini. Every writer goes to the file at
// once, all its keys in one replacement; a malformed value reads as its key's
// default.
class SettingsStore
{
public:
    explicit SettingsStore(QString configFile);

    const QString &configFile() const { return m_configFile; }

    static QString stationSection(int logger);
    static QString defaultRecordFolder(int logger);

    // Application keys, the encoder and folder keys of the four stations, and the
    // stored window position (`currentPosition` where a coordinate is missing).
    void LoadSettings(TAppSettings &settings, QPoint currentPosition, QPoint *windowPosition) const;

    // Device, input, rate and channel keys of the four stations and the audio section.
    void LoadAudioSettings(TAppSettings &settings) const;

    void SaveWindowPosition(QPoint position) const;
    void SaveScheduleEnabled(bool enabled) const;

    // "AutoStartWindows" of the application section, false when missing.
    bool LoadAutoStart() const;
    // Writes "FolderMode" and "AutoStartWindows", both every time, in one
    // replacement of the file. Throws IniWriteError when it is refused.
    void SavePreferences(int folderMode, bool autoStart) const;

    // The station keys a logger's settings dialog saves, in one replacement
    // of the file; throws IniWriteError, leaving the file as it was.
    void SaveStation(int logger, const TStation &station) const;
    // "RecordDeviceName" of the loggers named, in one replacement of the file.
    void SaveRecordDeviceNames(const QMap<int, QString> &names) const;

private:
    QString m_configFile;
};
