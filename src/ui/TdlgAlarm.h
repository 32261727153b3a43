#pragma once

#include "alerts/AlertSettings.h"

#include "ui/DeferredInitDialog.h"
#include "ui/SettingsSaver.h"

class QLineEdit;
class QSpinBox;
class TAppConfig;

// Section [Alerts] of config.ini: when a logger counts as silent or as not
// recording, and the station's command for every alert. Save stores the four
// values through `save`; a save that did not reach the disk is reported and
// the dialog stays open.
class TdlgAlarm : public DeferredInitDialog
{
    Q_OBJECT
public:
    // `current` is shown; `config` shows the error boxes.
    TdlgAlarm(AlertSettings current, SettingsSaver<AlertSettings> save, TAppConfig &config, QWidget *owner);

signals:
    // The values now stored, for the running alerts.
    void saved(const AlertSettings &settings);

protected:
    void Load() override;

private:
    void btnSaveClick();

    AlertSettings FSettings;
    SettingsSaver<AlertSettings> FSave;
    TAppConfig &FAppConfig;
    QSpinBox *edSilenceLevelDb;
    QSpinBox *edSilenceSeconds;
    QSpinBox *edStoppedSeconds;
    QLineEdit *edCommand;
};
