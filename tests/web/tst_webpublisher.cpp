// Settings, warning and bad input of the web publishing; the real web server
// is in tst_webpublishingreal.
#include "platform/IniFile.h"
#include "web/HttpdAliasFile.h"
#include "web/LoggersJson.h"
#include "web/SiteFile.h"
#include "web/WebPublisher.h"
#include "web/WebSettings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing file compares
// equal to an empty one; the checks on an unwritten alias file rely on that.
QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives every logger from 1 to LoggerCount inclusive the folder <root>/loggerN, e.g. root /t gives
// /t/logger1, /t/logger2 and so on; the folders themselves are not created here.
TAppSettings recordFolders(const QString &root)
{
    TAppSettings settings;
    for (int logger = 1; logger <= LoggerCount; ++logger)
        settings.station(logger).RecordFolder = QStringLiteral("%1/logger%2").arg(root).arg(logger);
    return settings;
}

} // namespace

// Tests WebSettings, WebPublisher and LoggersJson::OffsetText without a running web server; every
// test shares one temporary folder of scripts, while init gives each test and each row a fresh
// config.ini, alias file and restart log.
class tst_WebPublisher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Puts back the PATH saved in initTestCase, so the prepended script folder does not outlive
    // this test case.
    void cleanupTestCase() { qputenv("PATH", m_oldPath); }
    void init();
    // QtTest runs each _data slot first and then the slot of the same name once per row, with init
    // before each row.
    void settings_data();
    void settings();
    void missingAliasFileWarning();
    void restartArguments_data();
    void restartArguments();
    void restartRunsAfterWritingAndWithItsArguments();
    void unwritableAliasFileIsReportedAndNothingRestarts_data();
    void unwritableAliasFileIsReportedAndNothingRestarts();
    void publishableFolder_data();
    void publishableFolder();
    void loginWithoutPasswordFilePublishesNothing();
    void publishFolderGetsLinksAndTheLogin();
    void startTellsOfAnOpenWebSide();
    void aliasIsWrittenWhateverTheRestart_data();
    void aliasIsWrittenWhateverTheRestart();
    void hangingRestartIsNotWaitedFor();
    void configIsNeverWritten();
    void publishesThePlayer();
    void offsetText_data();
    void offsetText();

private:
    // Resolves a name inside the temporary folder, which is the root of every file these tests
    // touch.
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    void writeScript(const QString &name, const QByteArray &body);
    void writeWeb(const QString &aliasFile, const QString &restartCommand);

    // Holds config.ini, the scripts, the alias folder and the record folders; it is deleted with
    // the object at the end of the run.
    QTemporaryDir m_dir;
    QString m_config;
    // PATH as it was before initTestCase prepended the folder of restart-probe.
    QByteArray m_oldPath;
    // Set once in initTestCase; its path contains spaces on purpose, so a restart command naming
    // it must be quoted.
    QString m_recorder; // writes its arguments and the alias file it saw to <dir>/restart.log
};

void tst_WebPublisher::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("alias")));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("with space")));
    // Both the folder and the file name contain a space, which tests how the restart command is
    // split into a program and its arguments.
    m_recorder = path(QStringLiteral("with space/record restart.sh"));
    // Writes each argument on its own line, then the alias file as it was when the script ran,
    // into a .tmp file that is then renamed; the log therefore appears only when complete, and the
    // tests wait for it to exist.
    writeScript(m_recorder, "#!/bin/sh\n"
                            "log=\"$(dirname \"$0\")/../restart.log\"\n"
                            "{ printf '%s\\n' \"$@\"; cat \"$(dirname \"$0\")/../alias/airvault.conf\"; } > \"$log.tmp\"\n"
                            "mv \"$log.tmp\" \"$log\"\n");
    // Writes its pid to the file named by its first argument, using the same tmp-then-rename step,
    // then execs sleep so that pid stays the running process for 30 seconds.
    writeScript(path(QStringLiteral("hang.sh")), "#!/bin/sh\necho $$ > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"; exec sleep 30\n");
    // A restart that starts but fails, with exit status 3.
    writeScript(path(QStringLiteral("fail.sh")), "#!/bin/sh\nexit 3\n");
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("path")));
    // An empty executable that can only be found through PATH, for the "found on PATH" row.
    writeScript(path(QStringLiteral("path/restart-probe")), "#!/bin/sh\n");
    m_oldPath = qgetenv("PATH");
    // Prepends the script folder, so the bare name restart-probe resolves there first.
    qputenv("PATH", QFile::encodeName(path(QStringLiteral("path"))) + ':' + m_oldPath);
    // Written without the execute bit: it is used as a non-executable restart program, as a file
    // where a folder is expected and as a publish folder that is a file.
    QFile notExecutable(path(QStringLiteral("plain.sh")));
    QVERIFY(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.write("#!/bin/sh\n");
}

