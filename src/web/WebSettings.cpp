/*
 * Reads and writes section "Web" of config.ini through IniFile. Each string is trimmed and kept
 * only when it has a value, so the struct's defaults stand for missing or blank entries.
 */
#include "WebSettings.h"

#include "platform/IniFile.h"

#include <QFileInfo>

namespace {
const QString LoginKey = QStringLiteral("Login");
const QString PasswordFileKey = QStringLiteral("PasswordFile");
const QString AliasFileKey = QStringLiteral("AliasFile");
const QString PublishFolderKey = QStringLiteral("PublishFolder");
} // namespace

WebSettings WebSettings::Load(const QString &configFile, QStringList *complaints)
{
    const IniFile ini(configFile);
    WebSettings settings;
    const QString aliasFile = ini.readString(Section, AliasFileKey, QString()).trimmed();
    if (!aliasFile.isEmpty())
        settings.AliasFile = aliasFile;
    settings.RestartCommand = ini.readString(Section, QStringLiteral("RestartCommand"), DefaultRestartCommand).trimmed();

    settings.Login = ini.readRanged(Section, LoginKey, 0, 0, 1, complaints) == 1;
    const QString passwordFile = ini.readString(Section, PasswordFileKey, QString()).trimmed();
    if (!passwordFile.isEmpty())
        settings.PasswordFile = passwordFile;

    // This default marks a missing key. A PublishFolder that is present but empty, meaning the
    // alias file, is told apart from an absent one, which falls back to the package folder when no
    // AliasFile is set.
    const QString unset = QStringLiteral("\x01");
    const QString publishFolder = ini.readString(Section, PublishFolderKey, unset).trimmed();
    if (publishFolder != unset)
        settings.PublishFolder = publishFolder;
    else if (aliasFile.isEmpty() && QFileInfo(PackagePublishFolder).isDir())
        settings.PublishFolder = PackagePublishFolder;
    return settings;
}

void WebSettings::saveLogin(const QString &configFile) const
{
    IniFile(configFile).writeEntries({IniFile::entry(Section, LoginKey, Login ? 1 : 0),
                                      {Section, PasswordFileKey, PasswordFile}});
}
