#pragma once

#include "alerts/AlertSettings.h"

#include "ui/DeferredInitDialog.h"

class QLineEdit;
class QSpinBox;
class TAppConfig;

// Section [Alerts] of config.ini: when a logger counts as silent or as not
// recording, and the station's command for every alert. Save writes the four
// keys in one replacement of the file; a save that did not reach the disk is
// reported and the dialog stays open.
class TdlgAlarm : public DeferredInitDialog
{
    Q_OBJECT
public:
    // `config` names config.ini and shows the error boxes.
    TdlgAlarm(TAppConfig &config, QWidget *owner);

signals:
    // The values config.ini now holds, for the running alerts.
    void saved(const AlertSettings &settings);

protected:
    void Load() override;

private:
    void btnSaveClick();

    TAppConfig &FAppConfig;
    QSpinBox *edSilenceLevelDb;
    QSpinBox *edSilenceSeconds;
    QSpinBox *edStoppedSeconds;
    QLineEdit *edCommand;
};
