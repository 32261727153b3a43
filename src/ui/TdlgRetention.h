#pragma once

#include "app/RetentionSettings.h"

#include "ui/DeferredInitDialog.h"

class QCheckBox;
class QLabel;
class QSpinBox;
class TAppConfig;

// How long recordings are kept: the station's period (0 keeps everything),
// the legal floor it can never go under (shown; lowered only in config.ini),
// whether the disk guard may delete early, and the archive command in force.
// Save stores the period and the guard; a period under the floor is refused
// with a box and the dialog stays open.
class TdlgRetention : public DeferredInitDialog
{
    Q_OBJECT
public:
    TdlgRetention(QString configFile, TAppConfig &config, QWidget *owner);

    // What config.ini holds after a save (valid once accepted).
    const RetentionSettings &settings() const { return FSettings; }

protected:
    void Load() override;

private:
    void btnSaveClick();

    QString FConfigFile;
    TAppConfig &FAppConfig;
    RetentionSettings FSettings;

    QSpinBox *edKeepDays;
    QLabel *lblMinimumDays;
    QCheckBox *edDiskGuard;
    QLabel *lblArchive;
};
