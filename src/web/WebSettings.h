#pragma once

#include <QString>
#include <QStringList>

class IniFile;

// How the record folders are published: section "Web" of config.ini. Either
// through the folder the package's web configuration serves (links the
// program keeps there, no restart), or through an alias file that the web
// server includes and a restart command, as under XAMPP.
struct WebSettings
{
    static inline const QString Section = QStringLiteral("Web");
    static inline const QString DefaultAliasFile = QStringLiteral("/opt/lampp/alias/airvault.conf");
    static inline const QString DefaultRestartCommand = QStringLiteral("/opt/lampp/lampp reloadapache");
    static inline const QString DefaultPasswordFile = QStringLiteral("/etc/airvault/htpasswd");
    // Where the installed package's web configuration takes what is published from.
    static inline const QString PackagePublishFolder = QStringLiteral("/var/lib/airvault/web");

    QString AliasFile = DefaultAliasFile;
    // Split into arguments like an encoder command line; empty means no restart.
    QString RestartCommand = DefaultRestartCommand;
    // Everything published asks for a login against PasswordFile (htpasswd, bcrypt).
    bool Login = false;
    QString PasswordFile = DefaultPasswordFile;
    // Empty: the alias file publishes.
    QString PublishFolder;

    // A missing or empty AliasFile reads as its default; a missing
    // RestartCommand as its default, an empty one as none. Login is 0 or 1;
    // anything else reads as 0 with a line in `complaints`. A missing
    // PublishFolder is the package's folder when it exists and no AliasFile
    // is set; an empty one means the alias file.
    static WebSettings Load(const QString &configFile, QStringList *complaints = nullptr);
    // Login and PasswordFile, in one replacement of the file. Throws IniWriteError.
    void saveLogin(const QString &configFile) const;
};
