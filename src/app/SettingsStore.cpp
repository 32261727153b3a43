/*
 * Reads and writes config.ini through IniFile, opening the file anew on each call. Loading fills
 * TAppSettings and its stations, with a default for every missing key. Saving passes related keys
 * to writeEntries together. Each logger has its own section named from its number, and the key
 * spellings live in Key so that readers and writers agree.
 */
#include "SettingsStore.h"

#include "platform/IniFile.h"

namespace {
const QString AppSection = QStringLiteral("AppSettings");
const QString AudioSection = QStringLiteral("Audio Settings");
const QString WindowSection = QStringLiteral("Main Window");

// The station section's keys, spelled once for every reader and writer.
namespace Key {
const QString RecordDeviceName = QStringLiteral("RecordDeviceName");
const QString RecordInputName = QStringLiteral("RecordInputName");
const QString RecordFreq = QStringLiteral("RecordFreq");
const QString RecordChannels = QStringLiteral("RecordChannels");
const QString RecordFolder = QStringLiteral("RecordFolder");
const QString Encoder = QStringLiteral("Encoder");
const QString Bitrate = QStringLiteral("Bitrate");
const QString AacProfile = QStringLiteral("FDKAAC Profile");
const QString AacBitrateMode = QStringLiteral("FDKAAC BitrateMode");
const QString LameBitrateMode = QStringLiteral("Lame BitrateMode");
const QString LameQuality = QStringLiteral("Lame Quality");
const QString LameMinBitrate = QStringLiteral("Lame Min Bitrate");
const QString LameMaxBitrate = QStringLiteral("Lame Max Bitrate");
} // namespace Key

// A plain narrowing conversion: out-of-range values wrap rather than being rejected, so 65537
// becomes 1.
std::int16_t low16(int value)
{
    return static_cast<std::int16_t>(value);
}
} // namespace

SettingsStore::SettingsStore(QString configFile)
    : m_configFile(std::move(configFile))
{
}

QString SettingsStore::stationSection(int logger)
{
    // Logger 3's keys live in the section "Station 3 Settings".
    return QStringLiteral("Station %1 Settings").arg(logger);
}

QString SettingsStore::defaultRecordFolder(int logger)
{
    // Used when RecordFolder is missing: logger 2 records under /opt/lampp/htdocs/logger2.
    return QStringLiteral("/opt/lampp/htdocs/logger%1").arg(logger);
}

void SettingsStore::LoadSettings(TAppSettings &settings, QPoint currentPosition, QPoint *windowPosition) const
{
    const IniFile ini(m_configFile);
    settings.ConfirmExit = ini.readBool(AppSection, QStringLiteral("ConfirmExit"), true);
    settings.ScheduleEnabled = ini.readBool(AppSection, QStringLiteral("ScheduleEnabled"), false);
    settings.FolderMode = low16(ini.readInteger(AppSection, QStringLiteral("FolderMode"), 0));

    for (int n = 1; n <= LoggerCount; ++n) {
        const QString section = stationSection(n);
        TStation &s = settings.station(n);
        // Active, TypeId and RegionId are cleared here, not read; no key for them is read or
        // written in this class.
        s.Active = false;
        s.TypeId = 0;
        s.RegionId = 0;
        s.RecordFolder = ini.readString(section, Key::RecordFolder, defaultRecordFolder(n));
        s.Encoder = low16(ini.readInteger(section, Key::Encoder, 0));
        // Defaults apply key by key, so a section holding only some keys still gets defaults for
        // the rest.
        s.Bitrate = ini.readInteger(section, Key::Bitrate, 24);
        s.FDKAAC_Profile = ini.readInteger(section, Key::AacProfile, 2);
        s.FDKAAC_BitrateMode = low16(ini.readInteger(section, Key::AacBitrateMode, 1));
        s.LameMP3_BitrateMode = low16(ini.readInteger(section, Key::LameBitrateMode, 0));
        s.LameMP3_Quality = low16(ini.readInteger(section, Key::LameQuality, 5));
        s.LameMP3_Min_Bitrate = ini.readInteger(section, Key::LameMinBitrate, 24);
        s.LameMP3_Max_Bitrate = ini.readInteger(section, Key::LameMaxBitrate, 24);
    }

    // The position is optional. A missing Left or Top keeps the matching coordinate of
    // currentPosition.
    if (windowPosition) {
        windowPosition->setX(ini.readInteger(WindowSection, QStringLiteral("Left"), currentPosition.x()));
        windowPosition->setY(ini.readInteger(WindowSection, QStringLiteral("Top"), currentPosition.y()));
    }
}

