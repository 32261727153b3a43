#pragma once

#include <QString>

// Where the web server takes its aliases from and how it is restarted:
// section "Web" of config.ini, which the program reads but never writes.
struct WebSettings
{
    static inline const QString Section = QStringLiteral("Web");
    static inline const QString DefaultAliasFile = QStringLiteral("/opt/lampp/alias/airvault.conf");
    static inline const QString DefaultRestartCommand = QStringLiteral("/opt/lampp/lampp reloadapache");

    QString AliasFile = DefaultAliasFile;
    // Split into arguments like an encoder command line; empty means no restart.
    QString RestartCommand = DefaultRestartCommand;

    // A missing or empty AliasFile reads as its default; a missing
    // RestartCommand as its default, an empty one as none.
    static WebSettings Load(const QString &configFile);
};
