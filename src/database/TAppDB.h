#pragma once

#include "database/ConnectionSettings.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <functional>
#include <memory>

class TFIBDataQuery;

// The program's one connection to the MySQL server that holds the station
// database. Its settings live in section "Connection" of the configuration
// file and are read again at every Connect, so an edited file takes effect at
// the next attempt. Main thread only.
//
// Fatal errors (the server or the link is gone) close the connection, so the
// next statement connects again, and are shown to the operator through the
// error handler: one box at a time. While a box is open, later errors go to
// the activity log instead, so an outage of days cannot stack up boxes.
class TAppDB : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString ConfigFile READ ConfigFile WRITE setConfigFile)
    Q_PROPERTY(QString Server READ Server)
    Q_PROPERTY(QString Database READ Database)
    Q_PROPERTY(int Port READ Port)
    Q_PROPERTY(int Protocol READ Protocol)

public:
    using MessageHandler = std::function<void(const QString &message)>;

    // Section "Connection" as last read.
    using Settings = ConnectionSettings;

    static constexpr int DefaultPort = ConnectionSettings::DefaultPort;
    static constexpr int DefaultConnectTimeout = 3;
    static constexpr int DefaultReadWriteTimeout = 30;

    explicit TAppDB(QObject *owner = nullptr);
    ~TAppDB() override;

    const QString &ConfigFile() const { return m_configFile; }
    void setConfigFile(const QString &file) { m_configFile = file; }
    const QString &Server() const { return m_settings.Server; }
    const QString &Database() const { return m_settings.Database; }
    int Port() const { return m_settings.Port; }
    int Protocol() const { return m_settings.Protocol; }
    const Settings &settings() const { return m_settings; }
    // The live connection, for the settings dialog (host, user, database list).
    QSqlDatabase Connection() const { return m_connection; }

    // Reads section "Connection" and hands its values to the connection.
    void LoadConfig();
    // LoadConfig, then opens the connection unless it is open. Never throws.
    bool Connect();
    // Rolls back what is pending and closes; does nothing when closed.
    void Disconnect();
    bool isOpen() const { return m_connection.isOpen(); }
    // Why the last Connect failed.
    const QSqlError &lastConnectError() const { return m_lastConnectError; }

    std::unique_ptr<TFIBDataQuery> QueryCreateNew();

    // The handler shows a fatal error (a modal box). The box counts as open
    // from that call until errorBoxClosed(): a handler that blocks calls it
    // before it returns, one that shows the box without blocking calls it
    // when the operator dismisses the box.
    void setErrorHandler(MessageHandler handler) { m_errorHandler = std::move(handler); }
    void errorBoxClosed() { m_errorBoxOpen = false; }
    bool isErrorBoxOpen() const { return m_errorBoxOpen; }

    // Bounds of the waits on the server, in seconds: a dead server is found
    // within the connect time-out, a frozen one holds a statement at most for
    // the read/write time-out. They apply from the next open.
    void setTimeouts(int connectSeconds, int readWriteSeconds);

    // For queries: connects when closed, and throws DatabaseError when that
    // fails.
    void ensureConnected();
    // For queries: the one road of a failed statement. Fatal errors close the
    // connection and are reported; then the error is thrown as DatabaseError.
    [[noreturn]] void raiseError(const QSqlError &error);

    // Shows a fatal error in the box, or as an activity-log line while a box
    // is open. Also for the errors of other connections to the same server,
    // so the operator sees one box at a time whichever connection failed.
    void report(int code, const QString &message);

signals:
    void logLine(const QString &text);

private:
    QSqlError prepareSession();

    const QString m_name;
    QSqlDatabase m_connection;
    QString m_configFile = QStringLiteral("config.ini");
    Settings m_settings;
    QSqlError m_lastConnectError;
    MessageHandler m_errorHandler;
    bool m_errorBoxOpen = false;
};