void tst_WebPublisher::init()
{
    m_config = path(QStringLiteral("config.ini"));
    // Removing the config makes every test start from the defaults; the "no file" row of settings
    // depends on this.
    QFile::remove(m_config);
    QFile::remove(path(QStringLiteral("alias/airvault.conf")));
    // Without this, a restart.log left by an earlier test would satisfy the QTRY waits before this
    // test's restart ran.
    QFile::remove(path(QStringLiteral("restart.log")));
}

void tst_WebPublisher::writeScript(const QString &name, const QByteArray &body)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(body);
    // Closing first flushes the body to disk before the permissions change.
    file.close();
    // Adds the owner execute bit and keeps the permissions the file already had.
    QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
}

// Sets both web keys in the Web section of m_config, which every WebPublisher in these tests
// reads.
void tst_WebPublisher::writeWeb(const QString &aliasFile, const QString &restartCommand)
{
    IniFile ini(m_config);
    ini.writeString(WebSettings::Section, QStringLiteral("AliasFile"), aliasFile);
    ini.writeString(WebSettings::Section, QStringLiteral("RestartCommand"), restartCommand);
}

void tst_WebPublisher::settings_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("aliasFile");
    QTest::addColumn<QString>("restartCommand");

    // Expected whenever a key is absent, whether the file, the section or the key is missing.
    const QString defaultAlias = QStringLiteral("/opt/lampp/alias/airvault.conf");
    const QString defaultRestart = QStringLiteral("/opt/lampp/lampp reloadapache");
    QTest::newRow("no file") << QByteArray() << defaultAlias << defaultRestart;
    // CRLF line ends and an unrelated section must still leave both defaults in place.
    QTest::newRow("no section") << QByteArray("[AppSettings]\r\nFolderMode=0\r\n") << defaultAlias << defaultRestart;
    // Both the section and the key names are matched without regard to case.
    QTest::newRow("both keys, any case")
        << QByteArray("[web]\nALIASFILE=/etc/apache2/conf-enabled/airvault.conf\nrestartcommand=apachectl graceful\n")
        << "/etc/apache2/conf-enabled/airvault.conf"
        << "apachectl graceful";
    // The two keys treat an empty value differently: an empty AliasFile falls back to the default,
    // while an empty RestartCommand stays empty and means no restart.
    QTest::newRow("empty alias file reads as the default, empty restart as none")
        << QByteArray("[Web]\nAliasFile=\nRestartCommand=\n") << defaultAlias << "";
    // Values are trimmed at both ends, so "  /a/b.conf  " becomes "/a/b.conf", while the inner
    // blank of "x y" is kept.
    QTest::newRow("blanks around values") << QByteArray("[Web]\nAliasFile=  /a/b.conf  \nRestartCommand= x y \n")
                                          << "/a/b.conf"
                                          << "x y";
}

void tst_WebPublisher::settings()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, aliasFile);
    QFETCH(QString, restartCommand);
    // An empty config column leaves no file at all, because init has removed it.
    if (!config.isEmpty()) {
        QFile file(m_config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(config);
    }
    const WebSettings web = WebSettings::Load(m_config);
    QCOMPARE(web.AliasFile, aliasFile);
    QCOMPARE(web.RestartCommand, restartCommand);
}

