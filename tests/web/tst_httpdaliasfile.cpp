#include "app/SettingsStore.h"
#include "web/HttpdAliasFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

TAppSettings withFolders(const QStringList &folders)
{
    TAppSettings settings;
    for (int logger = 1; logger <= LoggerCount; ++logger)
        settings.station(logger).RecordFolder = folders.value(logger - 1);
    return settings;
}

TAppSettings defaultFolders()
{
    QStringList folders;
    for (int logger = 1; logger <= LoggerCount; ++logger)
        folders << SettingsStore::defaultRecordFolder(logger);
    return withFolders(folders);
}

QString block(int logger, const QString &folder)
{
    return QStringLiteral("Alias /logger%1 \"%2\"\r\n"
                          "<Directory \"%2\">\r\n"
                          "  Options Indexes SymLinksIfOwnerMatch\r\n"
                          "  AllowOverride None\r\n"
                          "  Require all granted\r\n"
                          "</Directory>\r\n")
        .arg(logger)
        .arg(folder);
}

const PlayerSite site{QStringLiteral("/usr/share/airvault/web"), QStringLiteral("/opt/lampp/alias/airvault-loggers.json"),
                      QStringLiteral("/opt/lampp/alias/airvault-site.json")};

QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

Q_DECLARE_METATYPE(PlayerSite)

class tst_HttpdAliasFile : public QObject
{
    Q_OBJECT

private slots:
    void defaultFoldersGiveFourBlocks();
    void webFolder_data();
    void webFolder();
    void awkwardNamesAreQuoted_data();
    void awkwardNamesAreQuoted();
    void unpublishedLoggersAreLeftOut();
    void writeReplacesTheFile();
    void writeFailures_data();
    void writeFailures();
    void playerFollowsTheLoggers();
    void playerNeedsPublishableFolders_data();
    void playerNeedsPublishableFolders();
    void loginGuardsEveryBlock();
};

void tst_HttpdAliasFile::defaultFoldersGiveFourBlocks()
{
    const QByteArray contents = HttpdAliasFile::Contents(defaultFolders());
    QCOMPARE(contents.count("\r\n"), 24);
    QCOMPARE(contents.count('\n'), 24);
    QVERIFY(contents.endsWith("\r\n"));
    const QList<QByteArray> lines = contents.chopped(1).split('\n');
    QCOMPARE(lines.size(), 24);
    for (int logger = 1; logger <= LoggerCount; ++logger) {
        const int first = (logger - 1) * 6;
        QCOMPARE(lines.at(first), QStringLiteral("Alias /logger%1 \"/opt/lampp/htdocs/logger%1/\"\r").arg(logger).toUtf8());
        QCOMPARE(lines.at(first + 1), QStringLiteral("<Directory \"/opt/lampp/htdocs/logger%1/\">\r").arg(logger).toUtf8());
        QCOMPARE(lines.at(first + 2), QByteArray("  Options Indexes SymLinksIfOwnerMatch\r"));
        QCOMPARE(lines.at(first + 3), QByteArray("  AllowOverride None\r"));
        QCOMPARE(lines.at(first + 4), QByteArray("  Require all granted\r"));
        QCOMPARE(lines.at(first + 5), QByteArray("</Directory>\r"));
    }
}

void tst_HttpdAliasFile::webFolder_data()
{
    QTest::addColumn<QString>("recordFolder");
    QTest::addColumn<QString>("webFolder");

    QTest::newRow("separator appended") << "/opt/lampp/htdocs/logger1" << "/opt/lampp/htdocs/logger1/";
    QTest::newRow("trailing separator kept single") << "/srv/rec/" << "/srv/rec/";
    QTest::newRow("backslash is part of a name") << R"(/srv/a\b)" << R"(/srv/a\b/)";
    QTest::newRow("trailing backslash is no separator") << R"(/srv/a\)" << R"(/srv/a\/)";
    QTest::newRow("non-ASCII") << "/srv/Siaran Pagi ü" << "/srv/Siaran Pagi ü/";
    QTest::newRow("empty is not published") << "" << "";
    QTest::newRow("the root is not published") << "/" << "";
    QTest::newRow("the root written twice") << "//" << "";
    QTest::newRow("the root reached upwards") << "/srv/.." << "";
    QTest::newRow("the root reached through a dot") << "/./" << "";
    QTest::newRow("relative") << "rec/logger1" << "";
    QTest::newRow("line break would start a new directive") << "/srv/a\nRequire all granted" << "";
    QTest::newRow("carriage return") << "/srv/a\rb" << "";
    QTest::newRow("tab") << "/srv/a\tb" << "";
    QTest::newRow("the server would expand ${}") << "/srv/${HOME}" << "";
    QTest::newRow("a lone dollar is plain") << "/srv/$5" << "/srv/$5/";
}

