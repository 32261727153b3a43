#pragma once

#include "recording/AacEncoderSettings.h"
#include "ui/EncoderSettingsDialog.h"

class ChoiceCombo;

// The AAC encoding of one logger: profile, bitrate mode and bitrate. Save
// stores into the logger's record at once; the record reaches config.ini
// with the logger settings dialog's Save and the encoder with the logger's
// next file.
class TdlgFDKAACSettings : public EncoderSettingsDialog
{
    Q_OBJECT
public:
    TdlgFDKAACSettings(TStation &station, QWidget *owner);

    AacEncoderSettings::Selection shownSelection() const;

protected:
    void Load() override;
    void btnSaveClick() override;

private:
    TStation &FStation;

    ChoiceCombo *edProfile;
    ChoiceCombo *edBitrateMode;
    ChoiceCombo *edBitrate;
};
