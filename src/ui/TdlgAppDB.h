#pragma once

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
    // The values as the dialog shows them.
    struct Values
    {
        QString Server;
        int Port = 0;
        QString Database;
        QString UserName;
        QString Password;
    };

    static constexpr int ProbeTimeoutMs = 1000;

    TdlgAppDB(TAppDB &db, TAppConfig &config, QWidget *owner);

    // What "Save" does: values that differ from the connection's last loaded
    // ones (server and database names compared without regard to case), a
    // user name or a password go to the connection, and when any of them did,
    // the shown values are written to section "Connection" of `configFile`;
    // an empty password keeps the stored one.
    static void ApplyConnectionSettings(TAppDB &db, const Values &shown, const QString &configFile);

    // The hosts among `candidates` that accept a TCP connection on `port`, in
    // order and each once.
    static QStringList FindServers(const QStringList &candidates, int port, int timeoutMs);

    // The databases that the account of `shown` sees on its server, asked over
    // a connection of its own so that the program's connection keeps its
    // settings and state. Throws DatabaseError.
    static QStringList ListDatabases(const Values &shown);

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
    bool FDBServerListed = false;
    bool FDBDatabaseListed = false;
    // The password the connection held when the dialog was filled.
    QString FDBPassword;

    QComboBox *edServer;
    QSpinBox *edPort;
    QLineEdit *edUsername;
    QLineEdit *edPassword;
    QComboBox *edDatabase;
};