void tst_WebPublisher::missingAliasFileWarning()
{
    // The publisher is made before writeWeb runs, so the checks below pass only if the settings
    // are read again at each call and not only at construction.
    const WebPublisher publisher(m_config);
    // With no config, this is the file-name part of the default alias path.
    QCOMPARE(publisher.AliasFileName(), QStringLiteral("airvault.conf"));

    writeWeb(path(QStringLiteral("alias/station.conf")), QString());
    QVERIFY(!publisher.AliasFileExists());
    QCOMPARE(publisher.MissingAliasFileWarning(),
             QStringLiteral("File konfigurasi \"station.conf\" tidak ditemukan!\r\nSilahkan cek Instalasi Logger."));

    // A folder of that name is no alias file either.
    QVERIFY(QDir().mkpath(path(QStringLiteral("alias/station.conf"))));
    // A folder with the alias file's name does not count as an existing alias file.
    QVERIFY(!publisher.AliasFileExists());
    QVERIFY(QDir().rmdir(path(QStringLiteral("alias/station.conf"))));

    // An empty restart command means no restart, so this only writes the alias file; after that
    // the warning is empty.
    publisher.Publish(recordFolders(path(QStringLiteral("rec"))));
    QVERIFY(publisher.AliasFileExists());
    QCOMPARE(publisher.MissingAliasFileWarning(), QString());
}

void tst_WebPublisher::restartArguments_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("arguments"); // $D stands for the temp folder

    // A bare program name is resolved through PATH into an absolute path, and the remaining words
    // become its arguments.
    QTest::newRow("found on PATH") << "restart-probe graceful" << QStringList{"$D/path/restart-probe", "graceful"};
    // Double quotes keep the spaces inside the program path and inside the argument "a b".
    QTest::newRow("quoted path with a space") << R"("$D/with space/record restart.sh" -k "a b")"
                                              << QStringList{"$D/with space/record restart.sh", "-k", "a b"};
    // This row and every later one give an empty list, meaning there is nothing to run.
    QTest::newRow("missing program") << "/nonexistent/lampp reloadapache" << QStringList{};
    QTest::newRow("not executable") << "$D/plain.sh" << QStringList{};
    QTest::newRow("a folder") << "$D/alias" << QStringList{};
    QTest::newRow("not on PATH") << "no-such-restart-program" << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("blanks") << "   " << QStringList{};
}

void tst_WebPublisher::restartArguments()
{
    QFETCH(QString, command);
    QFETCH(QStringList, arguments);
    // $D is replaced in both the command and the expected list, because the temporary path is
    // known only at run time.
    command.replace(QStringLiteral("$D"), m_dir.path());
    arguments.replaceInStrings(QStringLiteral("$D"), m_dir.path());
    QCOMPARE(WebPublisher::RestartArguments(command), arguments);
}

// The restart sees the new alias file: it is written before the restart starts.
void tst_WebPublisher::restartRunsAfterWritingAndWithItsArguments()
{
    // The recorder's path is quoted because it contains spaces; "two words" must reach it as a
    // single argument.
    writeWeb(path(QStringLiteral("alias/airvault.conf")), QStringLiteral("\"%1\" -k \"two words\"").arg(m_recorder));
    const TAppSettings settings = recordFolders(path(QStringLiteral("rec")));
    WebPublisher(m_config).Publish(settings);

    const QString log = path(QStringLiteral("restart.log"));
    // Publish does not wait for the restart, so the test polls for the log for up to 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), 10000);
    // The log holds the two arguments and then the alias file as the script saw it; a match shows
    // the file was written before the restart started.
    QCOMPARE(readFile(log), "-k\ntwo words\n" + HttpdAliasFile::Contents(settings));
    QCOMPARE(readFile(path(QStringLiteral("alias/airvault.conf"))), HttpdAliasFile::Contents(settings));
}

