/*
 * Moves one logger's set-up between its stored TStation record and the positions the dialog shows.
 * FromStation maps the stored values to list positions, or to -1. Problems builds the text that
 * blocks Save, and Store maps the positions back and writes them. Store expects a set-up that
 * Problems passed.
 */
#include "LoggerSetup.h"

#include "app/SettingsStore.h"
#include "recording/AudioUtils.h"

#include <QFileInfo>

// Each line ends in CR LF, so the lines Problems joins show one per line.
const QString LoggerSetup::NoIdentityLine = QStringLiteral("- Program dan Daerah belum dipilih!\r\n");
const QString LoggerSetup::SharedDeviceLine = QStringLiteral("- Recoding Device sudah digunakan!\r\n");
const QString LoggerSetup::NoSampleRateLine = QStringLiteral("- Sample Rate belum dipilih!\r\n");
const QString LoggerSetup::NoChannelLine = QStringLiteral("- Channel belum dipilih!\r\n");
const QString LoggerSetup::NoEncoderLine = QStringLiteral("- Encoder belum dipilih!\r\n");

LoggerSetup LoggerSetup::FromStation(const TStation &s, const QStringList &deviceNames)
{
    LoggerSetup setup;
    setup.TypeId = s.TypeId;
    setup.RegionId = s.RegionId;
    setup.StationName = s.StationName;
    if (!s.RecordDeviceName.isEmpty()) {
        // The loop stops at the first match, so a later duplicate name is never chosen.
        for (int i = 0; i < deviceNames.size() && setup.DeviceIndex < 0; ++i) {
            if (deviceNames.at(i).compare(s.RecordDeviceName, Qt::CaseInsensitive) == 0)
                setup.DeviceIndex = i;
        }
    }
    if (setup.DeviceIndex >= 0)
        setup.DeviceName = deviceNames.at(setup.DeviceIndex);
    setup.RatePosition = AudioUtils::IndexOfSampleRate(s.RecordFreq);
    // A stored count of 1 to N maps to position 0 to N-1, where N is the number of channel titles;
    // 0 or more than N maps to -1.
    setup.ChannelPosition = s.RecordChannels >= 1 && s.RecordChannels <= AudioUtils::ChannelTitles().size()
        ? s.RecordChannels - 1
        : -1;
    // The encoder's stored value is its list position.
    setup.EncoderPosition = AudioUtils::isKnownEncoder(s.Encoder) ? s.Encoder : -1;
    setup.RecordFolder = s.RecordFolder;
    return setup;
}

QString LoggerSetup::Problems(int logger, const TAppSettings &settings) const
{
    if (TypeId == 0 || RegionId == 0)
        return NoIdentityLine;
    QString text;
    if (DeviceIndex >= 0) {
        // Loggers are numbered 1 to LoggerCount. Only the others' stored device names are
        // compared, and one line is added however many loggers share the device.
        for (int other = 1; other <= LoggerCount; ++other) {
            if (other != logger
                && settings.station(other).RecordDeviceName.compare(DeviceName, Qt::CaseInsensitive) == 0) {
                text += SharedDeviceLine;
                break;
            }
        }
    }
    // A stored value outside the lists shows as no selection; saving needs a real one.
    if (RatePosition < 0)
        text += NoSampleRateLine;
    if (ChannelPosition < 0)
        text += NoChannelLine;
    if (EncoderPosition < 0)
        text += NoEncoderLine;
    return text;
}

void LoggerSetup::Store(int logger, TAppSettings &settings, const SettingsStore &store) const
{
    // The change is made on a copy, so the settings keep the old record until the last line.
    TStation s = settings.station(logger);
    s.TypeId = TypeId;
    s.RegionId = RegionId;
    s.StationName = StationName;
    s.Active = TypeId != 0 && RegionId != 0 && DeviceIndex >= 0;
    s.RecordDeviceID = DeviceIndex;
    s.RecordDeviceName = DeviceIndex >= 0 ? DeviceName : QString();
    // This relies on the check in Problems: RatePosition is at least 0 here.
    s.RecordFreq = AudioUtils::SampleRates.at(std::size_t(RatePosition));
    // Position back to a channel count: 1 becomes 2.
    s.RecordChannels = ChannelPosition + 1;
    s.Encoder = std::int16_t(EncoderPosition);
    s.RecordFolder = RecordFolder;

    store.SaveStation(logger, s);
    settings.station(logger) = s;
}

QString LoggerSetup::BrowseStart(const QString &shownFolder, const QString &baseDir)
{
    // An empty folder is rejected before the file system is asked about it.
    return !shownFolder.isEmpty() && QFileInfo(shownFolder).isDir() ? shownFolder : baseDir;
}
