/*
 * Builds the published web player for HTTP tests in a fixed order: folders, the private web
 * server, the test's recordings, config.ini, settings, folder access, publishing, then polling.
 * fail() records the message and returns false, so each step can return through it. fixture() is
 * one ready Recorder that runs a Python script and hands back its merged output as the error.
 */
#include "PublishedPlayer.h"

#include "app/SettingsStore.h"
#include "platform/IniFile.h"
#include "web/WebPublisher.h"
#include "web/WebSettings.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace {

constexpr int fixtureTimeoutMs = 120000;
constexpr int publishTimeoutMs = 20000;

} // namespace

bool PublishedPlayer::fail(const QString &error)
{
    m_error = error;
    return false;
}

QString PublishedPlayer::fixture(const QString &recordFolder)
{
    QProcess fixture;
    fixture.setProcessChannelMode(QProcess::MergedChannels);
    fixture.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(AIRVAULT_SOURCE_DIR "/tests/web/player_fixture.py"),
                                                       recordFolder, QString::number(Logger)});
    // A timeout, crash or non-zero exit each return the script's combined stdout and stderr; an
    // empty result means success, as Recorder expects.
    if (!fixture.waitForFinished(fixtureTimeoutMs) || fixture.exitStatus() != QProcess::NormalExit || fixture.exitCode() != 0)
        return QStringLiteral("player_fixture.py: ") + QString::fromUtf8(fixture.readAll());
    return {};
}

bool PublishedPlayer::start(const Recorder &record)
{
    if (!m_dir.isValid() || !QDir().mkpath(recordFolder()) || !QDir().mkpath(programFolder()))
        return fail(QStringLiteral("no temp folders"));
    if (!m_apache.start())
        return fail(m_apache.errorString());
    if (const QString error = record(recordFolder()); !error.isEmpty())
        return fail(error);

    const QString configFile = QDir(programFolder()).filePath(QStringLiteral("config.ini"));
    IniFile ini(configFile);
    ini.writeString(WebSettings::Section, QStringLiteral("AliasFile"), m_apache.aliasFolder() + QStringLiteral("/airvault.conf"));
    ini.writeString(WebSettings::Section, QStringLiteral("RestartCommand"), m_apache.gracefulCommand());
    // Only logger 1 gets a record folder; the other loggers get none.
    for (int logger = 1; logger <= LoggerCount; ++logger) {
        ini.writeString(SettingsStore::stationSection(logger), QStringLiteral("RecordFolder"),
                        logger == Logger ? recordFolder() : QString());
    }
    TAppSettings settings;
    // Settings are read back from the file just written, so the publisher sees the same record
    // folders as config.ini.
    SettingsStore(configFile).LoadSettings(settings, QPoint(), nullptr);
    settings.station(Logger).StationName = StationName;

    // The server's children read the records, config.ini and loggers.json.
    if (!PrivateApache::openToServer(dayFolder(), top()) || !PrivateApache::openToServer(programFolder(), top())
        || !PrivateApache::openToServer(m_apache.aliasFolder(), QFileInfo(m_apache.aliasFolder()).path()))
        return fail(QStringLiteral("cannot open the folders to the web server"));

    WebPublisher publisher(configFile);
    publisher.setPlayerFolder(pageFolder());
    publisher.Publish(settings);
    // Both the JSON and the page must answer 200 within 20 s, polled every 100 ms; otherwise the
    // web server's error log becomes the message.
    const QDeadlineTimer deadline(publishTimeoutMs);
    while (!deadline.hasExpired()) {
        if (m_apache.get("/airvault/loggers.json").status == 200 && m_apache.get("/airvault/").status == 200)
            return true;
        QThread::msleep(100);
    }
    return fail(QStringLiteral("the player is not published: ") + m_apache.errorLog());
}