void tst_WebPublisher::unwritableAliasFileIsReportedAndNothingRestarts_data()
{
    QTest::addColumn<QString>("aliasFile");
    // Three ways writing can fail: a missing parent folder, a folder at the file's path, and a
    // regular file (hang.sh) used as the parent.
    QTest::newRow("alias folder missing") << path(QStringLiteral("missing/airvault.conf"));
    QTest::newRow("alias file is a folder") << path(QStringLiteral("alias"));
    QTest::newRow("alias folder is a file") << path(QStringLiteral("hang.sh/airvault.conf"));
}

// Found by trying: the operator is told, and the server keeps what it serves.
void tst_WebPublisher::unwritableAliasFileIsReportedAndNothingRestarts()
{
    QFETCH(QString, aliasFile);
    // If the recorder ran, it would create restart.log with "restarted" as its first line.
    writeWeb(aliasFile, QStringLiteral("\"%1\" restarted").arg(m_recorder));
    WebPublisher publisher(m_config);
    QStringList lines;
    // Because the publisher is the context object, the connection ends when the publisher is
    // destroyed.
    QObject::connect(&publisher, &WebPublisher::logLine, &publisher, [&lines](const QString &line) { lines << line; });
    // A write failure must not throw; it is reported through logLine as exactly one line.
    QVERIFY_THROWS_NO_EXCEPTION(publisher.Publish(recordFolders(path(QStringLiteral("rec")))));
    QCOMPARE(lines.size(), 1);
    // Only the part of the message template before its first '(' is compared, with the path filled
    // in and the second argument empty, since the text after that point is not predicted here.
    QVERIFY2(lines.first().startsWith(WebPublisher::UnwritableAliasFileText.arg(aliasFile, QString()).section('(', 0, 0)),
             qPrintable(lines.first()));
    // A later publish that may write restarts once: the failed one started nothing.
    writeWeb(path(QStringLiteral("alias/airvault.conf")), QStringLiteral("\"%1\" restarted").arg(m_recorder));
    publisher.Publish(recordFolders(path(QStringLiteral("rec"))));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path(QStringLiteral("restart.log"))), 10000);
    // The first line is the recorder's argument, which shows the second publish, the one that
    // could write, ran the restart.
    QVERIFY(readFile(path(QStringLiteral("restart.log"))).startsWith("restarted\n"));
    // The failed publish created no missing folder, and the folder and file that stood in its way
    // are left as they were.
    QVERIFY(!QFile::exists(path(QStringLiteral("missing"))));
    QVERIFY(QFileInfo(path(QStringLiteral("alias"))).isDir());
    QVERIFY(QFileInfo(path(QStringLiteral("hang.sh"))).isFile());
}

void tst_WebPublisher::publishableFolder_data()
{
    QTest::addColumn<QString>("folder");   // $D: the temp folder
    QTest::addColumn<QString>("expected"); // empty: not published
    // A folder that does not exist yet is created and returned.
    QTest::newRow("real folder, made when missing") << "$D/pub/new" << "$D/pub/new";
    // The result is cleaned: "new/../new/." collapses to "new".
    QTest::newRow("dots cleaned") << "$D/pub/new/../new/." << "$D/pub/new";
    // A link is replaced by its resolved target.
    QTest::newRow("link onto a folder: its target") << "$D/pub/link" << "$D/pub/new";
    // Links to / or /etc are refused even though they sit inside the temporary folder, so the
    // check is made on the target.
    QTest::newRow("link onto the root") << "$D/pub/root" << "";
    QTest::newRow("link onto /etc") << "$D/pub/etc" << "";
    QTest::newRow("a file") << "$D/plain.sh" << "";
    // Relative paths are refused.
    QTest::newRow("relative") << "pub/new" << "";
    QTest::newRow("the root") << "/" << "";
    QTest::newRow("/etc") << "/etc" << "";
    // Below this point, system folders, their subfolders and home folders are all refused; the
    // trailing slash in "/home/" changes nothing.
    QTest::newRow("inside /usr") << "/usr/share" << "";
    QTest::newRow("/var itself") << "/var" << "";
    QTest::newRow("/home itself") << "/home/" << "";
    QTest::newRow("the user's home") << QDir::homePath() << "";
}

