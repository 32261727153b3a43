#pragma once

#include "recording/LameEncoderSettings.h"
#include "ui/EncoderSettingsDialog.h"

class ChoiceCombo;
class TAppConfig;

// The MP3 encoding of one logger: constant or variable bitrate, quality and
// the bitrate or its range. Save stores into the logger's record at once; the
// record reaches config.ini with the logger settings dialog's Save and the
// encoder with the logger's next file.
class TdlgLAMESettings : public EncoderSettingsDialog
{
    Q_OBJECT
public:
    static const QString InvalidMaximum;

    TdlgLAMESettings(TAppConfig &config, TStation &station, QWidget *owner);

    LameEncoderSettings::Selection shownSelection() const;

protected:
    void Load() override;
    void btnSaveClick() override;

private:
    void ApplyMode();
    void edBitrateModeChange();

    TAppConfig &FAppConfig;
    TStation &FStation;

    ChoiceCombo *edBitrateMode;
    ChoiceCombo *edQuality;
    ChoiceCombo *edMin_Bitrate;
    ChoiceCombo *edMax_Bitrate;
    QLabel *lblMin_Bitrate;
};
