#pragma once

#include <QString>

// Where the web player's page, its list of loggers and the clip tool's site
// file lie, as the web server's alias /airvault/ maps them. An empty page
// folder publishes no player.
struct PlayerSite
{
    QString PageFolder;  // the installed page with clip.cgi
    QString LoggersFile; // loggers.json, which the program rewrites at each Save
    QString SiteFile;    // airvault-site.json, which the clip tool reads instead of config.ini

    static inline const QString AliasName = QStringLiteral("airvault");
};
