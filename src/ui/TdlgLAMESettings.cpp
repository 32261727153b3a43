/*
 * Shows the MP3 choices of one station as four lists: mode, quality, minimum bitrate and maximum
 * bitrate. Load fills the lists and then calls ApplyMode, which the mode list's change signal also
 * calls once the dialog is ready. ApplyMode switches the maximum list and the first bitrate label
 * between constant and variable bitrate. Save refuses any range that
 * LameEncoderSettings::RangeValid rejects.
 */
#include "TdlgLAMESettings.h"

#include "ui/ChoiceCombo.h"
#include "ui/TAppConfig.h"

#include <QLabel>

const QString TdlgLAMESettings::InvalidMaximum = QStringLiteral("Maksimum Bitrate tidak valid!");

TdlgLAMESettings::TdlgLAMESettings(TAppConfig &config, TStation &station, QWidget *owner)
    : EncoderSettingsDialog(QStringLiteral("Setting Encoder LAME MP3"), owner)
    , FAppConfig(config)
    , FStation(station)
{
    setObjectName(QStringLiteral("dlgLAMESettings"));
    const auto list = [this](const ChoiceList &choices, const char *name) {
        auto *combo = new ChoiceCombo(choices, this);
        combo->setObjectName(QLatin1String(name));
        return combo;
    };
    edBitrateMode = list(LameEncoderSettings::BitrateModes(), "edBitrateMode");
    edQuality = list(LameEncoderSettings::Qualities(), "edQuality");
    edMin_Bitrate = list(LameEncoderSettings::Bitrates(), "edMin_Bitrate");
    edMax_Bitrate = list(LameEncoderSettings::Bitrates(), "edMax_Bitrate");
    addList(QStringLiteral("Mode :"), edBitrateMode);
    addList(QStringLiteral("Quality :"), edQuality);
    // The label is kept because ApplyMode renames it.
    lblMin_Bitrate = addList(QStringLiteral("Bitrate :"), edMin_Bitrate);
    addList(QStringLiteral("Maksimum Bitrate :"), edMax_Bitrate);
    connect(edBitrateMode, &QComboBox::currentIndexChanged, this, &TdlgLAMESettings::edBitrateModeChange);
    placeFixed(400, 200);
}

LameEncoderSettings::Selection TdlgLAMESettings::shownSelection() const
{
    return {edBitrateMode->currentIndex(), edQuality->currentIndex(), edMin_Bitrate->currentIndex(),
            edMax_Bitrate->currentIndex()};
}

void TdlgLAMESettings::Load()
{
    const LameEncoderSettings::Selection shown = LameEncoderSettings::Load(FStation);
    edBitrateMode->setCurrentIndex(shown.Mode);
    edQuality->setCurrentIndex(shown.Quality);
    edMin_Bitrate->setCurrentIndex(shown.MinBitrate);
    edMax_Bitrate->setCurrentIndex(shown.MaxBitrate);
    ApplyMode();
}

void TdlgLAMESettings::ApplyMode()
{
    // Any mode other than 0, as ModeOf reads the shown selection for this station, counts as
    // variable bitrate: the maximum list is enabled and the first list is labelled Minimum
    // Bitrate. Mode 0 disables the maximum list and calls the single value Bitrate.
    const bool vbr = LameEncoderSettings::ModeOf(shownSelection(), FStation) != 0;
    edMax_Bitrate->setEnabled(vbr);
    lblMin_Bitrate->setText(vbr ? QStringLiteral("Minimum Bitrate :") : QStringLiteral("Bitrate :"));
}

void TdlgLAMESettings::edBitrateModeChange()
{
    // The change is ignored before Load has run and when the list has no current item (index -1),
    // so ApplyMode never reads lists that are still being filled.
    if (ready() && edBitrateMode->currentIndex() >= 0)
        ApplyMode();
}

void TdlgLAMESettings::btnSaveClick()
{
    const LameEncoderSettings::Selection shown = shownSelection();
    // A rejected range keeps the dialog open with focus on the maximum list, shows the message,
    // and stores nothing.
    if (!LameEncoderSettings::RangeValid(shown, FStation)) {
        edMax_Bitrate->setFocus();
        FAppConfig.Information(InvalidMaximum);
        return;
    }
    LameEncoderSettings::Store(shown, FStation);
    accept();
}
