// Publishing against a real web server: real recordings in record folders,
// the alias file and the restart as a station has them, requests over HTTP.
#include "platform/IniFile.h"
#include "recording/RecordingTarget.h"
#include "support/PrivateApache.h"
#include "web/HttpdAliasFile.h"
#include "web/WebPublisher.h"
#include "web/WebSettings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

constexpr int reloadTimeoutMs = 20000;

const QString awkwardName = QStringLiteral("Siaran \"Pagi\" café [1] \\ ü");

QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_WebPublishingReal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void servesRecordingsOfPublishedFolders();
    void everySaveRepublishes();
    void droppedFilesNeitherRunNorReconfigure();

private:
    // A second of tone encoded by lame into the file a recording of `logger`
    // starting at `startAt` gets; its folders are opened to the server.
    RecordingTarget record(int logger, const QDateTime &startAt);
    QString recordFolder(const QString &name);
    // The listing of /loggerN/ once it names `entry`.
    bool lists(int logger, const QString &entry);

    PrivateApache m_apache;
    QTemporaryDir m_dir;
    QString m_config;
    TAppSettings m_settings;
};

void tst_WebPublishingReal::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_apache.start(), qPrintable(m_apache.errorString()));
    QVERIFY(PrivateApache::openToServer(m_dir.path(), m_dir.path()));
    m_config = m_dir.filePath(QStringLiteral("config.ini"));
    IniFile ini(m_config);
    ini.writeString(WebSettings::Section, QStringLiteral("AliasFile"),
                    m_apache.aliasFolder() + QStringLiteral("/airvault.conf"));
    ini.writeString(WebSettings::Section, QStringLiteral("RestartCommand"), m_apache.gracefulCommand());
}

QString tst_WebPublishingReal::recordFolder(const QString &name)
{
    const QString folder = m_dir.filePath(name);
    if (!QDir().mkpath(folder))
        return {};
    return folder;
}

RecordingTarget tst_WebPublishingReal::record(int logger, const QDateTime &startAt)
{
    const RecordingTarget target = RecordingTarget::Build(logger, m_settings.station(logger), 0, startAt);
    QProcess tone;
    tone.start(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed", "-t", "raw",
                                       "-", "synth", "1", "sine", "440"});
    if (target.Filename.isEmpty() || !tone.waitForFinished(30000))
        return {};
    // Arguments of their own: a command line cannot carry a double quote.
    QProcess encoder;
    encoder.setStandardOutputFile(QProcess::nullDevice());
    encoder.setStandardErrorFile(QProcess::nullDevice());
    encoder.start(QStringLiteral("lame"), {"-r", "-s", "44.1", "-b", "128", "-", target.Filename});
    if (!encoder.waitForStarted())
        return {};
    encoder.write(tone.readAllStandardOutput());
    encoder.closeWriteChannel();
    if (!encoder.waitForFinished(30000) || encoder.exitCode() != 0
        || !PrivateApache::openToServer(target.DateFolder, m_dir.path()))
        return {};
    return target;
}

bool tst_WebPublishingReal::lists(int logger, const QString &entry)
{
    const PrivateApache::Response listing = m_apache.get(QStringLiteral("/logger%1/").arg(logger).toUtf8());
    return listing.status == 200 && listing.body.contains(QStringLiteral("href=\"%1/\"").arg(entry).toUtf8());
}

