#pragma once

#include <QString>
#include <QStringList>

// Section "Connection" of config.ini. Its one key table is what the database
// connection reads, what the settings dialog writes and what set-up tools
// name, so a key is spelled in one place only.
//
// Integers are decimal or hexadecimal ("0x" or "$"); a missing key or an
// unreadable value reads as its default. Only server, database, port, user
// and password reach the connection; the other keys are kept as read.
struct ConnectionSettings
{
    QString Server = QStringLiteral("localhost");
    QString Database;
    int Protocol = 0;
    int Port = 0;
    QString UserName = QStringLiteral("root");
    QString Password;
    int DefaultSortType = 1;
    bool DisconnectedMode = false;
    bool EnableBCD = false;
    bool EnableFMTBCD = false;
    bool LocalFailover = false;
    bool Pooling = false;
    int PoolingConnectionLifetime = 0;
    int PoolingMaxPoolSize = 100;
    int PoolingMinPoolSize = 0;
    bool PoolingValidate = false;

    static const QString Section;
    static constexpr int DefaultPort = 3306;

    // 0 stands for the MySQL default port.
    static int effectivePort(int port) { return port == 0 ? DefaultPort : port; }

    static ConnectionSettings load(const QString &configFile);

    // The keys in the order the connection reads them.
    static QStringList keys();
    // The key as the table spells it; empty when the table has no such key
    // (compared without case, as the file's keys are).
    static QString keyName(const QString &key);
    // Writes one key of the table into the section, appended to the section
    // when new. False for a key outside the table; IniWriteError when the
    // file cannot be written.
    static bool write(const QString &configFile, const QString &key, const QString &value);
};
