/*
 * Answers the connection dialog's questions with short-lived connections. FindServers tries a TCP
 * connect to each candidate host. ListDatabases opens a temporary MySQL connection under a unique
 * name and runs SHOW DATABASES. ApplyConnectionSettings copies changed dialog values onto the
 * program's own connection and into config.ini, and Current supplies the dialog's starting values
 * from that connection.
 */
#include "database/ConnectionProbe.h"

#include "database/ConnectionSettings.h"
#include "database/DatabaseError.h"
#include "database/TAppDB.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>

#include <atomic>

ConnectionProbe::Account ConnectionProbe::Current(const TAppDB &db)
{
    const QSqlDatabase connection = db.Connection();
    return {db.Server(), db.Port(), db.Database(), connection.userName(), connection.password()};
}

QStringList ConnectionProbe::FindServers(const QStringList &candidates, int port, int timeoutMs)
{
    QStringList probed;
    QStringList found;
    for (const QString &host : candidates) {
        // Empty names are skipped, and a host listed twice in any case ("Server", "server") is
        // probed only once, so it costs one wait.
        if (host.isEmpty() || probed.contains(host, Qt::CaseInsensitive))
            continue;
        probed << host;
        QTcpSocket probe;
        probe.connectToHost(host, quint16(port));
        // An unreachable host blocks for up to `timeoutMs`, so the worst case is that time
        // multiplied by the number of distinct hosts; abort() drops the socket without a graceful
        // close.
        if (probe.waitForConnected(timeoutMs))
            found << host;
        probe.abort();
    }
    return found;
}

QStringList ConnectionProbe::ListDatabases(const Account &shown)
{
    // The atomic counter gives each call, from any thread, a distinct connection name, so
    // concurrent calls do not share or remove each other's QSqlDatabase entry.
    static std::atomic<int> count = 0;
    const QString name = QStringLiteral("airvault-database-list-%1").arg(++count);
    QStringList names;
    QSqlError error;
    {
        QSqlDatabase link = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        link.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2")
                                   .arg(TAppDB::DefaultConnectTimeout)
                                   .arg(TAppDB::DefaultReadWriteTimeout));
        link.setHostName(shown.Server);
        // A shown port of 0 connects to 3306.
        link.setPort(ConnectionSettings::effectivePort(shown.Port));
        link.setUserName(shown.UserName);
        link.setPassword(shown.Password);
        if (link.open()) {
            QSqlQuery query(link);
            if (query.exec(QStringLiteral("SHOW DATABASES"))) {
                while (query.next())
                    names << query.value(0).toString();
            } else {
                error = query.lastError();
            }
        } else {
            error = link.lastError();
        }
        link.close();
    }
    QSqlDatabase::removeDatabase(name);
    // The error is thrown only after the connection is removed, so a failure leaves no registered
    // connection behind.
    if (error.type() != QSqlError::NoError)
        throw DatabaseError(error);
    return names;
}

void ConnectionProbe::ApplyConnectionSettings(TAppDB &db, const Account &shown, const QString &configFile)
{
    QSqlDatabase connection = db.Connection();
    bool changed = false;
    // Differing fields are set on the connection. A non-empty user name or password counts as a
    // change on its own, so Save with a typed password always rewrites the file.
    if (shown.Server.compare(db.Server(), Qt::CaseInsensitive) != 0) {
        connection.setHostName(shown.Server);
        changed = true;
    }
    if (shown.Port != db.Port()) {
        connection.setPort(shown.Port);
        changed = true;
    }
    if (shown.Database.compare(db.Database(), Qt::CaseInsensitive) != 0) {
        connection.setDatabaseName(shown.Database);
        changed = true;
    }
    if (!shown.UserName.isEmpty()) {
        connection.setUserName(shown.UserName);
        changed = true;
    }
    if (!shown.Password.isEmpty()) {
        connection.setPassword(shown.Password);
        changed = true;
    }
    if (!changed)
        return;

    // Each key is replaced in section Connection or appended to it; Password is skipped when
    // empty, so the stored one stays.
    ConnectionSettings::write(configFile, QStringLiteral("Server"), shown.Server);
    ConnectionSettings::write(configFile, QStringLiteral("Database"), shown.Database);
    ConnectionSettings::write(configFile, QStringLiteral("Port"), QString::number(shown.Port));
    ConnectionSettings::write(configFile, QStringLiteral("UserName"), shown.UserName);
    if (!shown.Password.isEmpty())
        ConnectionSettings::write(configFile, QStringLiteral("Password"), shown.Password);
}
