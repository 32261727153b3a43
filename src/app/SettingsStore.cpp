#include "SettingsStore.h"

#include "platform/IniFile.h"

namespace {
const QString AppSection = QStringLiteral("AppSettings");
const QString AudioSection = QStringLiteral("Audio Settings");
const QString WindowSection = QStringLiteral("Main Window");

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
    return QStringLiteral("Station %1 Settings").arg(logger);
}

QString SettingsStore::defaultRecordFolder(int logger)
{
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
        s.Active = false;
        s.TypeId = 0;
        s.RegionId = 0;
        s.RecordFolder = ini.readString(section, QStringLiteral("RecordFolder"), defaultRecordFolder(n));
        s.Encoder = low16(ini.readInteger(section, QStringLiteral("Encoder"), 0));
        s.Bitrate = ini.readInteger(section, QStringLiteral("Bitrate"), 24);
        s.FDKAAC_Profile = ini.readInteger(section, QStringLiteral("FDKAAC Profile"), 2);
        s.FDKAAC_BitrateMode = low16(ini.readInteger(section, QStringLiteral("FDKAAC BitrateMode"), 1));
        s.LameMP3_BitrateMode = low16(ini.readInteger(section, QStringLiteral("Lame BitrateMode"), 0));
        s.LameMP3_Quality = low16(ini.readInteger(section, QStringLiteral("Lame Quality"), 5));
        s.LameMP3_Min_Bitrate = ini.readInteger(section, QStringLiteral("Lame Min Bitrate"), 24);
        s.LameMP3_Max_Bitrate = ini.readInteger(section, QStringLiteral("Lame Max Bitrate"), 24);
    }

    if (windowPosition) {
        windowPosition->setX(ini.readInteger(WindowSection, QStringLiteral("Left"), currentPosition.x()));
        windowPosition->setY(ini.readInteger(WindowSection, QStringLiteral("Top"), currentPosition.y()));
    }
}

void SettingsStore::LoadAudioSettings(TAppSettings &settings) const
{
    const IniFile ini(m_configFile);
    settings.DeviceName = ini.readString(AudioSection, QStringLiteral("DeviceName"), QString());
    settings.Freq = ini.readInteger(AudioSection, QStringLiteral("Freq"), 44100);
    for (int n = 1; n <= LoggerCount; ++n) {
        const QString section = stationSection(n);
        TStation &s = settings.station(n);
        s.RecordDeviceName = ini.readString(section, QStringLiteral("RecordDeviceName"), QString());
        s.RecordInputName = ini.readString(section, QStringLiteral("RecordInputName"), QString());
        s.RecordFreq = ini.readInteger(section, QStringLiteral("RecordFreq"), 44100);
        s.RecordChannels = ini.readInteger(section, QStringLiteral("RecordChannels"), 1);
    }
}

void SettingsStore::SaveWindowPosition(QPoint position) const
{
    IniFile ini(m_configFile);
    ini.writeInteger(WindowSection, QStringLiteral("Left"), position.x());
    ini.writeInteger(WindowSection, QStringLiteral("Top"), position.y());
    ini.updateFile();
}

void SettingsStore::SaveScheduleEnabled(bool enabled) const
{
    IniFile ini(m_configFile);
    ini.writeBool(AppSection, QStringLiteral("ScheduleEnabled"), enabled);
    ini.updateFile();
}

bool SettingsStore::LoadAutoStart() const
{
    return IniFile(m_configFile).readBool(AppSection, QStringLiteral("AutoStartWindows"), false);
}

void SettingsStore::SavePreferences(int folderMode, bool autoStart) const
{
    IniFile ini(m_configFile);
    ini.writeInteger(AppSection, QStringLiteral("FolderMode"), folderMode);
    ini.writeBool(AppSection, QStringLiteral("AutoStartWindows"), autoStart);
    ini.updateFile();
}
