#pragma once

#include "database/ConnectionProbe.h"
#include "platform/TaskQueue.h"
#include "ui/DeferredInitDialog.h"
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TAppConfig;
class TAppDB;

// Lets the operator correct the MySQL connection settings when the program
// cannot connect at start-up. It never connects the program itself: saved
// values take effect at the next connection attempt.
class TdlgAppDB : public DeferredInitDialog
{
    Q_OBJECT
public:
    using Values = ConnectionProbe::Account;

    static constexpr int ProbeTimeoutMs = 1000;
    // Why the database list could not be read, as its tooltip says.
    static const QString UnlistedText;

    TdlgAppDB(TAppDB &db, TAppConfig &config, QWidget *owner);

    // The dialog still waits on the network for a list.
    bool busy() const { return FTasks.busy(); }

    Values shownValues() const;

protected:
    void Load() override;

private:
    void ShowConnectionSettings();
    void ListServers();
    void ListDatabaseNames();
    void btnSaveClick();
    static void replaceItems(QComboBox *combo, const QStringList &items);

    TAppDB &FDB;
    TAppConfig &FAppConfig;
    bool FDBDatabaseListed = false;
    bool FServersAsked = false;
    bool FDatabasesAsked = false;
    // The password the connection held when the dialog was filled.
    QString FDBPassword;

    QComboBox *edServer;
    QSpinBox *edPort;
    QLineEdit *edUsername;
    QLineEdit *edPassword;
    QComboBox *edDatabase;
    // Last: it goes first, so no answer reaches a dialog that is gone.
    TaskQueue FTasks{TaskQueue::Mode::OwnThread, "connection"};
};
