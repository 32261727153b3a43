#include "TdlgRetention.h"

#include "platform/IniFile.h"
#include "ui/DialogLook.h"
#include "ui/ImageList.h"
#include "ui/TAppConfig.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TdlgRetention::TdlgRetention(QString configFile, TAppConfig &config, QWidget *owner)
    : DeferredInitDialog(owner)
    , FConfigFile(std::move(configFile))
    , FAppConfig(config)
{
    setObjectName(QStringLiteral("dlgRetention"));
    setWindowTitle(QStringLiteral("Retensi Rekaman"));
    setFixedSize(480, 330);
    setFont(DialogLook::tahoma(12, true));

    auto *group = new QGroupBox(QStringLiteral("Penyimpanan :"), this);
    edKeepDays = new QSpinBox(group);
    edKeepDays->setObjectName(QStringLiteral("edKeepDays"));
    edKeepDays->setRange(0, RetentionSettings::MaximumDays);
    edKeepDays->setSpecialValueText(QStringLiteral("Simpan semua"));
    edKeepDays->setSuffix(QStringLiteral(" hari"));
    edKeepDays->setFixedWidth(150);
    lblMinimumDays = new QLabel(group);
    lblMinimumDays->setObjectName(QStringLiteral("lblMinimumDays"));
    edDiskGuard = new QCheckBox(QStringLiteral("hapus yang tertua bila disk hampir penuh"), group);
    edDiskGuard->setObjectName(QStringLiteral("edDiskGuard"));
    lblArchive = new QLabel(group);
    lblArchive->setObjectName(QStringLiteral("lblArchive"));
    lblArchive->setWordWrap(true);
    lblClock = new QLabel(group);
    lblClock->setObjectName(QStringLiteral("lblClock"));
    lblClock->setWordWrap(true);
    btnClock = new QPushButton(QStringLiteral("Jam sudah benar"), group);
    btnClock->setObjectName(QStringLiteral("btnClock"));
    btnClock->setAutoDefault(false);
    connect(btnClock, &QPushButton::clicked, this, &TdlgRetention::btnClockClick);
    auto *clockRow = new QVBoxLayout;
    clockRow->addWidget(lblClock);
    clockRow->addWidget(btnClock, 0, Qt::AlignLeft);
    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("Simpan rekaman :"), edKeepDays);
    form->addRow(QStringLiteral("Batas minimum :"), lblMinimumDays);
    form->addRow(QStringLiteral("Penjaga disk :"), edDiskGuard);
    form->addRow(QStringLiteral("Perintah arsip :"), lblArchive);
    form->addRow(QStringLiteral("Jam sistem :"), clockRow);
    setClockStatus({});

    QHBoxLayout *buttons = saveCancelRow(QSize(85, 28), [this] { btnSaveClick(); });
    btnSave->setIcon(ImageList::icon(ImageList::Check));
    for (QPushButton *button : {btnSave, btnCancel})
        button->setAutoDefault(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addLayout(buttons);

    btnCancel->setFocus();
    DialogLook::centreOnScreen(*this);
}

void TdlgRetention::Load()
{
    QStringList ignored; // the start-up already logged what config.ini holds wrong
    FSettings = RetentionSettings::Load(FConfigFile, &ignored);
    edKeepDays->setValue(FSettings.KeepDays);
    lblMinimumDays->setText(QStringLiteral("%1 hari (diubah hanya di config.ini)").arg(FSettings.MinimumDays));
    edDiskGuard->setChecked(FSettings.DiskGuard);
    if (FSettings.ArchiveCommand.isEmpty())
        lblArchive->setText(QStringLiteral("tidak ada perintah arsip"));
    else
        lblArchive->setText(FSettings.ArchiveCommand
                            + (FSettings.ArchiveRequired ? QStringLiteral("\nhanya yang sudah diarsipkan yang dihapus")
                                                         : QString()));
}

void TdlgRetention::setClockStatus(const ClockWatch::Status &status)
{
    btnClock->setVisible(!status.trusted);
    if (status.trusted)
        lblClock->setText(QStringLiteral("dipercaya"));
    else
        lblClock->setText(QStringLiteral("diragukan sejak %1: %2; tidak ada yang dihapus")
                              .arg(ClockWatch::sinceText(status), ClockWatch::describe(status)));
}

void TdlgRetention::btnClockClick()
{
    emit clockConfirmed();
    setClockStatus({});
}

void TdlgRetention::btnSaveClick()
{
    if (!ready())
        return;
    const int keepDays = edKeepDays->value();
    if (keepDays != 0 && keepDays < FSettings.MinimumDays) {
        FAppConfig.Error(QStringLiteral("Rekaman harus disimpan sekurang-kurangnya %1 hari.").arg(FSettings.MinimumDays));
        return;
    }
    RetentionSettings changed = FSettings;
    changed.KeepDays = keepDays;
    changed.DiskGuard = edDiskGuard->isChecked();
    try {
        changed.SaveRetention(FConfigFile);
    } catch (const IniWriteError &e) {
        FAppConfig.Error(QString::fromStdString(e.what()));
        return;
    }
    FSettings = changed;
    accept();
}