// Fills only the audio-device fields of the settings and stations, leaving every other station
// field as LoadSettings set it.
void SettingsStore::LoadAudioSettings(TAppSettings &settings) const
{
    const IniFile ini(m_configFile);
    settings.DeviceName = ini.readString(AudioSection, QStringLiteral("DeviceName"), QString());
    settings.Freq = ini.readInteger(AudioSection, QStringLiteral("Freq"), 44100);
    for (int n = 1; n <= LoggerCount; ++n) {
        const QString section = stationSection(n);
        TStation &s = settings.station(n);
        s.RecordDeviceName = ini.readString(section, Key::RecordDeviceName, QString());
        s.RecordInputName = ini.readString(section, Key::RecordInputName, QString());
        // A station without these keys records at 44100 Hz on one channel.
        s.RecordFreq = ini.readInteger(section, Key::RecordFreq, 44100);
        s.RecordChannels = ini.readInteger(section, Key::RecordChannels, 1);
    }
}

void SettingsStore::SaveWindowPosition(QPoint position) const
{
    // Both coordinates go to the file in one writeEntries call.
    IniFile(m_configFile)
        .writeEntries({IniFile::entry(WindowSection, QStringLiteral("Left"), position.x()),
                       IniFile::entry(WindowSection, QStringLiteral("Top"), position.y())});
}

void SettingsStore::SaveScheduleEnabled(bool enabled) const
{
    IniFile(m_configFile).writeBool(AppSection, QStringLiteral("ScheduleEnabled"), enabled);
}

bool SettingsStore::LoadAutoStart() const
{
    return IniFile(m_configFile).readBool(AppSection, QStringLiteral("AutoStartWindows"), false);
}

void SettingsStore::SavePreferences(int folderMode, bool autoStart) const
{
    // AutoStartWindows is written as 1 or 0 and read back by LoadAutoStart through readBool.
    IniFile(m_configFile)
        .writeEntries({IniFile::entry(AppSection, QStringLiteral("FolderMode"), folderMode),
                       IniFile::entry(AppSection, QStringLiteral("AutoStartWindows"), autoStart ? 1 : 0)});
}

void SettingsStore::SaveStation(int logger, const TStation &s) const
{
    const QString section = stationSection(logger);
    // Saves one station's capture and encoder fields. RecordInputName, which LoadAudioSettings
    // reads, is not among these keys.
    IniFile(m_configFile)
        .writeEntries({{section, Key::RecordDeviceName, s.RecordDeviceName},
                       IniFile::entry(section, Key::RecordFreq, s.RecordFreq),
                       IniFile::entry(section, Key::RecordChannels, s.RecordChannels),
                       {section, Key::RecordFolder, s.RecordFolder},
                       IniFile::entry(section, Key::Encoder, s.Encoder),
                       IniFile::entry(section, Key::Bitrate, s.Bitrate),
                       IniFile::entry(section, Key::AacProfile, s.FDKAAC_Profile),
                       IniFile::entry(section, Key::AacBitrateMode, s.FDKAAC_BitrateMode),
                       IniFile::entry(section, Key::LameBitrateMode, s.LameMP3_BitrateMode),
                       IniFile::entry(section, Key::LameQuality, s.LameMP3_Quality),
                       IniFile::entry(section, Key::LameMinBitrate, s.LameMP3_Min_Bitrate),
                       IniFile::entry(section, Key::LameMaxBitrate, s.LameMP3_Max_Bitrate)});
}

// Writes only RecordDeviceName, for each logger in the map, in one call, and leaves every other
// key as it is.
void SettingsStore::SaveRecordDeviceNames(const QMap<int, QString> &names) const
{
    QList<IniFile::Entry> entries;
    // QMap iterates in key order, so sections are written in ascending logger order.
    for (auto it = names.begin(); it != names.end(); ++it)
        entries.append({stationSection(it.key()), Key::RecordDeviceName, it.value()});
    IniFile(m_configFile).writeEntries(entries);
}
