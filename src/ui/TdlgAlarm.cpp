/*
 * Dialog for the silence and stopped-recording alert limits and the alert command. The constructor
 * builds the spin boxes, taking their ranges from the AlertSettings range constants. Load fills
 * the controls from FSettings. Saving rereads config.ini, overlays the four shown values, and
 * writes them through FSave. It emits saved and closes only when the write succeeded.
 */
#include "TdlgAlarm.h"

#include "platform/IniFile.h"
#include "ui/DialogLook.h"
#include "ui/ImageList.h"
#include "ui/TAppConfig.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QSpinBox *rangedBox(const AlertSettings::Range &range, const QString &suffix, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    // Each box is named "ed" followed by the range's key, and its limits come from the same range.
    box->setObjectName(QStringLiteral("ed") + QString::fromLatin1(range.key));
    box->setRange(range.minimum, range.maximum);
    box->setSuffix(suffix);
    box->setFixedWidth(110);
    return box;
}

} // namespace

TdlgAlarm::TdlgAlarm(AlertSettings current, SettingsSaver<AlertSettings> save, TAppConfig &config, QWidget *owner)
    : DeferredInitDialog(owner)
    , FSettings(std::move(current))
    , FSave(std::move(save))
    , FAppConfig(config)
{
    setObjectName(QStringLiteral("dlgAlarm"));
    setWindowTitle(QStringLiteral("Alarm"));

    auto *group = new QGroupBox(QStringLiteral("Alarm :"), this);
    group->setObjectName(QStringLiteral("grpAlarm"));
    edSilenceLevelDb = rangedBox(AlertSettings::SilenceLevelRange, QStringLiteral(" dBFS"), group);
    edSilenceSeconds = rangedBox(AlertSettings::SilenceSecondsRange, QStringLiteral(" detik"), group);
    edStoppedSeconds = rangedBox(AlertSettings::StoppedSecondsRange, QStringLiteral(" detik"), group);
    edCommand = new QLineEdit(group);
    edCommand->setObjectName(QStringLiteral("edCommand"));
    edCommand->setPlaceholderText(QStringLiteral("(tanpa perintah)"));
    QLabel *hint = DialogLook::helpLabel(QStringLiteral("lblCommandHint"), group);
    DialogLook::setSpacedText(*hint, QStringLiteral("Dijalankan tanpa shell pada setiap alarm, dengan AIRVAULT_EVENT, "
                                                    "AIRVAULT_LOGGER, AIRVAULT_SINCE dan AIRVAULT_MESSAGE."));
    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("Batas senyap :"), edSilenceLevelDb);
    form->addRow(QStringLiteral("Senyap lebih dari :"), edSilenceSeconds);
    form->addRow(QStringLiteral("Tidak merekam lebih dari :"), edStoppedSeconds);
    DialogLook::addRowWithHelp(*form, QStringLiteral("Perintah :"), edCommand, hint);

    // The buttons are used only after saveCancelRow, which is handed the save action.
    QHBoxLayout *buttons = saveCancelRow(QSize(85, 28), [this] { btnSaveClick(); });
    btnSave->setIcon(ImageList::icon(ImageList::Check));
    // With autoDefault off, focusing a button does not make it the dialog's default button.
    for (QPushButton *button : {btnSave, btnCancel})
        button->setAutoDefault(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();
    layout->addLayout(buttons);

    placeFixed(520, 262);
    btnCancel->setFocus();
}

void TdlgAlarm::Load()
{
    const AlertSettings &settings = FSettings;
    // QSpinBox clamps a stored value outside its range to the nearest limit.
    edSilenceLevelDb->setValue(settings.SilenceLevelDb);
    edSilenceSeconds->setValue(settings.SilenceSeconds);
    edStoppedSeconds->setValue(settings.StoppedSeconds);
    edCommand->setText(settings.Command);
}

void TdlgAlarm::btnSaveClick()
{
    // Before the values are loaded the controls show nothing worth storing.
    if (!ready())
        return;
    // The keys the dialog does not show (the loudness limits) stay as config.ini has them.
    AlertSettings settings = AlertSettings::load(IniFile(FAppConfig.ConfigFile()), nullptr);
    settings.SilenceLevelDb = edSilenceLevelDb->value();
    settings.SilenceSeconds = edSilenceSeconds->value();
    settings.StoppedSeconds = edStoppedSeconds->value();
    // The command is trimmed, so a command of only blanks is stored empty and shows the
    // placeholder.
    settings.Command = edCommand->text().trimmed();
    try {
        FSave(settings);
    } catch (const IniWriteError &e) {
        FAppConfig.Error(QString::fromUtf8(e.what()));
        // After a failed write, nothing is emitted and the dialog stays open.
        return;
    }
    // saved is emitted before accept, while the dialog is still open.
    emit saved(settings);
    accept();
}
