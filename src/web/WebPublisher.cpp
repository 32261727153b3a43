#include "WebPublisher.h"

#include "web/HttpdAliasFile.h"
#include "web/WebSettings.h"

#include "platform/CommandLine.h"
#include "platform/ElevatedRun.h"

#include <QFileInfo>

WebPublisher::WebPublisher(QString configFile)
    : m_configFile(std::move(configFile))
{
}

void WebPublisher::Publish(const TAppSettings &settings) const
{
    const WebSettings web = WebSettings::Load(m_configFile);
    // A failed write still restarts: the server keeps serving what it has.
    HttpdAliasFile::WriteHttpdAliasFile(web.AliasFile, settings);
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
