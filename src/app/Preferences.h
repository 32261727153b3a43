#pragma once

#include "app/SettingsStore.h"
#include "app/TAppSettings.h"
#include "platform/AutostartEntry.h"

#include <QString>

// The application-wide preferences as the preferences dialog edits them: the
// folder mode of new recordings and whether the program starts with the
// session. The autostart entry is touched only when the operator changed the
// choice that config.ini held when the dialog opened.
class Preferences
{
public:
    struct Values
    {
        int FolderMode = 0; // 0 daily folders, 1 monthly folders
        bool AutoStartWindows = false;
    };

    Preferences(TAppSettings &settings, SettingsStore store, AutostartEntry autostart);

    // What the dialog shows: the folder mode in force (any non-zero mode makes
    // monthly folders, so it shows as 1) and "AutoStartWindows" of config.ini.
    Values Load();

    // Writes both keys; then creates or removes the autostart entry when the
    // choice differs from the loaded one. The record's folder mode changes
    // only once the file holds it. False, with the reason in `error`, when the
    // file refused a key or the entry could not be changed; in the latter case
    // config.ini goes back to the loaded choice, which is still in effect.
    bool Save(const Values &shown, QString *error);

private:
    TAppSettings &m_settings;
    SettingsStore m_store;
    AutostartEntry m_autostart;
    bool m_autoStartWindows = false;
};
