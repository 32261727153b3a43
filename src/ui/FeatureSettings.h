#pragma once

#include "alerts/AlertSettings.h"
#include "retention/RetentionSettings.h"
#include "ui/SettingsSaver.h"
#include "web/WebSettings.h"

#include <QString>

// The settings of the features the preferences' own dialogs edit, as they
// stand, with where each is stored.
struct FeatureSettings
{
    AlertSettings alerts;
    SettingsSaver<AlertSettings> saveAlerts;
    RetentionSettings retention;
    SettingsSaver<RetentionSettings> saveRetention;
    WebSettings web;
    SettingsSaver<WebSettings> saveWeb;

    // Read from config.ini at `configFile`, and stored there. What it holds
    // wrong was logged at start-up, so it is read quietly here.
    static FeatureSettings fromConfigFile(const QString &configFile);
};
