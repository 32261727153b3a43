/*
 * Shows the retention settings and lets the operator change two of them, the days kept and the
 * disk guard. The minimum days, the archive command and whether only archived recordings are
 * deleted are shown read-only. It also shows whether the system clock is trusted, with a button to
 * confirm it. Save checks the days against the minimum and hands a copy with the two edited fields
 * to the saver given at construction. The new values are kept in FSettings only if that saver did
 * not throw.
 */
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
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TdlgRetention::TdlgRetention(RetentionSettings current, SettingsSaver<RetentionSettings> save, TAppConfig &config,
                             QWidget *owner)
    : DeferredInitDialog(owner)
    , FSettings(std::move(current))
    , FSave(std::move(save))
    , FAppConfig(config)
{
    setObjectName(QStringLiteral("dlgRetention"));
    setWindowTitle(QStringLiteral("Retensi Rekaman"));
    setFixedSize(520, 380);
    setFont(DialogLook::tahoma(12, true));

    auto *group = new QGroupBox(QStringLiteral("Penyimpanan :"), this);
    edKeepDays = new QSpinBox(group);
    edKeepDays->setObjectName(QStringLiteral("edKeepDays"));
    edKeepDays->setRange(0, RetentionSettings::MaximumDays);
    // 0 is shown as Simpan semua (keep all) instead of a number. It is also the value btnSaveClick
    // exempts from the minimum.
    edKeepDays->setSpecialValueText(QStringLiteral("Simpan semua"));
    edKeepDays->setSuffix(QStringLiteral(" hari"));
    edKeepDays->setFixedWidth(150);
    lblMinimumDays = new QLabel(group);
    lblMinimumDays->setObjectName(QStringLiteral("lblMinimumDays"));
    QLabel *minimumHelp = DialogLook::helpLabel(QStringLiteral("lblMinimumDaysHelp"), group);
    minimumHelp->setText(QStringLiteral("diubah hanya di config.ini"));
    edDiskGuard = new QCheckBox(QStringLiteral("hapus yang tertua bila disk hampir penuh"), group);
    edDiskGuard->setObjectName(QStringLiteral("edDiskGuard"));
    // The command on one line that scrolls, as the operator would type it;
    // what it means for deleting goes on a line of its own.
    edArchiveCommand = new QLineEdit(group);
    edArchiveCommand->setObjectName(QStringLiteral("edArchiveCommand"));
    edArchiveCommand->setReadOnly(true);
    edArchiveCommand->setPlaceholderText(QStringLiteral("tidak ada perintah arsip"));
    lblArchiveRequired = DialogLook::helpLabel(QStringLiteral("lblArchiveRequired"), group);
    lblArchiveRequired->setText(QStringLiteral("hanya yang sudah diarsipkan yang dihapus"));
    lblClock = new QLabel(group);
    lblClock->setObjectName(QStringLiteral("lblClock"));
    lblClock->setWordWrap(true);
    btnClock = new QPushButton(QStringLiteral("Jam sudah benar"), group);
    btnClock->setObjectName(QStringLiteral("btnClock"));
    btnClock->setAutoDefault(false);
    connect(btnClock, &QPushButton::clicked, this, &TdlgRetention::btnClockClick);
    auto *clockRow = new QVBoxLayout;
    clockRow->setSpacing(6);
    clockRow->addWidget(lblClock);
    clockRow->addWidget(btnClock, 0, Qt::AlignLeft);
    auto *form = new QFormLayout(group);
    form->setVerticalSpacing(8);
    form->addRow(QStringLiteral("Simpan rekaman :"), edKeepDays);
    DialogLook::addRowWithHelp(*form, QStringLiteral("Batas minimum :"), lblMinimumDays, minimumHelp);
    form->addRow(QStringLiteral("Penjaga disk :"), edDiskGuard);
    DialogLook::addRowWithHelp(*form, QStringLiteral("Perintah arsip :"), edArchiveCommand, lblArchiveRequired);
    // Faces the first line of what may run to three.
    auto *clockName = new QLabel(QStringLiteral("Jam sistem :"), group);
    clockName->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->addRow(clockName, clockRow);
    // The clock row starts in the state of a default Status until the owner passes the real one.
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
    edKeepDays->setValue(FSettings.KeepDays);
    lblMinimumDays->setText(QStringLiteral("%1 hari").arg(FSettings.MinimumDays));
    edDiskGuard->setChecked(FSettings.DiskGuard);
    edArchiveCommand->setText(FSettings.ArchiveCommand);
    // The cursor is put at 0 so a command longer than the field shows from its start. The tooltip
    // carries the whole command.
    edArchiveCommand->setCursorPosition(0);
    edArchiveCommand->setToolTip(FSettings.ArchiveCommand);
    // The note appears only when there is a command and the settings require archiving before
    // deletion.
    lblArchiveRequired->setVisible(!FSettings.ArchiveCommand.isEmpty() && FSettings.ArchiveRequired);
}

void TdlgRetention::setClockStatus(const ClockWatch::Status &status)
{
    // The confirm button is hidden while the clock is trusted, so it can only be pressed when
    // there is doubt to clear.
    btnClock->setVisible(!status.trusted);
    if (status.trusted)
        DialogLook::setSpacedText(*lblClock, QStringLiteral("dipercaya"));
    else
        DialogLook::setSpacedText(*lblClock, QStringLiteral("diragukan sejak %1: %2; tidak ada yang dihapus")
                                                 .arg(ClockWatch::sinceText(status), ClockWatch::describe(status)));
}

void TdlgRetention::btnClockClick()
{
    // The signal is emitted before the reset, so the owner's handler runs first and the label then
    // shows the default status.
    emit clockConfirmed();
    setClockStatus({});
}

void TdlgRetention::btnSaveClick()
{
    if (!ready())
        return;
    const int keepDays = edKeepDays->value();
    // 0 is exempt from the minimum. For example, with MinimumDays 30, a value of 10 is refused
    // with the error box, while 30, 45 or 0 pass.
    if (keepDays != 0 && keepDays < FSettings.MinimumDays) {
        FAppConfig.Error(QStringLiteral("Rekaman harus disimpan sekurang-kurangnya %1 hari.").arg(FSettings.MinimumDays));
        return;
    }
    // Only the two editable fields change. Minimum days, the archive command and the archive flag
    // are copied unchanged.
    RetentionSettings changed = FSettings;
    changed.KeepDays = keepDays;
    changed.DiskGuard = edDiskGuard->isChecked();
    try {
        FSave(changed);
    } catch (const IniWriteError &e) {
        FAppConfig.Error(QString::fromStdString(e.what()));
        return;
    }
    // FSettings is updated only after the save succeeded, and accept comes last. A caller that
    // sees Accepted therefore finds the saved values here.
    FSettings = changed;
    accept();
}