void tst_WebPublisher::publishableFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    // Expected values are resolved paths, and the temporary folder may itself lie behind a link,
    // so the expected paths are built from its canonical form.
    const QString canonicalDir = QDir(m_dir.path()).canonicalPath();
    QVERIFY(QDir().mkpath(path(QStringLiteral("pub/new"))));
    // The links survive from one row to the next, so each is made only when it is missing; "new"
    // is a relative target, resolved beside the link.
    for (const auto &[name, target] : {std::pair{"link", "new"}, std::pair{"root", "/"}, std::pair{"etc", "/etc"}}) {
        const QString link = path(QStringLiteral("pub/") + QLatin1String(name));
        if (!QFileInfo(link).isSymLink())
            QVERIFY(QFile::link(QLatin1String(target), link));
    }
    folder.replace(QStringLiteral("$D"), m_dir.path());
    expected.replace(QStringLiteral("$D"), canonicalDir);
    QCOMPARE(WebPublisher::PublishableFolder(folder), expected);
}

// Fail closed: a login that cannot be checked publishes nothing, and says why.
void tst_WebPublisher::loginWithoutPasswordFilePublishesNothing()
{
    const QString aliasFile = path(QStringLiteral("alias/airvault.conf"));
    writeWeb(aliasFile, QString());
    // Asks for a login but names a password file that does not exist.
    IniFile(m_config).writeString(WebSettings::Section, QStringLiteral("Login"), QStringLiteral("1"));
    IniFile(m_config).writeString(WebSettings::Section, QStringLiteral("PasswordFile"), path(QStringLiteral("none")));
    WebPublisher publisher(m_config);
    // Setting a player folder also makes Publish write airvault-loggers.json beside the alias
    // file.
    publisher.setPlayerFolder(path(QStringLiteral("share/airvault/web")));
    QStringList lines;
    QObject::connect(&publisher, &WebPublisher::logLine, &publisher, [&lines](const QString &line) { lines << line; });
    publisher.Publish(recordFolders(path(QStringLiteral("rec"))));
    // The only line logged names the missing password file.
    QCOMPARE(lines, QStringList{WebPublisher::NoPasswordFileText.arg(path(QStringLiteral("none")))});
    // The alias file is empty or absent; readFile returns an empty array in either case.
    QCOMPARE(readFile(aliasFile), QByteArray());
    // loggers.json is still written, but it lists no loggers.
    QCOMPARE(QJsonDocument::fromJson(readFile(path(QStringLiteral("alias/airvault-loggers.json"))))
                 .object()
                 .value(QStringLiteral("loggers"))
                 .toArray()
                 .size(),
             0);

    // With the file there, every block asks for it.
    QFile passwords(path(QStringLiteral("none")));
    // Now a password file exists at the configured path.
    QVERIFY(passwords.open(QIODevice::WriteOnly));
    passwords.write("op:$2y$05$abcdefghijklmnopqrstuuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0\n");
    passwords.close();
    lines.clear();
    publisher.Publish(recordFolders(path(QStringLiteral("rec"))));
    QCOMPARE(lines, QStringList());
    // With these settings, six blocks of the alias file require a login and none grants open
    // access.
    QCOMPARE(readFile(aliasFile).count("Require valid-user"), 6);
    QVERIFY(!readFile(aliasFile).contains("Require all granted"));
}

