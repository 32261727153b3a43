#pragma once

#include "app/TAppSettings.h"
#include "web/PlayerSite.h"

#include <QString>
#include <QStringList>

// Publishes the four record folders through the web server: rewrites its
// alias file and restarts it. Given the web player's page folder, it also
// publishes the player under /airvault/ and writes its loggers.json beside
// the alias file, a folder the program may write and the server reads. The logger settings dialog calls Publish after
// every Save, and asks at load whether the alias file is there.
class WebPublisher
{
public:
    static inline const QString MissingAliasFileText =
        QStringLiteral("File konfigurasi \"%1\" tidak ditemukan!\r\nSilahkan cek Instalasi Logger.");

    // `configFile` is config.ini, whose section "Web" is read at each call.
    explicit WebPublisher(QString configFile);

    // The installed page of the web player (share/airvault/web); empty, the
    // default, publishes no player. Main thread.
    void setPlayerFolder(const QString &pageFolder) { m_playerFolder = pageFolder; }
    // Where the player is published from, with the alias file's current place.
    PlayerSite playerSite() const;
    static inline const QString LoggersFileName = QStringLiteral("airvault-loggers.json");

    // Writes the alias file from the four loggers' record folders (and
    // loggers.json when the player is published), then starts
    // the restart command elevated when its program exists. Returns at once:
    // neither a file that cannot be written nor a restart that is missing,
    // fails or hangs is waited for or reported.
    void Publish(const TAppSettings &settings) const;

    bool AliasFileExists() const;
    // The alias file's name without its folder, as the operator is told it.
    QString AliasFileName() const;
    // The load-time warning of the logger settings dialog; empty when the
    // alias file exists.
    QString MissingAliasFileWarning() const;

    // The restart's program (with its full path) and arguments; empty when the
    // command is empty or its program is no executable here or on PATH.
    static QStringList RestartArguments(const QString &restartCommand);

private:
    QString m_configFile;
    QString m_playerFolder;
};
