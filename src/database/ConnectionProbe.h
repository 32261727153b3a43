#pragma once

#include <QString>
#include <QStringList>

class TAppDB;

// What the connection dialog asks of the network before the program uses a
// server: which hosts answer on the port and which databases an account
// sees. Both wait on the network, so the dialog asks them on a worker. And
// Save's rule for the program's own connection.
class ConnectionProbe
{
public:
    // The values as the dialog shows them.
    struct Account
    {
        QString Server;
        int Port = 0;
        QString Database;
        QString UserName;
        QString Password;
    };

    // The program's connection as last loaded, its account's password too.
    static Account Current(const TAppDB &db);

    // The hosts among `candidates` that accept a TCP connection on `port`, in
    // order and each once.
    static QStringList FindServers(const QStringList &candidates, int port, int timeoutMs);

    // The databases that the account of `shown` sees on its server, asked over
    // a connection of its own so that the program's connection keeps its
    // settings and state. Any thread. Throws DatabaseError.
    static QStringList ListDatabases(const Account &shown);

    // What "Save" does: values that differ from the connection's last loaded
    // ones (server and database names compared without regard to case), a
    // user name or a password go to the connection, and when any of them did,
    // the shown values are written to section "Connection" of `configFile`;
    // an empty password keeps the stored one.
    static void ApplyConnectionSettings(TAppDB &db, const Account &shown, const QString &configFile);
};
