/*
 * Chooses the settings folder for a program folder. It is the program folder itself when
 * keepsSettings() allows. Otherwise it is the per-user folder, created when needed and seeded with
 * config.ini and schedules.ini wherever the user's copy is missing. problem() checks a chosen
 * folder for the operator.
 */
#include "SettingsFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

QString withSlash(QString folder)
{
    // Every returned folder ends in a slash because callers append file names directly, as with
    // user + name.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// access() and not the permission bits: it also sees a read-only mount.
bool writable(const QString &folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

} // namespace

QString SettingsFolder::forProgram(const QString &programFolder)
{
    const QString program = withSlash(programFolder);
    if (keepsSettings(program))
        return program;
    const QString user = userFolder();
    // Created before the copies, which need the folder to exist.
    QDir().mkpath(user);
    for (const QLatin1String name : {ConfigName, SchedulesName}) {
        // A file already in the user folder is never replaced, so the operator's own edits survive
        // later starts.
        if (!QFileInfo::exists(user + name) && QFileInfo::exists(program + name))
            QFile::copy(program + name, user + name);
    }
    return user;
}

QString SettingsFolder::userFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return withSlash(base) + QStringLiteral("airvault/");
}

bool SettingsFolder::keepsSettings(const QString &programFolder)
{
    // The canonical path resolves symlinks, so a link into /usr is still caught. The added slash
    // lets /usr itself match "/usr/". A missing folder's empty canonical path becomes "/", and the
    // access check then fails.
    const QString canonical = withSlash(QFileInfo(programFolder).canonicalFilePath());
    return !canonical.startsWith(QLatin1String("/usr/")) && writable(programFolder);
}

QString SettingsFolder::problem(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return QStringLiteral("Folder pengaturan %1 tidak ada.").arg(folder);
    if (!info.isDir())
        return QStringLiteral("%1 bukan sebuah folder.").arg(folder);
    if (!writable(folder))
        return QStringLiteral("Folder pengaturan %1 tidak bisa ditulisi.").arg(folder);
    return QString();
}
