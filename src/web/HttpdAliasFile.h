#pragma once

#include "app/TAppSettings.h"
#include "web/PlayerSite.h"

#include <QByteArray>
#include <QString>

// The web server's alias file: for each logger in turn, an alias /loggerN onto
// its record folder and a Directory block that lists and serves that folder;
// then, when any logger is published, the web player under /airvault/.
class HttpdAliasFile
{
public:
    static QString AliasName(int logger);

    // The record folder as the web server gets it, with a trailing "/"; empty
    // when the folder must not or cannot be published: empty, not absolute,
    // the root itself, or holding what the server's configuration cannot
    // express (control characters, "${", which it would expand).
    static QString WebFolder(const QString &recordFolder);

    // A double-quoted argument of the server's configuration.
    static QString Quoted(const QString &argument);

    // What a Directory section must name to match exactly `webFolder`: the
    // server takes "*", "?", "[" and "]" there as wildcards.
    static QString DirectoryPattern(const QString &webFolder);

    static inline const QString LoginRealm = QStringLiteral("Airvault");

    // Who may read what is published: anyone when `passwordFile` is empty,
    // otherwise a user of that htpasswd file by basic authentication.
    static QString AccessLines(const QString &passwordFile);

    // The lines of one logger (empty when its folder is not published), and
    // of all four in logger order followed by the player's block, each line
    // ended by CR LF.
    static QByteArray Block(int logger, const QString &recordFolder, const QString &passwordFile = {});
    static QByteArray Contents(const TAppSettings &settings, const PlayerSite &site = {},
                               const QString &passwordFile = {});

    // The player's page with its CGI, and loggers.json, under /airvault/;
    // empty when a folder cannot be published.
    static QByteArray PlayerBlock(const PlayerSite &site, const QString &passwordFile = {});

    // Replaces the file as a whole; false, with why in `error`, when it could
    // not be written.
    static bool WriteHttpdAliasFile(const QString &fileName, const TAppSettings &settings, const PlayerSite &site = {},
                                    const QString &passwordFile = {}, QString *error = nullptr);
};
