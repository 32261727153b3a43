#pragma once

#include "ui/DeferredInitDialog.h"
#include "ui/SettingsSaver.h"
#include "web/WebSettings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class TAppConfig;

// Who may read what is published: section [Web]'s Login and PasswordFile.
// It shows how the recordings are published and how a user is added. Save
// stores both through `save`; a save that did not reach the disk is reported
// and the dialog stays open.
class TdlgWeb : public DeferredInitDialog
{
    Q_OBJECT
public:
    // `current` is shown; `config` shows the error boxes.
    TdlgWeb(WebSettings current, SettingsSaver<WebSettings> save, TAppConfig &config, QWidget *owner);

    // What is stored after a save (valid once accepted).
    const WebSettings &settings() const { return FSettings; }

    static QString AddUserText(const QString &passwordFile);

protected:
    void Load() override;

private:
    void btnSaveClick();
    void showAddUser();

    WebSettings FSettings;
    SettingsSaver<WebSettings> FSave;
    TAppConfig &FAppConfig;
    QCheckBox *edLogin;
    QLineEdit *edPasswordFile;
    QLabel *lblAddUser;
    QLabel *lblPublishedBy;
};
