#pragma once

#include "retention/ClockWatch.h"
#include "retention/RetentionSettings.h"

#include "ui/DeferredInitDialog.h"
#include "ui/SettingsSaver.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TAppConfig;

// How long recordings are kept: the station's period (0 keeps everything),
// the legal floor it can never go under (shown; lowered only in config.ini),
// whether the disk guard may delete early, and the archive command in force.
// Save stores the period and the guard; a period under the floor is refused
// with a box and the dialog stays open. While the clock is in doubt it says
// since when and by how much, and "Jam sudah benar" lets the operator vouch
// for it, which takes effect at once, Save or not.
class TdlgRetention : public DeferredInitDialog
{
    Q_OBJECT
public:
    // `current` is shown; `config` shows the error boxes.
    TdlgRetention(RetentionSettings current, SettingsSaver<RetentionSettings> save, TAppConfig &config,
                  QWidget *owner);

    // What is stored after a save (valid once accepted).
    const RetentionSettings &settings() const { return FSettings; }
    void setClockStatus(const ClockWatch::Status &status);

signals:
    void clockConfirmed();

protected:
    void Load() override;

private:
    void btnSaveClick();
    void btnClockClick();

    RetentionSettings FSettings;
    SettingsSaver<RetentionSettings> FSave;
    TAppConfig &FAppConfig;

    QSpinBox *edKeepDays;
    QLabel *lblMinimumDays;
    QCheckBox *edDiskGuard;
    QLineEdit *edArchiveCommand;
    QLabel *lblArchiveRequired;
    QLabel *lblClock;
    QPushButton *btnClock;
};
