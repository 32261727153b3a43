#pragma once

#include <QString>

// The folder that the package's web configuration serves from: one link per
// published logger onto its record folder (served only where the link and
// the folder have one owner), loggers.json and the clip tool's site file,
// and what decides the login: the marker `public` (no login) or the link
// `htpasswd` onto the password file. The web server reads it as content,
// never as configuration, so the program changes it without root and
// without a restart. Each entry is replaced in one rename: a request sees
// the old entry or the new one.
class WebLinkFolder
{
public:
    static inline const QString PublicMarker = QStringLiteral("public");
    static inline const QString PasswordLink = QStringLiteral("htpasswd");

    explicit WebLinkFolder(QString folder);

    const QString &folder() const { return m_folder; }
    QString filePath(const QString &name) const;

    // Points logger `logger`'s link at `recordFolder`, or removes it for an
    // empty one. False, with `error` set, when the folder refuses.
    bool setLogger(int logger, const QString &recordFolder, QString *error) const;
    // With a password file every request needs a login; without, none.
    bool setLogin(const QString &passwordFile, QString *error) const;

private:
    bool link(const QString &name, const QString &target, QString *error) const;
    bool remove(const QString &name, QString *error) const;

    QString m_folder;
};
