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

TdlgWeb::TdlgWeb(TAppConfig &config, QWidget *owner)
    : DeferredInitDialog(owner)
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
    connect(edPasswordFile, &QLineEdit::textChanged, this, &TdlgWeb::showAddUser);
    const auto hint = [group](const char *name) {
        auto *label = new QLabel(group);
        label->setObjectName(QLatin1String(name));
        label->setFont(DialogLook::tahoma(11, false));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    lblAddUser = hint("lblAddUser");
    lblPublishedBy = hint("lblPublishedBy");
    auto *form = new QFormLayout(group);
    form->addRow(QString(), edLogin);
    form->addRow(QStringLiteral("File kata sandi :"), edPasswordFile);
    form->addRow(QString(), lblAddUser);
    form->addRow(QStringLiteral("Diterbitkan lewat :"), lblPublishedBy);

    QHBoxLayout *buttons = saveCancelRow(QSize(85, 28), [this] { btnSaveClick(); });
    btnSave->setIcon(ImageList::icon(ImageList::Check));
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
    const WebSettings web = WebSettings::Load(FAppConfig.ConfigFile());
    edLogin->setChecked(web.Login);
    edPasswordFile->setText(web.PasswordFile);
    lblPublishedBy->setText(web.PublishFolder.isEmpty()
                                ? QStringLiteral("file alias %1").arg(web.AliasFile)
                                : QStringLiteral("konfigurasi web paket, folder %1").arg(web.PublishFolder));
    showAddUser();
}

void TdlgWeb::showAddUser()
{
    const QString file = edPasswordFile->text().trimmed();
    lblAddUser->setText(AddUserText(file.isEmpty() ? WebSettings::DefaultPasswordFile : file));
    // Both lines whole: the form gives a label the height of its first.
    lblAddUser->setMinimumHeight(lblAddUser->sizeHint().height());
}

void TdlgWeb::btnSaveClick()
{
    // Before the values are loaded the controls show nothing worth storing.
    if (!ready())
        return;
    WebSettings web;
    web.Login = edLogin->isChecked();
    const QString file = edPasswordFile->text().trimmed();
    web.PasswordFile = file.isEmpty() ? WebSettings::DefaultPasswordFile : file;
    try {
        web.saveLogin(FAppConfig.ConfigFile());
    } catch (const IniWriteError &e) {
        FAppConfig.Error(QString::fromUtf8(e.what()));
        return;
    }
    emit saved();
    accept();
}
