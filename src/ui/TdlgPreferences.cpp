/*
 * Shows and saves two preferences, the folder mode and autostart, through a Preferences object
 * built from the program's settings, its store and its autostart entry. It also opens three child
 * dialogs for alerts, retention and web access. FFeatures is this dialog's copy of what those
 * children show. When a child saves, this dialog updates that copy and re-emits the news as one of
 * its own signals, so the owner hears of it while this dialog is still open. Load, reached through
 * DeferredInitDialog, fills the two controls, and Save does nothing until then.
 */
#include "TdlgPreferences.h"

#include "app/WindowMessages.h"
#include "ui/DialogLook.h"
#include "ui/ImageList.h"
#include "ui/TAppConfig.h"
#include "ui/TdlgAlarm.h"
#include "ui/TdlgRetention.h"
#include "ui/TdlgWeb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TdlgPreferences::TdlgPreferences(TAppSettings &settings, SettingsStore store, AutostartEntry autostart,
                                 FeatureSettings features, TAppConfig &config, QWidget *owner)
    : DeferredInitDialog(owner)
    , FFeatures(std::move(features))
    , FPreferences(settings, std::move(store), std::move(autostart))
    , FAppConfig(config)
{
    setObjectName(QStringLiteral("dlgPreferences"));
    setWindowTitle(QStringLiteral("Preferensi"));
    setFixedSize(359, 184);
    setFont(DialogLook::tahoma(12, true));

    auto *group = new QGroupBox(QStringLiteral("Output :"), this);
    group->setObjectName(QStringLiteral("grpOutput"));
    edFolderMode = new QComboBox(group);
    edFolderMode->setObjectName(QStringLiteral("edFolderMode"));
    // The order fixes the index stored as FolderMode: 0 is daily (Harian) and 1 is monthly
    // (Bulanan).
    edFolderMode->addItems({QStringLiteral("Harian"), QStringLiteral("Bulanan")});
    edFolderMode->setFixedWidth(210);
    edAutoStartWindows = new QCheckBox(QStringLiteral("Auto Start di Windows"), group);
    edAutoStartWindows->setObjectName(QStringLiteral("edAutoStartWindows"));
    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("Auto Folder File :"), edFolderMode);
    form->addRow(QString(), edAutoStartWindows);

    // saveCancelRow creates btnSave and btnCancel and routes Save to btnSaveClick. The row it
    // returns is where Alarm is then inserted at the front.
    QHBoxLayout *buttons = saveCancelRow(QSize(85, 28), [this] { btnSaveClick(); });
    btnSave->setIcon(ImageList::icon(ImageList::Check));
    // Left of the row, apart from Save and Cancel; Retensi... and Web... above it.
    btnAlarm = new QPushButton(QStringLiteral("Alarm..."), this);
    btnAlarm->setObjectName(QStringLiteral("btnAlarm"));
    btnAlarm->setFixedSize(85, 28);
    connect(btnAlarm, &QPushButton::clicked, this, &TdlgPreferences::btnAlarmClick);
    buttons->insertWidget(0, btnAlarm);
    auto *btnRetention = new QPushButton(QStringLiteral("Retensi..."), this);
    btnRetention->setObjectName(QStringLiteral("btnRetention"));
    btnRetention->setFixedSize(85, 28);
    connect(btnRetention, &QPushButton::clicked, this, &TdlgPreferences::btnRetentionClick);
    auto *btnWeb = new QPushButton(QStringLiteral("Web..."), this);
    btnWeb->setObjectName(QStringLiteral("btnWeb"));
    btnWeb->setFixedSize(85, 28);
    connect(btnWeb, &QPushButton::clicked, this, &TdlgPreferences::btnWebClick);
    auto *retentionRow = new QHBoxLayout;
    retentionRow->addWidget(btnRetention);
    retentionRow->addWidget(btnWeb);
    retentionRow->addStretch();
    // None of the five buttons becomes the default on focus, so Enter presses none of them.
    for (QPushButton *button : {btnSave, btnCancel, btnAlarm, btnRetention, btnWeb})
        button->setAutoDefault(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();
    layout->addLayout(retentionRow);
    layout->addLayout(buttons);

    btnCancel->setFocus();
    DialogLook::centreOnScreen(*this);
}

void TdlgPreferences::Load()
{
    ShowPreferences();
}

void TdlgPreferences::ShowPreferences()
{
    const Preferences::Values values = FPreferences.Load();
    edFolderMode->setCurrentIndex(values.FolderMode);
    edAutoStartWindows->setChecked(values.AutoStartWindows);
}

void TdlgPreferences::btnSaveClick()
{
    // Before the values are loaded the controls show nothing worth storing.
    if (!ready())
        return;
    QString error;
    // Save reports a failure through error. The message then goes into an error box and the dialog
    // stays open with the values as the operator left them.
    if (!FPreferences.Save({edFolderMode->currentIndex(), edAutoStartWindows->isChecked()}, &error)) {
        FAppConfig.Error(error);
        return;
    }
    accept();
}

void TdlgPreferences::btnAlarmClick()
{
    TdlgAlarm dialog(FFeatures.alerts, FFeatures.saveAlerts, FAppConfig, this);
    // The alarm dialog saves by itself. This handler only keeps FFeatures in step, so a second
    // opening shows the saved alerts, and passes the new values on.
    connect(&dialog, &TdlgAlarm::saved, this, [this](const AlertSettings &settings) {
        FFeatures.alerts = settings;
        emit alertSettingsSaved(settings);
    });
    dialog.exec();
}

void TdlgPreferences::btnRetentionClick()
{
    TdlgRetention dialog(FFeatures.retention, FFeatures.saveRetention, FAppConfig, this);
    dialog.setClockStatus(FClockStatus);
    // Confirming the clock resets the status kept here to a default-constructed one, so a
    // retention dialog opened later from here no longer shows the old doubt.
    connect(&dialog, &TdlgRetention::clockConfirmed, this, [this] {
        FClockStatus = {};
        emit clockConfirmed();
    });
    // Settings are taken only on Accepted. The retention dialog accepts only after its own save
    // has gone through.
    if (dialog.exec() == QDialog::Accepted) {
        FFeatures.retention = dialog.settings();
        emit retentionChanged(dialog.settings());
    }
}

void TdlgPreferences::btnWebClick()
{
    TdlgWeb dialog(FFeatures.web, FFeatures.saveWeb, FAppConfig, this);
    // The web dialog follows the same pattern, but its signal carries no values.
    if (dialog.exec() == QDialog::Accepted) {
        FFeatures.web = dialog.settings();
        emit webSettingsSaved();
    }
}
