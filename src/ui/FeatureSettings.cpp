/*
 * Builds a FeatureSettings from one config file. Each settings type is read now, and each saver
 * lambda keeps its own copy of the path, so it still writes to that file after this call returns.
 */
#include "FeatureSettings.h"

#include "platform/IniFile.h"

FeatureSettings FeatureSettings::fromConfigFile(const QString &configFile)
{
    FeatureSettings f;
    // RetentionSettings::Load reports its problems here; they are then dropped.
    QStringList ignored;
    f.alerts = AlertSettings::load(IniFile(configFile), nullptr);
    f.saveAlerts = [configFile](const AlertSettings &settings) {
        IniFile ini(configFile);
        settings.save(ini);
    };
    f.retention = RetentionSettings::Load(configFile, &ignored);
    f.saveRetention = [configFile](const RetentionSettings &settings) { settings.SaveRetention(configFile); };
    f.web = WebSettings::Load(configFile);
    f.saveWeb = [configFile](const WebSettings &settings) { settings.saveLogin(configFile); };
    return f;
}
