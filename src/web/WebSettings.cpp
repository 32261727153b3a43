#include "WebSettings.h"

#include "platform/IniFile.h"

WebSettings WebSettings::Load(const QString &configFile)
{
    const IniFile ini(configFile);
    WebSettings settings;
    const QString aliasFile = ini.readString(Section, QStringLiteral("AliasFile"), DefaultAliasFile).trimmed();
    if (!aliasFile.isEmpty())
        settings.AliasFile = aliasFile;
    settings.RestartCommand = ini.readString(Section, QStringLiteral("RestartCommand"), DefaultRestartCommand).trimmed();
    return settings;
}