// The package's way: links that the server follows, and the login's two marks.
void tst_WebPublisher::publishFolderGetsLinksAndTheLogin()
{
    // With PublishFolder set, publishing makes links inside that folder instead of writing an
    // alias file.
    const QString folder = path(QStringLiteral("published"));
    QVERIFY(QDir().mkpath(folder));
    IniFile(m_config).writeString(WebSettings::Section, QStringLiteral("PublishFolder"), folder);
    TAppSettings settings = recordFolders(path(QStringLiteral("rec")));
    // /etc is not a publishable folder, so logger 3 must get no link.
    settings.station(3).RecordFolder = QStringLiteral("/etc");
    WebPublisher publisher(m_config);
    publisher.setPlayerFolder(path(QStringLiteral("share/airvault/web")));
    // In this mode the site file goes into the publish folder.
    QCOMPARE(publisher.playerSite().SiteFile, folder + QStringLiteral("/airvault-site.json"));
    // This is true even though no alias file exists, as the check further down shows.
    QVERIFY(publisher.AliasFileExists());
    publisher.Publish(settings);

    const QString canonicalDir = QDir(m_dir.path()).canonicalPath();
    // Each link points at the canonical record folder.
    QCOMPARE(QFileInfo(folder + QStringLiteral("/logger1")).symLinkTarget(), canonicalDir + QStringLiteral("/rec/logger1"));
    QCOMPARE(QFileInfo(folder + QStringLiteral("/logger4")).symLinkTarget(), canonicalDir + QStringLiteral("/rec/logger4"));
    QVERIFY(!QFileInfo(folder + QStringLiteral("/logger3")).isSymLink());
    // With no login asked for, "public" is a regular file and htpasswd is not a link.
    QVERIFY(QFileInfo(folder + QStringLiteral("/public")).isFile());
    QVERIFY(!QFileInfo(folder + QStringLiteral("/htpasswd")).isSymLink());
    QVERIFY(QFile::exists(folder + QStringLiteral("/airvault-loggers.json")));
    QVERIFY(!QFile::exists(path(QStringLiteral("alias/airvault.conf"))));

    // Login asked for and no password file: nothing published, and the login stays asked for.
    IniFile(m_config).writeString(WebSettings::Section, QStringLiteral("Login"), QStringLiteral("1"));
    // Names a password file that does not exist.
    IniFile(m_config).writeString(WebSettings::Section, QStringLiteral("PasswordFile"), path(QStringLiteral("gone")));
    publisher.Publish(settings);
    // Nothing is published: the logger links and the "public" file are removed.
    QVERIFY(!QFileInfo(folder + QStringLiteral("/logger1")).isSymLink());
    QVERIFY(!QFile::exists(folder + QStringLiteral("/public")));
    // htpasswd still links to the configured path even though nothing is there, which keeps the
    // login required.
    QCOMPARE(QFileInfo(folder + QStringLiteral("/htpasswd")).symLinkTarget(), path(QStringLiteral("gone")));

    // A folder the account cannot change is reported.
    IniFile(m_config).writeString(WebSettings::Section, QStringLiteral("PublishFolder"), path(QStringLiteral("plain.sh")));
    QStringList lines;
    QObject::connect(&publisher, &WebPublisher::logLine, &publisher, [&lines](const QString &line) { lines << line; });
    publisher.Publish(settings);
    // The failure is logged in a line that contains "folder terbit".
    QVERIFY(!lines.filter(QStringLiteral("folder terbit")).isEmpty());
}

void tst_WebPublisher::startTellsOfAnOpenWebSide()
{
    const TAppSettings settings = recordFolders(path(QStringLiteral("rec")));
    WebPublisher publisher(m_config);
    QStringList lines;
    QObject::connect(&publisher, &WebPublisher::logLine, &publisher, [&lines](const QString &line) { lines << line; });
    // With no Login key set, the start logs exactly NoLoginText.
    publisher.AnnounceAtStart(settings);
    QCOMPARE(lines, QStringList{WebPublisher::NoLoginText});

    lines.clear();
    // "ya" is not accepted as a value for the login: two lines are logged, and the first quotes
    // the setting as written.
    IniFile(m_config).writeString(WebSettings::Section, QStringLiteral("Login"), QStringLiteral("ya"));
    publisher.AnnounceAtStart(settings);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.first().contains(QStringLiteral("[Web] Login=ya tidak berlaku")), qPrintable(lines.first()));

    lines.clear();
    IniFile(m_config).writeString(WebSettings::Section, QStringLiteral("Login"), QStringLiteral("1"));
    // Login=1 keeps the start silent, with the recorder settings and with empty ones alike.
    publisher.AnnounceAtStart(settings);
    QCOMPARE(lines, QStringList());
    publisher.AnnounceAtStart(TAppSettings());
    QCOMPARE(lines, QStringList());
}

