/*
 * Shows the AAC choices of one station as three lists built from the AacEncoderSettings choice
 * tables. Load fills the lists from the station, and shownSelection reads them back in the order
 * the Selection takes them: profile, bitrate mode, bitrate. Save writes that selection back
 * through AacEncoderSettings::Store, then closes the dialog with accept.
 */
#include "TdlgFDKAACSettings.h"

#include "ui/ChoiceCombo.h"

TdlgFDKAACSettings::TdlgFDKAACSettings(TStation &station, QWidget *owner)
    : EncoderSettingsDialog(QStringLiteral("Setting Encoder AAC Fraunhoffer"), owner)
    , FStation(station)
{
    setObjectName(QStringLiteral("dlgFDKAACSettings"));
    const auto list = [this](const ChoiceList &choices, const char *name) {
        auto *combo = new ChoiceCombo(choices, this);
        combo->setObjectName(QLatin1String(name));
        return combo;
    };
    edProfile = list(AacEncoderSettings::Profiles(), "edProfile");
    edBitrateMode = list(AacEncoderSettings::BitrateModes(), "edBitrateMode");
    edBitrate = list(AacEncoderSettings::Bitrates(), "edBitrate");
    addList(QStringLiteral("Profile :"), edProfile);
    addList(QStringLiteral("Mode Bitrate :"), edBitrateMode);
    addList(QStringLiteral("Bitrate :"), edBitrate);
    placeFixed(400, 170);
}

AacEncoderSettings::Selection TdlgFDKAACSettings::shownSelection() const
{
    // The selection is the lists' current indices, not their texts. A list with no current item
    // gives -1.
    return {edProfile->currentIndex(), edBitrateMode->currentIndex(), edBitrate->currentIndex()};
}

void TdlgFDKAACSettings::Load()
{
    const AacEncoderSettings::Selection shown = AacEncoderSettings::Load(FStation);
    edProfile->setCurrentIndex(shown.Profile);
    edBitrateMode->setCurrentIndex(shown.BitrateMode);
    edBitrate->setCurrentIndex(shown.Bitrate);
}

void TdlgFDKAACSettings::btnSaveClick()
{
    AacEncoderSettings::Store(shownSelection(), FStation);
    accept();
}
