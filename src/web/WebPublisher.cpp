/*
 * Turns the logger settings into what the web server serves, and reports what goes wrong in
 * Publish and AnnounceAtStart through the logLine signal rather than a return value. Publish
 * reloads section "Web" and swaps each record folder for its canonical publishable path. It writes
 * the player's two JSON files when a player folder is set. It then either fills PublishFolder with
 * links, or writes the alias file and runs the restart elevated. Only the config path and the
 * player folder are kept between calls.
 */
#include "WebPublisher.h"

#include "web/HttpdAliasFile.h"
#include "web/LoggersJson.h"
#include "web/SiteFile.h"
#include "web/WebLinkFolder.h"
#include "web/WebSettings.h"

#include "platform/CommandLine.h"
#include "platform/ElevatedRun.h"
#include "platform/IniFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

// Folders that hold the system, not recordings: never served, nor anything in
// the first group.
const QStringList SystemTrees = {"/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32",
                                 "/proc", "/root", "/run", "/sbin", "/sys", "/usr"};
// Matched exactly, unlike SystemTrees: /var/log itself is refused, but /var/log/airvault or a
// folder inside /home may be published.
const QStringList SystemFolders = {"/", "/home", "/media", "/mnt", "/opt", "/srv", "/tmp", "/var", "/var/lib",
                                   "/var/log", "/var/www"};

// Expects a canonical path, so symlinks and ".." are already resolved; this account's canonical
// home folder counts too, though folders inside it do not.
bool isSystemFolder(const QString &canonical)
{
    if (SystemFolders.contains(canonical) || canonical == QDir(QDir::homePath()).canonicalPath())
        return true;
    return std::any_of(SystemTrees.cbegin(), SystemTrees.cend(), [&canonical](const QString &tree) {
        // Appending '/' keeps prefixes honest: "/usrdata" does not match "/usr", while
        // "/usr/share" does.
        return canonical == tree || canonical.startsWith(tree + u'/');
    });
}

bool passwordFileUsable(const QString &file)
{
    const QFileInfo info(file);
    return info.isAbsolute() && info.isFile() && info.size() > 0;
}

} // namespace

WebPublisher::WebPublisher(QString configFile)
    : m_configFile(std::move(configFile))
{
}

PlayerSite WebPublisher::playerSite() const
{
    return playerSite(WebSettings::Load(m_configFile));
}

PlayerSite WebPublisher::playerSite(const WebSettings &web) const
{
    if (m_playerFolder.isEmpty())
        return {};
    // The two JSON files sit beside what is published, in PublishFolder or else the alias file's
    // folder, e.g. /opt/lampp/alias/airvault-loggers.json for the default alias file.
    const QDir folder = web.PublishFolder.isEmpty() ? QFileInfo(web.AliasFile).absoluteDir() : QDir(web.PublishFolder);
    return {QDir::cleanPath(QFileInfo(m_playerFolder).absoluteFilePath()), folder.filePath(LoggersFileName),
            folder.filePath(SiteFileName)};
}

QString WebPublisher::PublishableFolder(const QString &recordFolder)
{
    if (!QDir::isAbsolutePath(recordFolder))
        return {};
    // A folder not yet recorded into is made now, so it is published at once.
    QDir().mkpath(recordFolder);
    const QFileInfo info(recordFolder);
    // canonicalFilePath is empty when the folder still does not exist, e.g. when mkpath failed, so
    // that case is refused as well.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !info.isDir() || isSystemFolder(canonical))
        return {};
    return canonical;
}

TAppSettings WebPublisher::published(const TAppSettings &settings, const WebSettings &web) const
{
    TAppSettings shown = settings;
    // A login asked for with an unusable password file blanks every folder below, so nothing is
    // served rather than served without a login.
    const bool locked = web.Login && !passwordFileUsable(web.PasswordFile);
    if (locked)
        log(NoPasswordFileText.arg(web.PasswordFile));
    for (int logger = 1; logger <= LoggerCount; ++logger) {
        QString &folder = shown.station(logger).RecordFolder;
        if (folder.trimmed().isEmpty())
            continue;
        const QString publishable = PublishableFolder(folder);
        if (publishable.isEmpty() || HttpdAliasFile::WebFolder(publishable).isEmpty())
            log(RefusedFolderText.arg(logger).arg(folder));
        // Written back through the reference: the caller gets the canonical path, or empty when
        // locked or not publishable.
        folder = locked ? QString() : publishable;
    }
    return shown;
}