void tst_WebPublisher::aliasIsWrittenWhateverTheRestart_data()
{
    QTest::addColumn<QString>("restartCommand");
    // A missing program, one without the execute bit, one that exits with 3, and no command at
    // all.
    QTest::newRow("missing") << "/nonexistent/lampp reloadapache";
    QTest::newRow("not executable") << path(QStringLiteral("plain.sh"));
    QTest::newRow("fails") << path(QStringLiteral("fail.sh"));
    QTest::newRow("empty") << "";
}

void tst_WebPublisher::aliasIsWrittenWhateverTheRestart()
{
    QFETCH(QString, restartCommand);
    const QString aliasFile = path(QStringLiteral("alias/airvault.conf"));
    writeWeb(aliasFile, restartCommand);
    const TAppSettings settings = recordFolders(path(QStringLiteral("rec")));
    // The alias file is written whatever happens to the restart afterwards.
    WebPublisher(m_config).Publish(settings);
    QCOMPARE(readFile(aliasFile), HttpdAliasFile::Contents(settings));
}

// Publish returns while the restart still runs: it did not wait for its end.
void tst_WebPublisher::hangingRestartIsNotWaitedFor()
{
    const QString pidFile = path(QStringLiteral("hang.pid"));
    // hang.sh receives the pid file as its first argument and writes its pid there.
    writeWeb(path(QStringLiteral("alias/airvault.conf")),
             QStringLiteral("%1 \"%2\"").arg(path(QStringLiteral("hang.sh")), pidFile));
    // Publish must return, without throwing, while sleep is still running.
    QVERIFY_THROWS_NO_EXCEPTION(WebPublisher(m_config).Publish(recordFolders(path(QStringLiteral("rec")))));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile), 10000);
    // trimmed drops the newline that echo appends.
    const auto pid = pid_t(readFile(pidFile).trimmed().toInt());
    QVERIFY(pid > 0);
    // Signal 0 only checks that the process exists, which proves the restart was still running
    // after Publish returned.
    QCOMPARE(::kill(pid, 0), 0);
    // Ends the sleep so it does not outlive the test by up to 30 seconds.
    QCOMPARE(::kill(pid, SIGKILL), 0);
}

void tst_WebPublisher::configIsNeverWritten()
{
    writeWeb(path(QStringLiteral("alias/airvault.conf")), QString());
    // A snapshot taken after writeWeb, so any later change to the config comes from the publisher.
    const QByteArray config = readFile(m_config);
    const WebPublisher publisher(m_config);
    // The alias file is missing before Publish, so a warning is shown.
    QVERIFY(!publisher.MissingAliasFileWarning().isEmpty());
    publisher.Publish(recordFolders(path(QStringLiteral("rec"))));
    QVERIFY(publisher.MissingAliasFileWarning().isEmpty());
    // The config is byte-for-byte unchanged after Publish.
    QCOMPARE(readFile(m_config), config);
}

