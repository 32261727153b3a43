#include "WebPublisher.h"

#include "web/HttpdAliasFile.h"
#include "web/LoggersJson.h"
#include "web/WebSettings.h"

#include "platform/CommandLine.h"
#include "platform/ElevatedRun.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

WebPublisher::WebPublisher(QString configFile)
    : m_configFile(std::move(configFile))
{
}

PlayerSite WebPublisher::playerSite() const
{
    if (m_playerFolder.isEmpty())
        return {};
    const QFileInfo aliasFile(WebSettings::Load(m_configFile).AliasFile);
    return {QDir::cleanPath(QFileInfo(m_playerFolder).absoluteFilePath()),
            QDir(aliasFile.absolutePath()).filePath(LoggersFileName), QFileInfo(m_configFile).absolutePath()};
}

void WebPublisher::Publish(const TAppSettings &settings) const
{
    const WebSettings web = WebSettings::Load(m_configFile);
    const PlayerSite site = playerSite();
    // A failed write still restarts: the server keeps serving what it has.
    if (!site.PageFolder.isEmpty())
        LoggersJson::Write(site.LoggersFile, settings, QDateTime::currentDateTime().offsetFromUtc());
    HttpdAliasFile::WriteHttpdAliasFile(web.AliasFile, settings, site);
    const QStringList restart = RestartArguments(web.RestartCommand);
    if (!restart.isEmpty())
        ElevatedRun::RunElevated(restart.first(), restart.mid(1));
}

bool WebPublisher::AliasFileExists() const
{
    return QFileInfo(WebSettings::Load(m_configFile).AliasFile).isFile();
}

QString WebPublisher::AliasFileName() const
{
    return QFileInfo(WebSettings::Load(m_configFile).AliasFile).fileName();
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
    arguments.first() = CommandLine::locate(arguments.first(), QString());
    return arguments.first().isEmpty() ? QStringList() : arguments;
}