WebSettings WebPublisher::loadReported() const
{
    QStringList complaints;
    const WebSettings web = WebSettings::Load(m_configFile, &complaints);
    for (const QString &line : std::as_const(complaints))
        log(line);
    return web;
}

void WebPublisher::Publish(const TAppSettings &settings) const
{
    const WebSettings web = loadReported();
    // The same `shown` feeds the JSON files and the links or alias file, so all of them agree, and
    // each refusal is logged only once.
    const TAppSettings shown = published(settings, web);
    const PlayerSite site = playerSite(web);
    if (!site.PageFolder.isEmpty()) {
        // The engine reported bad [Loudness] values when it read them.
        LoggersJson::Write(site.LoggersFile, shown, QDateTime::currentDateTime().offsetFromUtc(),
                           LoudnessSettings::load(IniFile(m_configFile), nullptr));
        SiteFile::Write(site.SiteFile, shown);
    }
    if (web.PublishFolder.isEmpty())
        publishThroughAliasFile(shown, web, site);
    else
        publishToFolder(shown, web);
}

void WebPublisher::publishToFolder(const TAppSettings &shown, const WebSettings &web) const
{
    const WebLinkFolder folder(web.PublishFolder);
    QString error;
    // Without a usable password file the login stays asked for: closed, not open.
    bool written = folder.setLogin(web.Login ? web.PasswordFile : QString(), &error);
    // The loop stops at the first failure, so `error` holds that step's reason and later loggers
    // are not touched.
    for (int logger = 1; logger <= LoggerCount && written; ++logger)
        written = folder.setLogger(logger, shown.station(logger).RecordFolder, &error);
    if (!written)
        log(UnwritableFolderText.arg(web.PublishFolder, error));
}

void WebPublisher::publishThroughAliasFile(const TAppSettings &shown, const WebSettings &web,
                                           const PlayerSite &site) const
{
    // Whether this account may write it is found by trying, never by its owner.
    QString error;
    const QString passwordFile = web.Login ? web.PasswordFile : QString();
    // On failure the restart is skipped, so the server is never reloaded after a write that did
    // not happen.
    if (!HttpdAliasFile::WriteHttpdAliasFile(web.AliasFile, shown, site, passwordFile, &error)) {
        log(UnwritableAliasFileText.arg(web.AliasFile, error));
        return;
    }
    const QStringList restart = RestartArguments(web.RestartCommand);
    if (!restart.isEmpty())
        ElevatedRun::RunElevated(restart.first(), restart.mid(1));
}

void WebPublisher::AnnounceAtStart(const TAppSettings &settings) const
{
    if (loadReported().Login)
        return;
    for (int logger = 1; logger <= LoggerCount; ++logger) {
        // Looks at the folders as configured, not their canonical form, and logs NoLoginText once,
        // at the first logger that would be served.
        if (!HttpdAliasFile::WebFolder(settings.station(logger).RecordFolder).isEmpty()) {
            log(NoLoginText);
            return;
        }
    }
}

bool WebPublisher::AliasFileExists() const
{
    const WebSettings web = WebSettings::Load(m_configFile);
    return web.PublishFolder.isEmpty() ? QFileInfo(web.AliasFile).isFile() : QFileInfo(web.PublishFolder).isDir();
}

QString WebPublisher::AliasFileName() const
{
    const WebSettings web = WebSettings::Load(m_configFile);
    return QFileInfo(web.PublishFolder.isEmpty() ? web.AliasFile : web.PublishFolder).fileName();
}

QString WebPublisher::MissingAliasFileWarning() const
{
    return AliasFileExists() ? QString() : MissingAliasFileText.arg(AliasFileName());
}

QStringList WebPublisher::RestartArguments(const QString &restartCommand)
{
    QStringList arguments = CommandLine::split(restartCommand);
    if (arguments.isEmpty())
        return {};
    // locate gives the program's full path, or empty when it is not executable; e.g.
    // "/opt/lampp/lampp reloadapache" keeps "reloadapache" as its only argument.
    arguments.first() = CommandLine::locate(arguments.first(), QString());
    return arguments.first().isEmpty() ? QStringList() : arguments;
}

void WebPublisher::log(const QString &line) const
{
    // Telling the log changes nothing a caller of a const method could see.
    emit const_cast<WebPublisher *>(this)->logLine(line);
}