void tst_WebPublishingReal::servesRecordingsOfPublishedFolders()
{
    // Logger 1 has no folder and logger 3 the root: neither may be served.
    m_settings.station(1).RecordFolder.clear();
    m_settings.station(2).RecordFolder = recordFolder(QStringLiteral("logger2"));
    m_settings.station(3).RecordFolder = QStringLiteral("/");
    m_settings.station(4).RecordFolder = recordFolder(awkwardName) + u'/';
    const QDateTime startAt(QDate(2026, 12, 13), QTime(14, 5, 9));
    const RecordingTarget second = record(2, startAt);
    const RecordingTarget fourth = record(4, startAt);
    QVERIFY(!second.Filename.isEmpty());
    QVERIFY(!fourth.Filename.isEmpty());
    QCOMPARE(second.FilenameDB, QStringLiteral("2026-12-13/2_14-05-09.mp3"));

    WebPublisher(m_config).Publish(m_settings);
    QCOMPARE(readFile(m_apache.aliasFolder() + QStringLiteral("/airvault.conf")),
             HttpdAliasFile::Contents(m_settings));
    QTRY_VERIFY2_WITH_TIMEOUT(lists(2, QStringLiteral("2026-12-13")), qPrintable(m_apache.errorLog()),
                              reloadTimeoutMs);
    QVERIFY2(lists(4, QStringLiteral("2026-12-13")), qPrintable(m_apache.errorLog()));

    for (const auto &[logger, target] : {std::pair{2, second}, std::pair{4, fourth}}) {
        const PrivateApache::Response file = m_apache.get(QStringLiteral("/logger%1/%2").arg(logger).arg(target.FilenameDB).toUtf8());
        QCOMPARE(file.status, 200);
        QVERIFY(file.body.size() > 1000);
        QCOMPARE(file.body, readFile(target.Filename));
    }
    // The server grants nothing beyond the aliases, so what falls outside them is refused.
    for (const char *path : {"/logger1/", "/logger3/", "/logger1/etc/hostname", "/logger3/etc/hostname"})
        QCOMPARE(m_apache.get(path).status, 403);
}

// A later Save with logger 2 moved elsewhere: the server follows.
void tst_WebPublishingReal::everySaveRepublishes()
{
    m_settings.station(2).RecordFolder = recordFolder(QStringLiteral("moved/logger2"));
    QVERIFY(PrivateApache::openToServer(m_settings.station(2).RecordFolder, m_dir.path()));
    const RecordingTarget moved = record(2, QDateTime(QDate(2027, 1, 2), QTime(0, 0, 0)));
    QVERIFY(!moved.Filename.isEmpty());

    WebPublisher(m_config).Publish(m_settings);
    QTRY_VERIFY2_WITH_TIMEOUT(lists(2, QStringLiteral("2027-01-02")), qPrintable(m_apache.errorLog()),
                              reloadTimeoutMs);
    QVERIFY(!lists(2, QStringLiteral("2026-12-13")));
    QCOMPARE(m_apache.get(QStringLiteral("/logger2/%1").arg(moved.FilenameDB).toUtf8()).body, readFile(moved.Filename));
    QVERIFY(lists(4, QStringLiteral("2026-12-13")));
}

// Whoever can write where recordings go can still not make the server run a
// program, change its rules, or lead it to another's file.
void tst_WebPublishingReal::droppedFilesNeitherRunNorReconfigure()
{
    const QString folder = m_settings.station(2).RecordFolder;
    const auto drop = [&folder](const QString &name, const QByteArray &text) {
        QFile file(folder + u'/' + name);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size()
               && file.setPermissions(file.permissions() | QFile::ExeOther | QFile::ReadOther);
    };
    QVERIFY(drop(QStringLiteral("run.cgi"), "#!/bin/sh\nprintf 'Content-Type: text/plain\\n\\nRAN-%s' AS-CGI\n"));
    QVERIFY(drop(QStringLiteral(".htaccess"), "Require all denied\nOptions +ExecCGI\nAddHandler cgi-script .cgi\n"));
    // A link by another owner onto a file the server's children could read.
    const QString secret = m_dir.filePath(QStringLiteral("secret.txt"));
    QFile secretFile(secret);
    QVERIFY(secretFile.open(QIODevice::WriteOnly) && secretFile.write("not for the web") > 0);
    secretFile.close();
    QVERIFY(PrivateApache::openToServer(secret, m_dir.path()));
    const QString link = folder + QStringLiteral("/secret.mp3");
    QVERIFY(QFile::link(secret, link));
    QCOMPARE(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);

    const PrivateApache::Response script = m_apache.get("/logger2/run.cgi");
    QVERIFY2(!script.body.contains("RAN-AS-CGI"), script.body.constData());
    // The .htaccess would deny everything: it is not read.
    QVERIFY(lists(2, QStringLiteral("2027-01-02")));
    const PrivateApache::Response followed = m_apache.get("/logger2/secret.mp3");
    QCOMPARE(followed.status, 403);
    QVERIFY(!followed.body.contains("not for the web"));
}

QTEST_GUILESS_MAIN(tst_WebPublishingReal)
#include "tst_webpublishingreal.moc"
