/*
 * Maintains the entries of the folder the web server serves, using POSIX calls. A symlink named
 * after each logger's alias points at its record folder, and the login is set either by a "public"
 * marker file or by an "htpasswd" symlink onto the password file. link builds each symlink under a
 * temporary dot-name and renames it over the final name. remove treats an entry that is already
 * gone as success.
 */
#include "WebLinkFolder.h"

#include "web/HttpdAliasFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

QString systemError()
{
    // errno is read at the time of the call, so this must run right after the failing system call.
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

WebLinkFolder::WebLinkFolder(QString folder)
    : m_folder(std::move(folder))
{
}

QString WebLinkFolder::filePath(const QString &name) const
{
    return QDir(m_folder).filePath(name);
}

bool WebLinkFolder::setLogger(int logger, const QString &recordFolder, QString *error) const
{
    const QString name = HttpdAliasFile::AliasName(logger);
    // An empty record folder removes the logger's link instead of pointing it anywhere.
    return recordFolder.isEmpty() ? remove(name, error) : link(name, recordFolder, error);
}

bool WebLinkFolder::setLogin(const QString &passwordFile, QString *error) const
{
    if (passwordFile.isEmpty()) {
        // The marker goes first: between the two steps nothing is open that was closed.
        QFile marker(filePath(PublicMarker));
        // An existing marker is left untouched. Opening a missing one for writing creates it
        // empty. The error pointer must be non-null.
        if (!marker.exists() && !marker.open(QIODevice::WriteOnly)) {
            *error = marker.errorString();
            return false;
        }
        // A password link that is already absent counts as success.
        return remove(PasswordLink, error);
    }
    // The password link is in place before the marker goes. If linking fails, the marker stays and
    // the folder stays without login.
    return link(PasswordLink, passwordFile, error) && remove(PublicMarker, error);
}

bool WebLinkFolder::link(const QString &name, const QString &target, QString *error) const
{
    // For logger 1 the temporary name is ".logger1.new", in the same folder, so the rename never
    // crosses file systems.
    const QByteArray temporary = QFile::encodeName(filePath(QLatin1Char('.') + name + QStringLiteral(".new")));
    ::unlink(temporary.constData());
    // rename replaces an existing entry of that name in one step, so a reader finds either the old
    // link or the new one.
    if (::symlink(QFile::encodeName(target).constData(), temporary.constData()) != 0
        || ::rename(temporary.constData(), QFile::encodeName(filePath(name)).constData()) != 0) {
        *error = systemError();
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

bool WebLinkFolder::remove(const QString &name, QString *error) const
{
    // A missing entry (ENOENT) counts as removed. Any other failure is reported.
    if (::unlink(QFile::encodeName(filePath(name)).constData()) != 0 && errno != ENOENT) {
        *error = systemError();
        return false;
    }
    return true;
}