void tst_HttpdAliasFile::webFolder()
{
    QFETCH(QString, recordFolder);
    QFETCH(QString, webFolder);
    QCOMPARE(HttpdAliasFile::WebFolder(recordFolder), webFolder);
}

void tst_HttpdAliasFile::awkwardNamesAreQuoted_data()
{
    QTest::addColumn<QString>("recordFolder");
    QTest::addColumn<QString>("aliasLine");
    QTest::addColumn<QString>("directoryLine");

    QTest::newRow("spaces") << "/srv/Radio Satu" << R"(Alias /logger2 "/srv/Radio Satu/")"
                            << R"(<Directory "/srv/Radio Satu/">)";
    QTest::newRow("double quotes") << R"(/srv/Siaran "Pagi")" << R"(Alias /logger2 "/srv/Siaran \"Pagi\"/")"
                                   << R"(<Directory "/srv/Siaran \"Pagi\"/">)";
    QTest::newRow("backslashes") << R"(/srv/a\b\\c)" << R"(Alias /logger2 "/srv/a\\b\\\\c/")"
                                 << R"(<Directory "/srv/a\\b\\\\c/">)";
    QTest::newRow("backslash before a quote") << R"(/srv/x\"y)" << R"(Alias /logger2 "/srv/x\\\"y/")"
                                              << R"(<Directory "/srv/x\\\"y/">)";
    QTest::newRow("non-ASCII") << "/srv/Berita Malam ü é" << "Alias /logger2 \"/srv/Berita Malam ü é/\""
                               << "<Directory \"/srv/Berita Malam ü é/\">";
    QTest::newRow("angle bracket") << "/srv/a>b" << R"(Alias /logger2 "/srv/a>b/")" << R"(<Directory "/srv/a>b/">)";
    QTest::newRow("format placeholders stay") << "/srv/%1 %2 %s" << R"(Alias /logger2 "/srv/%1 %2 %s/")"
                                              << R"(<Directory "/srv/%1 %2 %s/">)";
    // Directory takes these as wildcards; "?" matches each of them.
    QTest::newRow("wildcards") << "/srv/rec [1] *?" << R"(Alias /logger2 "/srv/rec [1] *?/")"
                               << R"(<Directory "/srv/rec ?1? ??/">)";
    // Among wildcards a backslash escapes, so it is doubled before quoting.
    QTest::newRow("wildcard and backslash") << R"(/srv/a\[1])" << R"(Alias /logger2 "/srv/a\\[1]/")"
                                            << R"(<Directory "/srv/a\\\\?1?/">)";
}

void tst_HttpdAliasFile::awkwardNamesAreQuoted()
{
    QFETCH(QString, recordFolder);
    QFETCH(QString, aliasLine);
    QFETCH(QString, directoryLine);
    const QList<QByteArray> lines = HttpdAliasFile::Block(2, recordFolder).split('\n');
    QCOMPARE(lines.size(), 7); // six lines and what follows the last break
    QCOMPARE(QString::fromUtf8(lines.at(0)), aliasLine + u'\r');
    QCOMPARE(QString::fromUtf8(lines.at(1)), directoryLine + u'\r');
}

void tst_HttpdAliasFile::unpublishedLoggersAreLeftOut()
{
    const TAppSettings settings = withFolders({"/srv/one", "", "/", "/srv/four/"});
    const QByteArray expected = (block(1, "/srv/one/") + block(4, "/srv/four/")).toUtf8();
    QCOMPARE(HttpdAliasFile::Contents(settings), expected);
    QCOMPARE(HttpdAliasFile::Contents(withFolders({"", "", "", ""})), QByteArray());
}

void tst_HttpdAliasFile::writeReplacesTheFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("airvault.conf"));
    QFile earlier(name);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write(QByteArray(4096, '#'));
    earlier.close();

    const TAppSettings settings = withFolders({"/srv/1", "/srv/2", "/srv/3", "/srv/4"});
    QVERIFY(HttpdAliasFile::WriteHttpdAliasFile(name, settings));
    QCOMPARE(readFile(name), HttpdAliasFile::Contents(settings));

    // Every logger unpublished leaves an empty file, not the earlier one.
    QVERIFY(HttpdAliasFile::WriteHttpdAliasFile(name, withFolders({})));
    QCOMPARE(readFile(name), QByteArray());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"airvault.conf"});
}

void tst_HttpdAliasFile::writeFailures_data()
{
    QTest::addColumn<QString>("relativeName");
    QTest::newRow("folder missing") << "missing/airvault.conf";
    QTest::newRow("name is a folder") << "folder";
    QTest::newRow("folder is a file") << "plain/airvault.conf";
    QTest::newRow("empty name") << "";
}

