/*
 * Builds and runs the web access dialog: a login checkbox, a password-file field whose help line
 * shows the htpasswd command for the file typed, and a read-only line saying how recordings are
 * published. The constructor only lays out the controls; Load, called later through
 * DeferredInitDialog, fills them from the held WebSettings. The save button copies the controls
 * into a copy of those settings and hands it to the saver, and only when that succeeds are the
 * settings kept and the dialog accepted.
 */
#include "TdlgWeb.h"

#include "platform/IniFile.h"
#include "ui/DialogLook.h"
#include "ui/ImageList.h"
#include "ui/TAppConfig.h"
#include "web/WebSettings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TdlgWeb::TdlgWeb(WebSettings current, SettingsSaver<WebSettings> save, TAppConfig &config, QWidget *owner)
    : DeferredInitDialog(owner)
    , FSettings(std::move(current))
    , FSave(std::move(save))
    , FAppConfig(config)
{
    setObjectName(QStringLiteral("dlgWeb"));
    setWindowTitle(QStringLiteral("Web"));

    auto *group = new QGroupBox(QStringLiteral("Akses web :"), this);
    group->setObjectName(QStringLiteral("grpWeb"));
    edLogin = new QCheckBox(QStringLiteral("Minta login untuk rekaman, pemutar dan klip"), group);
    edLogin->setObjectName(QStringLiteral("edLogin"));
    edPasswordFile = new QLineEdit(group);
    edPasswordFile->setObjectName(QStringLiteral("edPasswordFile"));
    // The help line follows each edit, so the command shown always names the file being typed.
    connect(edPasswordFile, &QLineEdit::textChanged, this, &TdlgWeb::showAddUser);
    lblAddUser = DialogLook::helpLabel(QStringLiteral("lblAddUser"), group);
    lblAddUser->setWordWrap(false); // its two lines break where the command ends
    // Two lines from the start: the form keeps a row as high as it was first laid out.
    showAddUser();
    // A setting's value, read as the others are.
    lblPublishedBy = new QLabel(group);
    lblPublishedBy->setObjectName(QStringLiteral("lblPublishedBy"));
    lblPublishedBy->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *form = new QFormLayout(group);
    form->setVerticalSpacing(8);
    form->addRow(QString(), edLogin);
    DialogLook::addRowWithHelp(*form, QStringLiteral("File kata sandi :"), edPasswordFile, lblAddUser);
    form->addRow(QStringLiteral("Diterbitkan lewat :"), lblPublishedBy);

    QHBoxLayout *buttons = saveCancelRow(QSize(85, 28), [this] { btnSaveClick(); });
    btnSave->setIcon(ImageList::icon(ImageList::Check));
    // Neither button becomes the default that Enter presses, so finishing an edit in the field
    // does not save or close the dialog.
    for (QPushButton *button : {btnSave, btnCancel})
        button->setAutoDefault(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();
    layout->addLayout(buttons);

    placeFixed(540, 280);
    btnCancel->setFocus();
}

QString TdlgWeb::AddUserText(const QString &passwordFile)
{
    return QStringLiteral("Tambah pengguna: sudo htpasswd -B %1 NAMA\n"
                          "(file baru: tambahkan -c; server web harus dapat membacanya)")
        .arg(passwordFile);
}

void TdlgWeb::Load()
{
    const WebSettings &web = FSettings;
    edLogin->setChecked(web.Login);
    edPasswordFile->setText(web.PasswordFile);
    // An empty PublishFolder means publishing goes through the alias file, so that file is named;
    // otherwise the folder is named.
    lblPublishedBy->setText(web.PublishFolder.isEmpty()
                                ? QStringLiteral("file alias %1").arg(web.AliasFile)
                                : QStringLiteral("konfigurasi web paket, folder %1").arg(web.PublishFolder));
    showAddUser();
}

void TdlgWeb::showAddUser()
{
    const QString file = edPasswordFile->text().trimmed();
    // A blank or whitespace-only field falls back to the same default that btnSaveClick stores, so
    // the command shown names the file Save would write.
    DialogLook::setSpacedText(*lblAddUser, AddUserText(file.isEmpty() ? WebSettings::DefaultPasswordFile : file));
}

void TdlgWeb::btnSaveClick()
{
    // Before the values are loaded the controls show nothing worth storing.
    if (!ready())
        return;
    // Starting from a copy keeps every field this dialog does not edit, such as the publish folder
    // and alias file, as it was.
    WebSettings web = FSettings;
    web.Login = edLogin->isChecked();
    const QString file = edPasswordFile->text().trimmed();
    web.PasswordFile = file.isEmpty() ? WebSettings::DefaultPasswordFile : file;
    // Only IniWriteError is caught: its message is shown, FSettings keeps its old values and the
    // dialog stays open for another try.
    try {
        FSave(web);
    } catch (const IniWriteError &e) {
        FAppConfig.Error(QString::fromUtf8(e.what()));
        return;
    }
    // FSettings changes only after the saver returned, so settings() after accept holds what was
    // stored.
    FSettings = web;
    accept();
}
