#pragma once

#include "ui/DeferredInitDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class TAppConfig;

// Who may read what is published: section [Web]'s Login and PasswordFile.
// It shows how the recordings are published and how a user is added. Save
// writes both keys in one replacement of the file; a save that did not reach
// the disk is reported and the dialog stays open.
class TdlgWeb : public DeferredInitDialog
{
    Q_OBJECT
public:
    // `config` names config.ini and shows the error boxes.
    TdlgWeb(TAppConfig &config, QWidget *owner);

    static QString AddUserText(const QString &passwordFile);

signals:
    // config.ini holds the new values: what is published must follow them.
    void saved();

protected:
    void Load() override;

private:
    void btnSaveClick();
    void showAddUser();

    TAppConfig &FAppConfig;
    QCheckBox *edLogin;
    QLineEdit *edPasswordFile;
    QLabel *lblAddUser;
    QLabel *lblPublishedBy;
};