void tst_HttpdAliasFile::writeFailures()
{
    QFETCH(QString, relativeName);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QFile plain(dir.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();

    const QString name = relativeName.isEmpty() ? QString() : dir.filePath(relativeName);
    QVERIFY(!HttpdAliasFile::WriteHttpdAliasFile(name, defaultFolders()));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{"folder", "plain"}));
    QVERIFY(QDir(dir.filePath(QStringLiteral("folder"))).isEmpty());
}

// loggers.json before the page (the first alias that matches wins), CGI in
// the page's folder, and the site file set by the server.
void tst_HttpdAliasFile::playerFollowsTheLoggers()
{
    const QByteArray player = "Alias /airvault/loggers.json \"/opt/lampp/alias/airvault-loggers.json\"\r\n"
                              "<Location /airvault/loggers.json>\r\n"
                              "  Require all granted\r\n"
                              "</Location>\r\n"
                              "Alias /airvault \"/usr/share/airvault/web/\"\r\n"
                              "<Directory \"/usr/share/airvault/web/\">\r\n"
                              "  Options -Indexes +ExecCGI\r\n"
                              "  AllowOverride None\r\n"
                              "  DirectoryIndex index.html\r\n"
                              "  AddHandler cgi-script .cgi\r\n"
                              "  <IfModule env_module>\r\n"
                              "    SetEnv AIRVAULT_SITE_FILE \"/opt/lampp/alias/airvault-site.json\"\r\n"
                              "  </IfModule>\r\n"
                              "  Require all granted\r\n"
                              "</Directory>\r\n";
    QCOMPARE(HttpdAliasFile::PlayerBlock(site), player);
    const TAppSettings settings = withFolders({"", "/srv/rec2", "", ""});
    QCOMPARE(HttpdAliasFile::Contents(settings, site), block(2, QStringLiteral("/srv/rec2/")).toUtf8() + player);
    // Removed with the loggers' aliases: nothing to play, no player.
    QCOMPARE(HttpdAliasFile::Contents(withFolders({"", "", "", ""}), site), QByteArray());
    QCOMPARE(HttpdAliasFile::Contents(settings), block(2, QStringLiteral("/srv/rec2/")).toUtf8());
}

void tst_HttpdAliasFile::playerNeedsPublishableFolders_data()
{
    QTest::addColumn<PlayerSite>("bad");
    QTest::newRow("no page") << PlayerSite{QString(), site.LoggersFile, site.SiteFile};
    QTest::newRow("relative page") << PlayerSite{QStringLiteral("share/airvault/web"), site.LoggersFile, site.SiteFile};
    QTest::newRow("page at the root") << PlayerSite{QStringLiteral("/"), site.LoggersFile, site.SiteFile};
    QTest::newRow("page with a variable") << PlayerSite{QStringLiteral("/srv/${HOME}"), site.LoggersFile, site.SiteFile};
    QTest::newRow("no loggers file") << PlayerSite{site.PageFolder, QString(), site.SiteFile};
    QTest::newRow("no site file") << PlayerSite{site.PageFolder, site.LoggersFile, QString()};
    QTest::newRow("site file with a line break") << PlayerSite{site.PageFolder, site.LoggersFile, QStringLiteral("/srv/\nsite.json")};
}

void tst_HttpdAliasFile::playerNeedsPublishableFolders()
{
    QFETCH(PlayerSite, bad);
    QCOMPARE(HttpdAliasFile::PlayerBlock(bad), QByteArray());
}

QTEST_GUILESS_MAIN(tst_HttpdAliasFile)
#include "tst_httpdaliasfile.moc"

// With a password file, every alias asks for a login against it: none is left open.
void tst_HttpdAliasFile::loginGuardsEveryBlock()
{
    const QString passwordFile = QStringLiteral("/etc/airvault/htpasswd");
    const QByteArray contents =
        HttpdAliasFile::Contents(withFolders({"/srv/rec1", "", "/srv/rec3", ""}), site, passwordFile);
    QVERIFY(!contents.contains("Require all granted"));
    const QByteArray guard = "  AuthType Basic\r\n"
                             "  AuthName \"Airvault\"\r\n"
                             "  AuthBasicProvider file\r\n"
                             "  AuthUserFile \"/etc/airvault/htpasswd\"\r\n"
                             "  Require valid-user\r\n";
    // Two record folders, loggers.json and the page with its CGI.
    QCOMPARE(contents.count(guard), 4);
    QCOMPARE(contents.count("<Directory ") + contents.count("<Location "), 4);
}