// With the page's folder given, each Save also publishes the player and
// rewrites loggers.json beside the alias file: the published loggers only,
// and the loudness band of [Loudness].
void tst_WebPublisher::publishesThePlayer()
{
    const QString aliasFile = path(QStringLiteral("alias/airvault.conf"));
    writeWeb(aliasFile, QString());
    TAppSettings settings = recordFolders(path(QStringLiteral("rec")));
    // Logger 3 has no folder, so it is left out: loggers holds 1, 2 and 4, which puts logger 2 at
    // index 1 and logger 4 at index 2.
    settings.station(3).RecordFolder.clear();
    // Quotes and a non-ASCII letter must survive the trip through JSON.
    settings.station(2).StationName = QStringLiteral("Siaran \"Pagi\" ü");
    // Encoder 1 gives logger 4 the ".m4a" extension, while logger 2 keeps the encoder reported as
    // "mp3".
    settings.station(4).Encoder = 1;
    // FolderMode 1 appears as "month" under "folders".
    settings.FolderMode = 1;
    WebPublisher publisher(m_config);
    // The trailing slash is dropped from PageFolder.
    publisher.setPlayerFolder(path(QStringLiteral("share/airvault/web/")));
    const PlayerSite site = publisher.playerSite();
    QCOMPARE(site.PageFolder, path(QStringLiteral("share/airvault/web")));
    QCOMPARE(site.LoggersFile, path(QStringLiteral("alias/airvault-loggers.json")));
    QCOMPARE(site.SiteFile, path(QStringLiteral("alias/airvault-site.json")));
    // Only Target is set, so the tolerance of 2 checked below is the default.
    IniFile(m_config).writeString(LoudnessSettings::section(), QStringLiteral("Target"), QStringLiteral("-16"));
    publisher.Publish(settings);

    // With a player site, the alias file gains the player's blocks, including the "/airvault"
    // alias.
    QCOMPARE(readFile(aliasFile), HttpdAliasFile::Contents(settings, site));
    QVERIFY(readFile(aliasFile).contains("Alias /airvault "));
    const QJsonObject json = QJsonDocument::fromJson(readFile(site.LoggersFile)).object();
    QCOMPARE(json.value(QStringLiteral("folders")).toString(), QStringLiteral("month"));
    // The band the player colours loudness against.
    const QJsonObject loudness = json.value(QStringLiteral("loudness")).toObject();
    QCOMPARE(loudness.value(QStringLiteral("target")).toInt(), -16);
    QCOMPARE(loudness.value(QStringLiteral("tolerance")).toInt(), 2);
    // The expected offset comes from the local time at the moment of the test.
    QCOMPARE(json.value(QStringLiteral("utc_offset")).toString(),
             LoggersJson::OffsetText(QDateTime::currentDateTime().offsetFromUtc()));
    const QJsonArray loggers = json.value(QStringLiteral("loggers")).toArray();
    QCOMPARE(loggers.size(), 3);
    const QJsonObject second = loggers.at(1).toObject();
    QCOMPARE(second.value(QStringLiteral("logger")).toInt(), 2);
    QCOMPARE(second.value(QStringLiteral("station")).toString(), settings.station(2).StationName);
    QCOMPARE(second.value(QStringLiteral("path")).toString(), QStringLiteral("/logger2/"));
    QCOMPARE(second.value(QStringLiteral("encoder")).toString(), QStringLiteral("mp3"));
    const QJsonObject fourth = loggers.at(2).toObject();
    QCOMPARE(fourth.value(QStringLiteral("logger")).toInt(), 4);
    QCOMPARE(fourth.value(QStringLiteral("extension")).toString(), QStringLiteral(".m4a"));
    QCOMPARE(readFile(site.SiteFile), SiteFile::Contents(settings));

    // Without a page folder, as before: the loggers' aliases only.
    WebPublisher(m_config).Publish(settings);
    QCOMPARE(readFile(aliasFile), HttpdAliasFile::Contents(settings));
}

void tst_WebPublisher::offsetText_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    // 25200 seconds gives +07:00, and zero still carries a plus sign.
    QTest::newRow("Jakarta") << 7 * 3600 << "+07:00";
    QTest::newRow("UTC") << 0 << "+00:00";
    // -12600 seconds is 3 h 30 min west: the sign comes first, then hours and minutes.
    QTest::newRow("half hour west") << -(3 * 3600 + 1800) << "-03:30";
    // 49500 seconds is 13 h 45 min, which gives +13:45.
    QTest::newRow("Chatham") << 13 * 3600 + 45 * 60 << "+13:45";
}

void tst_WebPublisher::offsetText()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(LoggersJson::OffsetText(seconds), text);
}

// Creates a QCoreApplication and runs the private slots in the order they are declared.
QTEST_GUILESS_MAIN(tst_WebPublisher)
#include "tst_webpublisher.moc"
