#include "HttpdAliasFile.h"

#include <QDir>
#include <QSaveFile>

#include <algorithm>

namespace {

const QString WildcardCharacters = QStringLiteral("*?[]");

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

} // namespace

QString HttpdAliasFile::AliasName(int logger)
{
    return QStringLiteral("logger%1").arg(logger);
}

QString HttpdAliasFile::WebFolder(const QString &recordFolder)
{
    // "/" would hand the whole file system, with listings, to the network.
    if (!recordFolder.startsWith(u'/') || QDir::cleanPath(recordFolder) == QStringLiteral("/"))
        return {};
    if (std::any_of(recordFolder.cbegin(), recordFolder.cend(), isControl) || recordFolder.contains(QStringLiteral("${")))
        return {};
    return recordFolder.endsWith(u'/') ? recordFolder : recordFolder + u'/';
}

QString HttpdAliasFile::Quoted(const QString &argument)
{
    QString quoted = argument;
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + quoted + u'"';
}

QString HttpdAliasFile::DirectoryPattern(const QString &webFolder)
{
    if (!std::any_of(webFolder.cbegin(), webFolder.cend(), [](QChar c) { return WildcardCharacters.contains(c); }))
        return webFolder;
    // A wildcard cannot be escaped: an escaped one makes the server compare the
    // text literally, backslash and all. So each becomes "?", which matches it,
    // and a backslash, the pattern's escape, is doubled.
    QString pattern;
    for (const QChar c : webFolder) {
        if (WildcardCharacters.contains(c))
            pattern += u'?';
        else if (c == u'\\')
            pattern += QStringLiteral("\\\\");
        else
            pattern += c;
    }
    return pattern;
}

QString HttpdAliasFile::AccessLines(const QString &passwordFile)
{
    if (passwordFile.isEmpty())
        return QStringLiteral("  Require all granted\r\n");
    return QStringLiteral("  AuthType Basic\r\n"
                          "  AuthName \"%1\"\r\n"
                          "  AuthBasicProvider file\r\n"
                          "  AuthUserFile %2\r\n"
                          "  Require valid-user\r\n")
        .arg(LoginRealm, Quoted(passwordFile));
}

QByteArray HttpdAliasFile::Block(int logger, const QString &recordFolder, const QString &passwordFile)
{
    const QString folder = WebFolder(recordFolder);
    if (folder.isEmpty())
        return {};
    // Recordings are written there: nothing dropped beside them may run or
    // reconfigure the server, and no link may lead out to another's files.
    const QString lines = QStringLiteral("Alias /%1 %2\r\n"
                                         "<Directory %3>\r\n"
                                         "  Options Indexes SymLinksIfOwnerMatch\r\n"
                                         "  AllowOverride None\r\n"
                                         "%4"
                                         "</Directory>\r\n")
                              .arg(AliasName(logger), Quoted(folder), Quoted(DirectoryPattern(folder)),
                                   AccessLines(passwordFile));
    return lines.toUtf8();
}

QByteArray HttpdAliasFile::Contents(const TAppSettings &settings, const PlayerSite &site, const QString &passwordFile)
{
    QByteArray contents;
    for (int logger = 1; logger <= LoggerCount; ++logger)
        contents += Block(logger, settings.station(logger).RecordFolder, passwordFile);
    // The player has nothing to play without a published logger.
    if (!contents.isEmpty())
        contents += PlayerBlock(site, passwordFile);
    return contents;
}

QByteArray HttpdAliasFile::PlayerBlock(const PlayerSite &site, const QString &passwordFile)
{
    const QString page = WebFolder(site.PageFolder);
    if (page.isEmpty() || WebFolder(site.LoggersFile).isEmpty() || WebFolder(site.SiteFile).isEmpty())
        return {};
    // The first alias that matches wins, so loggers.json comes before the
    // page's folder. The CGI learns where its site file lies from the server,
    // never from the request; a server without mod_env still starts, and the
    // CGI then says what is missing.
    const QString lines = QStringLiteral("Alias /%1/loggers.json %2\r\n"
                                         "<Location /%1/loggers.json>\r\n"
                                         "%6"
                                         "</Location>\r\n"
                                         "Alias /%1 %3\r\n"
                                         "<Directory %4>\r\n"
                                         "  Options -Indexes +ExecCGI\r\n"
                                         "  AllowOverride None\r\n"
                                         "  DirectoryIndex index.html\r\n"
                                         "  AddHandler cgi-script .cgi\r\n"
                                         "  <IfModule env_module>\r\n"
                                         "    SetEnv AIRVAULT_SITE_FILE %5\r\n"
                                         "  </IfModule>\r\n"
                                         "%6"
                                         "</Directory>\r\n")
                              .arg(PlayerSite::AliasName, Quoted(site.LoggersFile), Quoted(page),
                                   Quoted(DirectoryPattern(page)), Quoted(site.SiteFile), AccessLines(passwordFile));
    return lines.toUtf8();
}

bool HttpdAliasFile::WriteHttpdAliasFile(const QString &fileName, const TAppSettings &settings, const PlayerSite &site,
                                         const QString &passwordFile, QString *error)
{
    // The web server may re-read the file at any moment: it sees the old one
    // or the new one, never half of it. A file the program may write in a
    // folder it may not gets written in place.
    QSaveFile file(fileName);
    file.setDirectWriteFallback(true);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(Contents(settings, site, passwordFile));
        if (file.commit())
            return true;
    }
    if (error)
        *error = file.errorString();
    return false;
}
