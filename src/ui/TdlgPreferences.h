#pragma once

#include "app/Preferences.h"
#include "retention/ClockWatch.h"
#include "ui/FeatureSettings.h"

#include "ui/DeferredInitDialog.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class TAppConfig;

// The operator's choice of daily or monthly record folders and of starting
// the program with the session. Save stores both; a save that did not reach
// the disk is reported and the dialog stays open. Its Alarm button opens the
// alerts' own dialog, "Retensi..." the retention settings and "Web..." the
// web login, each of which saves by itself.
class TdlgPreferences : public DeferredInitDialog
{
    Q_OBJECT
public:
    // `settings` is the program's record (its FolderMode is used by the next
    // recording that starts); `features` are what its own dialogs show and
    // store; `config` shows the error boxes.
    TdlgPreferences(TAppSettings &settings, SettingsStore store, AutostartEntry autostart, FeatureSettings features,
                    TAppConfig &config, QWidget *owner);

    // What the retention dialog says of the clock.
    void setClockStatus(const ClockWatch::Status &status) { FClockStatus = status; }

signals:
    // The operator vouched for the clock in the retention dialog.
    void clockConfirmed();
    // The Alarm dialog saved new values.
    void alertSettingsSaved(const AlertSettings &settings);
    // The retention dialog saved these.
    void retentionChanged(const RetentionSettings &settings);
    // The web dialog saved who may read what is published.
    void webSettingsSaved();

protected:
    void Load() override;

private:
    void ShowPreferences();
    void btnSaveClick();
    void btnAlarmClick();
    void btnRetentionClick();
    void btnWebClick();

    FeatureSettings FFeatures;
    Preferences FPreferences;
    TAppConfig &FAppConfig;
    ClockWatch::Status FClockStatus;

    QComboBox *edFolderMode;
    QCheckBox *edAutoStartWindows;
    QPushButton *btnAlarm;
};
