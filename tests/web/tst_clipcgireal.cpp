// The clip CGI over HTTP against a real web server, and the clip tool under it:
// bad input is refused before anything is read, a range with a gap is refused
// or has silence as long as the gap, many requests at once each get an answer,
// and no process or file stays behind. The CGI never reads config.ini, names
// no path of the server in an answer, reads nothing a link leads to, and no
// other local user can make it refuse clips.
#include "support/AudioProbe.h"
#include "support/PublishedPlayer.h"
#include "app/SettingsStore.h"
#include "platform/IniFile.h"
#include "web/WebPublisher.h"
#include "web/WebSettings.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int answerTimeoutMs = 60000;
const QByteArray clipPath = "/airvault/clip.cgi";
const QByteArray acrossTheHour = "?logger=1&from=2026-12-12T13:59:50&to=2026-12-12T14:00:10";
// The CGI's sentence for a server whose player is not set up.
const QByteArray notSetUp = "pemutar web belum disiapkan";
const QByteArray foreignLockFolder = "bukan folder milik pengguna ini saja";

// Why /tmp is not the test's own; empty when it is (see main).
QString tmpProblem;

uid_t userId(const char *name)
{
    const passwd *user = ::getpwnam(name);
    return user ? user->pw_uid : uid_t(-1);
}

// As if another local user had made it.
bool giveToNobody(const QString &path)
{
    const passwd *nobody = ::getpwnam("nobody");
    return nobody && ::lchown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) == 0;
}

// Where an answer names a path of the server: the test's folders or /tmp in
// it, or any "/" in a plain text body; empty when it names none.
QString pathIn(const PrivateApache::Response &answer, const QString &top)
{
    const bool text = answer.headers.contains("Content-Type: text/plain");
    const QByteArray said = answer.headers + "\r\n\r\n" + (text ? answer.body : QByteArray());
    if (said.contains(QFile::encodeName(top)) || said.contains("/tmp/") || (text && answer.body.contains('/')))
        return QString::fromUtf8(said);
    return {};
}

// Which of the clip's programs run as the web server's user (other tests
// decode with ffmpeg meanwhile, as root), and its temp folders.
QStringList leftOver()
{
    const passwd *server = ::getpwnam("www-data");
    QStringList found;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!server || QFileInfo(QStringLiteral("/proc/") + pid).ownerId() != server->pw_uid || !comm.open(QIODevice::ReadOnly))
            continue;
        const QString name = QString::fromUtf8(comm.readAll().trimmed());
        if (name == QStringLiteral("clip.cgi") || name == QStringLiteral("airvault-clip") || name == QStringLiteral("ffmpeg")
            || name == QStringLiteral("ffprobe"))
            found << name + u' ' + pid;
    }
    const QStringList temp = QDir(QDir::tempPath()).entryList({QStringLiteral("airvault-clip-??????")}, QDir::Dirs);
    return found + temp;
}

// Where the first 10 ms block of `decoded` between `from` and `to` s is not
// as loud as a tone (`loud`) or as quiet as silence; empty when none is.
QString levelBreak(const AudioProbe::Decoded &decoded, double from, double to, bool loud)
{
    const qsizetype block = decoded.sampleRate / 100;
    for (auto at = qsizetype(from * decoded.sampleRate); at + block <= qsizetype(to * decoded.sampleRate); at += block) {
        const int peak = AudioProbe::peak(decoded.samples.mid(at, block));
        if (loud ? peak < 8000 : peak > 100)
            return QStringLiteral("peak %1 at %2 s").arg(peak).arg(double(at) / decoded.sampleRate);
    }
    return {};
}

// Opens seen on the watched paths since the last call.
class OpenWatch
{
public:
    OpenWatch() : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenWatch() { ::close(m_fd); }
    bool watch(const QString &path) { return inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN) >= 0; }
    int opens()
    {
        char buffer[4096];
        int count = 0;
        for (ssize_t got; (got = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char *p = buffer; p < buffer + got; p += sizeof(inotify_event) + reinterpret_cast<inotify_event *>(p)->len)
                ++count;
        }
        return count;
    }

private:
    int m_fd;
};

} // namespace

class tst_ClipCgiReal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusesBadInput_data();
    void refusesBadInput();
    void clipsAcrossTheHour();
    void gapsRefusedOrFilled_data();
    void gapsRefusedOrFilled();
    void manyGapsCounted();
    void toolFromShell_data();
    void toolFromShell();
    void tenAtOnceEachAnswered();
    void callerGoneLeavesNothing();
    void answersNameNoServerPath_data();
    void answersNameNoServerPath();
    void siteMissingIsNotSetUp_data();
    void siteMissingIsNotSetUp();
    void linksAndOddNamesNeverRead_data();
    void linksAndOddNamesNeverRead();
    void slotsLimitClips();
    void foreignLocksDoNotRefuse_data();
    void foreignLocksDoNotRefuse();
    void loginGuardsEverythingPublished();

private:
    QString siteFile() { return QDir(m_player.apache().aliasFolder()).filePath(WebPublisher::SiteFileName); }
    QString outside() const { return m_player.top() + QStringLiteral("/records/outside"); }
    // The CGI's folder of lock files, as the web server's user has it.
    static QString lockFolder() { return QStringLiteral("/tmp/airvault-clip-%1").arg(userId("www-data")); }

    PublishedPlayer m_player;
    OpenWatch m_watch;
};

void tst_ClipCgiReal::initTestCase()
{
    QVERIFY2(tmpProblem.isEmpty(), qPrintable(QStringLiteral("no /tmp of the test's own: ") + tmpProblem));
    QVERIFY2(m_player.start(PublishedPlayer::fixture), qPrintable(m_player.errorString()));
    // config.ini as a station keeps it, its owner's alone (it holds the
    // database's password): every clip of the CGI below is made without it.
    const QString config = QDir(m_player.programFolder()).filePath(QStringLiteral("config.ini"));
    QVERIFY(giveToNobody(config));
    QVERIFY(QFile::setPermissions(config, QFile::ReadOwner | QFile::WriteOwner));
    // Recordings the CGI must never be led to, beside the record folder: in
    // a day folder and in a month folder.
    const QString day = outside() + QStringLiteral("/2026-12-12");
    const QString month = outside() + QStringLiteral("/2026-11");
    QVERIFY(QDir().mkpath(day) && QDir().mkpath(month));
    QVERIFY(QFile::copy(m_player.dayFolder() + QStringLiteral("/1_14-00-00.mp3"), day + QStringLiteral("/1_14-00-00.mp3")));
    QVERIFY(QFile::copy(m_player.dayFolder() + QStringLiteral("/1_14-00-00.mp3"), month + QStringLiteral("/1_05_14-00-00.mp3")));
    QVERIFY(PrivateApache::openToServer(day, m_player.top()) && PrivateApache::openToServer(month, m_player.top()));
    QVERIFY(m_watch.watch(day));
    QVERIFY(m_watch.watch(m_player.dayFolder()));
    QVERIFY(m_watch.watch(m_player.programFolder()));
}

void tst_ClipCgiReal::refusesBadInput_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("message");

    const QByteArray unknown = "yang diterima hanya logger, from dan to";
    const QByteArray time = "YYYY-MM-DDTHH:MM:SS";
    const QByteArray to = "&to=2026-12-12T14:00:10";
    QTest::newRow("parent folders") << clipPath + "?logger=1&from=../../../etc/passwd" + to << unknown;
    QTest::newRow("parent folders in logger") << clipPath + "?logger=../1&from=2026-12-12T13:59:50" + to << unknown;
    QTest::newRow("absolute path") << clipPath + "?logger=1&from=/etc/passwd" + to << unknown;
    QTest::newRow("encoded slash") << clipPath + "?logger=1&from=2026%2F12%2F12T13:59:50" + to << time;
    QTest::newRow("encoded parent folders") << clipPath + "?logger=1&from=..%2F..%2Fetc%2Fpasswd" + to << unknown;
    QTest::newRow("encoded dots and slash") << clipPath + "?logger=1&from=%2e%2e%2f2026-12-12T13:59:50" + to << time;
    QTest::newRow("path after the CGI") << clipPath + "/etc/passwd" + acrossTheHour << unknown;
    QTest::newRow("logger 0") << clipPath + "?logger=0&from=2026-12-12T13:59:50" + to << QByteArray("1 sampai 4");
    QTest::newRow("logger 5") << clipPath + "?logger=5&from=2026-12-12T13:59:50" + to << QByteArray("1 sampai 4");
    QTest::newRow("logger encoded") << clipPath + "?logger=%31&from=2026-12-12T13:59:50" + to << QByteArray("1 sampai 4");
    QTest::newRow("repeated logger") << clipPath + acrossTheHour + "&logger=2" << unknown;
    QTest::newRow("extra parameter") << clipPath + acrossTheHour + "&o=/tmp/x" << unknown;
    QTest::newRow("gaps other than silence") << clipPath + acrossTheHour + "&gaps=skip" << unknown;
    QTest::newRow("repeated gaps") << clipPath + acrossTheHour + "&gaps=silence&gaps=silence" << unknown;
    QTest::newRow("missing end") << clipPath + "?logger=1&from=2026-12-12T13:59:50" << unknown;
    QTest::newRow("no query") << clipPath << unknown;
    QTest::newRow("not a time") << clipPath + "?logger=1&from=kemarin" + to << time;
    QTest::newRow("no such day") << clipPath + "?logger=1&from=2026-02-30T10:00:00&to=2026-02-30T10:01:00" << time;
    QTest::newRow("no such hour") << clipPath + "?logger=1&from=2026-12-12T24:00:00" + to << time;
    QTest::newRow("space for T") << clipPath + "?logger=1&from=2026-12-12%2013:59:50" + to << time;
    QTest::newRow("short field") << clipPath + "?logger=1&from=2026-12-12T1:59:50" + to << time;
    QTest::newRow("end before start") << clipPath + "?logger=1&from=2026-12-12T14:00:10&to=2026-12-12T13:59:50"
                                      << QByteArray("sesudah waktu mulai");
    QTest::newRow("empty range") << clipPath + "?logger=1&from=2026-12-12T14:00:10&to=2026-12-12T14:00:10"
                                 << QByteArray("sesudah waktu mulai");
    QTest::newRow("over three hours") << clipPath + "?logger=1&from=2026-12-12T11:00:00&to=2026-12-12T14:00:01"
                                      << QByteArray("paling panjang 3 jam");
}

void tst_ClipCgiReal::refusesBadInput()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, message);
    m_watch.opens();
    const PrivateApache::Response answer = m_player.apache().get(request);
    QCOMPARE(answer.status, 400);
    QVERIFY2(answer.headers.contains("Content-Type: text/plain; charset=utf-8"), answer.headers.constData());
    QVERIFY2(answer.body.contains(message), answer.body.constData());
    // Refused before the tool ran: neither the record folders nor anything
    // beside them was opened, nor config.ini.
    QCOMPARE(m_watch.opens(), 0);
}

void tst_ClipCgiReal::clipsAcrossTheHour()
{
    m_watch.opens();
    const PrivateApache::Response answer = m_player.apache().get(clipPath + acrossTheHour);
    QCOMPARE(answer.status, 200);
    QVERIFY2(answer.headers.contains("Content-Type: audio/mpeg"), answer.headers.constData());
    QVERIFY2(answer.headers.contains("filename=\"logger1_2026-12-12_13-59-50_2026-12-12_14-00-10.mp3\""),
             answer.headers.constData());
    // 2 ms between the files, as the ledger rounds the cut, is no gap.
    QVERIFY2(!answer.headers.contains("X-Airvault-Gaps"), answer.headers.constData());
    QVERIFY(m_watch.opens() > 0); // the watch sees the tool at work
    QTemporaryDir dir;
    QFile clip(dir.filePath(QStringLiteral("clip.mp3")));
    QVERIFY(clip.open(QIODevice::WriteOnly));
    clip.write(answer.body);
    clip.close();
    const AudioProbe::Decoded decoded = AudioProbe::decode(clip.fileName());
    QVERIFY2(decoded.ok, qPrintable(decoded.error));
    QVERIFY2(qAbs(decoded.seconds() - 20.0) <= 0.1, qPrintable(QString::number(decoded.seconds())));
    QVERIFY(qAbs(AudioProbe::toneFrequency(decoded.samples, decoded.sampleRate) - 440.0) < 5.0);
    QTRY_COMPARE_WITH_TIMEOUT(leftOver(), QStringList(), answerTimeoutMs);
}

void tst_ClipCgiReal::gapsRefusedOrFilled_data()
{
    QTest::addColumn<bool>("viaCgi");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("gap");       // as the tool and the CGI's refusal name it
    QTest::addColumn<QByteArray>("header"); // X-Airvault-Gaps
    // Seconds into the clip where the tone stops or starts again, from the
    // tone at its start to its end.
    QTest::addColumn<QList<double>>("turns");

    // 14:00:10 is 10 s into the file after the cut; the file after the START falls silent 5 s in for 3 s.
    const QString stopped = QStringLiteral("celah 2026-12-12T14:00:20.002 sampai 2026-12-12T14:01:00.000, stopped: rekaman dihentikan");
    const QList<double> acrossStop{10.002, 50, 55, 58, 60};
    // 2 s lost 10 s into the file, then its audio falls silent 5 s later, on the clock.
    const QString lost = QStringLiteral("celah 2026-12-12T16:00:10.000 sampai 2026-12-12T16:00:12.000, ring-overrun: "
                                        "audio hilang (encoder tertinggal)");
    const QList<double> acrossLoss{10, 12, 17, 18, 22};
    for (const bool viaCgi : {false, true}) {
        const char *way = viaCgi ? "CGI" : "tool";
        QTest::addRow("STOP, %s", way) << viaCgi << "2026-12-12T14:00:10" << "2026-12-12T14:01:10" << stopped
                                       << QByteArray("14:00:20.002-14:01:00.000 stopped") << acrossStop;
        QTest::addRow("lost audio, %s", way) << viaCgi << "2026-12-12T16:00:00" << "2026-12-12T16:00:22" << lost
                                             << QByteArray("16:00:10.000-16:00:12.000 ring-overrun") << acrossLoss;
    }
}

// A range with a stretch no file covers is refused, naming it; asked to, the
// clip has silence there as long, and the audio on either side keeps its time.
void tst_ClipCgiReal::gapsRefusedOrFilled()
{
    QFETCH(bool, viaCgi);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, gap);
    QFETCH(QByteArray, header);
    QFETCH(QList<double>, turns);
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp3"));
    for (const bool filled : {false, true}) {
        if (viaCgi) {
            const PrivateApache::Response answer = m_player.apache().get(
                clipPath + "?logger=1&from=" + from.toLatin1() + "&to=" + to.toLatin1() + (filled ? "&gaps=silence" : ""));
            QCOMPARE(answer.status, filled ? 200 : 409);
            QVERIFY2((answer.headers + "\r\n").contains("\r\nX-Airvault-Gaps: " + header + "\r\n"), answer.headers.constData());
            if (!filled) {
                QVERIFY2(answer.headers.contains("Content-Type: text/plain; charset=utf-8"), answer.headers.constData());
                QVERIFY2(answer.body.contains(gap.toUtf8()), answer.body.constData());
                continue;
            }
            QFile file(clip);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(answer.body) == answer.body.size());
        } else {
            QProcess tool;
            tool.start(QStringLiteral(AIRVAULT_BIN_DIR "/airvault-clip"),
                       {QStringLiteral("1"), from, to, QStringLiteral("-o"), clip, QStringLiteral("--config-dir"),
                        m_player.programFolder(), filled ? QStringLiteral("--gaps=silence") : QStringLiteral("--gaps=refuse")});
            QVERIFY(tool.waitForFinished(answerTimeoutMs));
            const QString errors = QString::fromUtf8(tool.readAllStandardError());
            QCOMPARE(tool.exitCode(), filled ? 0 : 3);
            QVERIFY2(errors.contains(gap + u'\n'), qPrintable(errors));
            if (!filled) {
                QVERIFY(!QFileInfo::exists(clip));
                continue;
            }
        }
        const AudioProbe::Decoded decoded = AudioProbe::decode(clip);
        QVERIFY2(decoded.ok, qPrintable(decoded.error));
        QVERIFY2(qAbs(decoded.seconds() - turns.last()) <= 0.1, qPrintable(QString::number(decoded.seconds())));
        // A tenth of a second from each turn: the cuts fall on whole frames of the encoder.
        double start = 0;
        for (qsizetype i = 0; i < turns.size(); ++i) {
            const QString wrong = levelBreak(decoded, start + 0.1, turns.at(i) - 0.1, i % 2 == 0);
            QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("%1 s to %2 s: %3").arg(start).arg(turns.at(i)).arg(wrong)));
            start = turns.at(i);
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(leftOver(), QStringList(), answerTimeoutMs);
}

// More gaps than a header line holds: the header names those that fit and
// counts the rest, the answer lists each.
void tst_ClipCgiReal::manyGapsCounted()
{
    const PrivateApache::Response answer =
        m_player.apache().get(clipPath + "?logger=1&from=2026-12-12T17:00:00&to=2026-12-12T17:00:20");
    QCOMPARE(answer.status, 409);
    QCOMPARE(answer.body.count("\ncelah 2026-12-12T17:00:"), 150);
    const QByteArray name = "\r\nX-Airvault-Gaps: ";
    const qsizetype at = answer.headers.indexOf(name) + name.size();
    QVERIFY2(at >= name.size(), answer.headers.constData());
    const QByteArray header = answer.headers.mid(at, answer.headers.indexOf('\r', at) - at);
    // Apache takes a header line of up to 8190 bytes.
    QVERIFY2(header.size() < 8190, header.constData());
    const QList<QByteArray> entries = header.split(';');
    QVERIFY2(entries.first().startsWith("17:00:00.100-17:00:00.110 ring-overrun") && entries.last().startsWith('+'),
             header.constData());
    QCOMPARE(entries.size() - 1 + entries.last().mid(1).toInt(), 150);
}

void tst_ClipCgiReal::toolFromShell_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QString config = m_player.programFolder();
    QTest::newRow("help") << QStringList{"--help"} << 0 << QString();
    QTest::newRow("no output") << QStringList{"1", "2026-12-12T13:59:50", "2026-12-12T14:00:10"} << 2 << "pakai:";
    QTest::newRow("bad time") << QStringList{"1", "2026-12-12T13:59", "2026-12-12T14:00:10", "-o", "x.mp3", "--config-dir", config}
                              << 2 << "YYYY-MM-DDTHH:MM:SS";
    QTest::newRow("no config") << QStringList{"1", "2026-12-12T13:59:50", "2026-12-12T14:00:10", "-o", "x.mp3", "--config-dir", "/nonexistent"}
                               << 2 << "config.ini";
    QTest::newRow("nothing recorded") << QStringList{"1", "2026-12-12T15:00:00", "2026-12-12T15:01:00", "-o", "x.mp3", "--config-dir", config}
                                      << 1 << "Tidak ada rekaman";
    QTest::newRow("logger without folder") << QStringList{"2", "2026-12-12T13:59:50", "2026-12-12T14:00:10", "-o", "x.mp3", "--config-dir", config}
                                           << 1 << "tidak punya folder";
    QTest::newRow("bad gaps") << QStringList{"1", "2026-12-12T13:59:50", "2026-12-12T14:00:10", "-o", "x.mp3", "--config-dir", config, "--gaps=skip"}
                              << 2 << "--gaps";
    QTest::newRow("file gone") << QStringList{"1", "2026-12-12T16:00:12", "2026-12-12T16:00:32", "-o", "x.mp3", "--config-dir", config}
                               << 3 << "celah 2026-12-12T16:00:22.000 sampai 2026-12-12T16:00:32.000, no-file: berkas rekaman tidak ada";
    // Before the ledger a file's name tells its start only to the second.
    QTest::newRow("named files under a second apart") << QStringList{"1", "2026-12-11T10:00:10", "2026-12-11T10:00:30", "-o", "x.mp3", "--config-dir", config}
                                                      << 0 << QString();
    const QString site = siteFile();
    QTest::newRow("clip by the site file") << QStringList{"1", "2026-12-12T13:59:50", "2026-12-12T14:00:10", "-o", "x.mp3", "--site", site}
                                           << 0 << QString();
    QTest::newRow("site file and config") << QStringList{"1", "2026-12-12T13:59:50", "2026-12-12T14:00:10", "-o", "x.mp3", "--site", site, "--config-dir", config}
                                          << 2 << "--site dan --config-dir";
    QTest::newRow("no site file") << QStringList{"1", "2026-12-12T13:59:50", "2026-12-12T14:00:10", "-o", "x.mp3", "--site", "/nonexistent/airvault-site.json"}
                                  << 4 << "Berkas situs /nonexistent/airvault-site.json tidak dapat dibaca";
    QTest::newRow("logger not on the site") << QStringList{"2", "2026-12-12T13:59:50", "2026-12-12T14:00:10", "-o", "x.mp3", "--site", site}
                                            << 4 << "Logger 2 tidak diterbitkan";
    QTest::newRow("named files a gap apart") << QStringList{"1", "2026-12-11T10:00:30", "2026-12-11T10:01:10", "-o", "x.mp3", "--config-dir", config}
                                             << 3 << "sampai 2026-12-11T10:01:00.000, no-record: tidak ada catatan sebelumnya";
}

// The tool on its own, as from a shell: exit codes and messages.
void tst_ClipCgiReal::toolFromShell()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QProcess tool;
    tool.setWorkingDirectory(dir.path());
    tool.start(QStringLiteral(AIRVAULT_BIN_DIR "/airvault-clip"), arguments);
    QVERIFY(tool.waitForFinished(answerTimeoutMs));
    const QString errors = QString::fromUtf8(tool.readAllStandardError());
    QCOMPARE(tool.exitCode(), exitCode);
    QVERIFY2(errors.contains(message), qPrintable(errors));
    if (arguments.first() == QStringLiteral("--help"))
        QVERIFY(tool.readAllStandardOutput().contains("4 bila berkas situs"));
    else if (exitCode == 0)
        QVERIFY(qAbs(AudioProbe::decode(dir.filePath(QStringLiteral("x.mp3"))).seconds() - 20.0) <= 0.1);
}

// Ten callers at once, bad and good alike: each gets an answer of its own,
// a clip or a plain refusal, and nothing runs on after them.
void tst_ClipCgiReal::tenAtOnceEachAnswered()
{
    QList<QTcpSocket *> sockets;
    for (int i = 0; i < 10; ++i) {
        auto *socket = new QTcpSocket(this);
        socket->connectToHost(QHostAddress::LocalHost, quint16(m_player.apache().port()));
        QVERIFY(socket->waitForConnected(answerTimeoutMs));
        const QByteArray query = i % 2 ? acrossTheHour : QByteArray("?logger=1&from=../x&to=2026-12-12T14:00:10");
        socket->write("GET " + clipPath + query + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
        socket->flush();
        sockets << socket;
    }
    int clips = 0;
    for (int i = 0; i < sockets.size(); ++i) {
        QTcpSocket *socket = sockets.at(i);
        QByteArray reply;
        QDeadlineTimer deadline(answerTimeoutMs);
        while (socket->state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            socket->waitForReadyRead(int(deadline.remainingTime()));
            reply += socket->readAll();
        }
        reply += socket->readAll();
        const int status = reply.mid(9, 3).toInt();
        if (i % 2 == 0) {
            QCOMPARE(status, 400);
        } else {
            QVERIFY2(status == 200 || status == 429, reply.left(300).constData());
            if (status == 429)
                QVERIFY(reply.contains("coba lagi"));
            clips += status == 200;
        }
        delete socket;
    }
    QVERIFY(clips >= 1);
    QTRY_COMPARE_WITH_TIMEOUT(leftOver(), QStringList(), answerTimeoutMs);
}

// A caller that leaves before its clip is made ends the tool, the silence for its gap and the cut.
void tst_ClipCgiReal::callerGoneLeavesNothing()
{
    for (int i = 0; i < 3; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(m_player.apache().port()));
        QVERIFY(socket.waitForConnected(answerTimeoutMs));
        socket.write("GET " + clipPath + "?logger=1&from=2026-12-12T13:59:40&to=2026-12-12T14:01:20&gaps=silence HTTP/1.0\r\n\r\n");
        socket.waitForBytesWritten();
        socket.abort();
    }
    // The abandoned clips hold their slots only while they run (a caller
    // meanwhile gets 429); then a clip is made again and nothing stays.
    QTRY_COMPARE_WITH_TIMEOUT(m_player.apache().get(clipPath + acrossTheHour).status, 200, answerTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(leftOver(), QStringList(), answerTimeoutMs);
}

void tst_ClipCgiReal::answersNameNoServerPath_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<int>("status");

    QTest::newRow("clip") << acrossTheHour << 200;
    QTest::newRow("clip with silence") << QByteArray("?logger=1&from=2026-12-12T14:00:10&to=2026-12-12T14:01:10&gaps=silence") << 200;
    QTest::newRow("bad request") << QByteArray("?logger=1&from=../x&to=2026-12-12T14:00:10") << 400;
    QTest::newRow("nothing recorded") << QByteArray("?logger=1&from=2026-12-12T15:00:00&to=2026-12-12T15:01:00") << 404;
    QTest::newRow("gap") << QByteArray("?logger=1&from=2026-12-12T14:00:10&to=2026-12-12T14:01:10") << 409;
    QTest::newRow("file gone") << QByteArray("?logger=1&from=2026-12-12T16:00:12&to=2026-12-12T16:00:32") << 409;
    QTest::newRow("logger not published") << QByteArray("?logger=2&from=2026-12-12T13:59:50&to=2026-12-12T14:00:10") << 503;
}

// Whatever the answer, it names no path of the server: the tool's messages
// that do are put in plain words. config.ini is not the CGI's to read.
void tst_ClipCgiReal::answersNameNoServerPath()
{
    QFETCH(QByteArray, query);
    QFETCH(int, status);
    const PrivateApache::Response answer = m_player.apache().get(clipPath + query);
    QCOMPARE(answer.status, status);
    const QString named = pathIn(answer, m_player.top());
    QVERIFY2(named.isEmpty(), qPrintable(named));
    if (status == 503)
        QVERIFY2(answer.body.contains(notSetUp), answer.body.constData());
}

void tst_ClipCgiReal::siteMissingIsNotSetUp_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("logged"); // in the server's error log, for the operator

    const QString unreadable = QStringLiteral("Berkas situs %1 tidak dapat dibaca").arg(siteFile());
    QTest::newRow("variable missing") << "variable" << "AIRVAULT_SITE_FILE tidak diberikan";
    QTest::newRow("file removed") << "remove" << unreadable;
    QTest::newRow("file unreadable") << "unreadable" << unreadable;
    QTest::newRow("file malformed") << "malformed" << QStringLiteral("Berkas situs %1 rusak").arg(siteFile());
}

// A server that does not say where the site file lies, or whose site file
// cannot be read: 503 with a plain sentence, the reason in the error log.
void tst_ClipCgiReal::siteMissingIsNotSetUp()
{
    QFETCH(QString, change);
    QFETCH(QString, logged);
    const bool variable = change == QStringLiteral("variable");
    const QString changed = variable ? QDir(m_player.apache().aliasFolder()).filePath(QStringLiteral("airvault.conf")) : siteFile();
    QFile file(changed);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    file.close();
    // A new file each time: its owner and mode as the program leaves them.
    const auto put = [&](const QByteArray &contents) {
        QFile::remove(changed);
        QFile out(changed);
        return out.open(QIODevice::WriteOnly) && out.write(contents) == contents.size() && out.flush();
    };
    const auto reload = [this] {
        QProcess graceful;
        graceful.startCommand(m_player.apache().gracefulCommand());
        return graceful.waitForFinished(answerTimeoutMs) && graceful.exitCode() == 0;
    };
    const auto restore = [&] { return put(original) && (!variable || reload()); };
    auto restoreOnFailure = qScopeGuard(restore);

    if (variable) {
        QByteArray without;
        for (const QByteArray &line : original.split('\n')) {
            if (!line.contains("SetEnv AIRVAULT_SITE_FILE"))
                without += line + '\n';
        }
        QVERIFY(put(without.chopped(1)) && reload());
    } else if (change == QStringLiteral("remove")) {
        QVERIFY(QFile::remove(changed));
    } else if (change == QStringLiteral("unreadable")) {
        QVERIFY(giveToNobody(changed) && QFile::setPermissions(changed, QFile::ReadOwner | QFile::WriteOwner));
    } else {
        QVERIFY(put(original.left(original.size() / 2)));
    }
    // A reloaded server answers with its new configuration once its children have served their last.
    QTRY_COMPARE_WITH_TIMEOUT(m_player.apache().get(clipPath + acrossTheHour).status, 503, answerTimeoutMs);
    const PrivateApache::Response answer = m_player.apache().get(clipPath + acrossTheHour);
    QVERIFY2(answer.body.contains(notSetUp), answer.body.constData());
    const QString named = pathIn(answer, m_player.top());
    QVERIFY2(named.isEmpty(), qPrintable(named));
    QVERIFY2(m_player.apache().errorLog().contains(logged), qPrintable(m_player.apache().errorLog()));

    restoreOnFailure.dismiss();
    QVERIFY(restore());
    QTRY_COMPARE_WITH_TIMEOUT(m_player.apache().get(clipPath + acrossTheHour).status, 200, answerTimeoutMs);
}

void tst_ClipCgiReal::linksAndOddNamesNeverRead_data()
{
    QTest::addColumn<bool>("viaCgi");
    QTest::addColumn<QString>("planted"); // under the record folder
    QTest::addColumn<QString>("linkTo");  // empty: a copy of a recording from outside
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QString outsideFile = outside() + QStringLiteral("/2026-12-12/1_14-00-00.mp3");
    // Where the planted file would have played on after the STOP.
    const QString stopped = QStringLiteral("celah 2026-12-12T14:00:20.002 sampai 2026-12-12T14:00:40.000, stopped");
    const QString nothing = QStringLiteral("Tidak ada rekaman logger 1");
    QTest::newRow("recording linked out") << false << "2026-12-12/1_14-00-20.mp3" << outsideFile << "2026-12-12T14:00:10"
                                          << "2026-12-12T14:00:40" << 3 << stopped;
    QTest::newRow("recording linked within") << false << "2026-12-12/1_18-00-00.mp3" << "1_14-00-00.mp3"
                                             << "2026-12-12T18:00:00" << "2026-12-12T18:00:10" << 1 << nothing;
    QTest::newRow("day folder linked out") << false << "2026-12-13" << outside() + QStringLiteral("/2026-12-12")
                                           << "2026-12-13T14:00:00" << "2026-12-13T14:00:10" << 1 << nothing;
    QTest::newRow("month folder linked out") << false << "2026-11" << outside() + QStringLiteral("/2026-11")
                                             << "2026-11-05T14:00:00" << "2026-11-05T14:00:10" << 1 << nothing;
    // A name that ends in a line break would end a line of ffmpeg's list of files.
    QTest::newRow("line break after the name") << false << "2026-12-12/1_14-00-20.mp3\n" << QString() << "2026-12-12T14:00:10"
                                               << "2026-12-12T14:00:40" << 3 << stopped;
    QTest::newRow("day folder linked out, CGI") << true << "2026-12-13" << outside() + QStringLiteral("/2026-12-12")
                                                << "2026-12-13T14:00:00" << "2026-12-13T14:00:10" << 1 << nothing;
}

// A link in the record folder, to a recording or a date folder, inside it or
// out, and a name that is a recording's but for a line break are passed over
// as if absent: their audio is never served.
void tst_ClipCgiReal::linksAndOddNamesNeverRead()
{
    QFETCH(bool, viaCgi);
    QFETCH(QString, planted);
    QFETCH(QString, linkTo);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QString path = QDir(m_player.recordFolder()).filePath(planted);
    if (linkTo.isEmpty())
        QVERIFY(QFile::copy(outside() + QStringLiteral("/2026-12-12/1_14-00-00.mp3"), path));
    else
        QVERIFY2(::symlink(QFile::encodeName(linkTo).constData(), QFile::encodeName(path).constData()) == 0, std::strerror(errno));
    const auto unplant = qScopeGuard([&] { QFile::remove(path); });
    if (viaCgi) {
        const PrivateApache::Response answer =
            m_player.apache().get(clipPath + "?logger=1&from=" + from.toLatin1() + "&to=" + to.toLatin1());
        QCOMPARE(answer.status, exitCode == 1 ? 404 : 409);
        QVERIFY2(answer.body.contains(message.toUtf8()), answer.body.constData());
        return;
    }
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp3"));
    QProcess tool;
    tool.start(QStringLiteral(AIRVAULT_BIN_DIR "/airvault-clip"),
               {QStringLiteral("1"), from, to, QStringLiteral("-o"), clip, QStringLiteral("--site"), siteFile()});
    QVERIFY(tool.waitForFinished(answerTimeoutMs));
    const QString errors = QString::fromUtf8(tool.readAllStandardError());
    QCOMPARE(tool.exitCode(), exitCode);
    QVERIFY2(errors.contains(message), qPrintable(errors));
    QVERIFY(!QFileInfo::exists(clip));
}

// At most two clips at once, by locks in a folder of the web server's user
// alone; none is left at the fixed names anyone could take.
void tst_ClipCgiReal::slotsLimitClips()
{
    QCOMPARE(m_player.apache().get(clipPath + acrossTheHour).status, 200);
    struct stat folder {};
    QVERIFY(::lstat(QFile::encodeName(lockFolder()).constData(), &folder) == 0);
    QVERIFY(S_ISDIR(folder.st_mode));
    QCOMPARE(folder.st_uid, userId("www-data"));
    QCOMPARE(folder.st_mode & 07777, mode_t(0700));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/airvault-clip-slot0.lock")));
    std::vector<int> held;
    const auto release = qScopeGuard([&] {
        for (const int fd : held)
            ::close(fd);
    });
    const passwd *server = ::getpwnam("www-data");
    QVERIFY(server);
    for (const char *slot : {"/slot0.lock", "/slot1.lock"}) {
        // The second is made only once the first was taken: made here, as the CGI would.
        held.push_back(::open(QFile::encodeName(lockFolder() + QLatin1String(slot)).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
        QVERIFY2(held.back() >= 0 && ::fchown(held.back(), server->pw_uid, server->pw_gid) == 0, std::strerror(errno));
        // Waits for a clip of an earlier test still ending, if any.
        QVERIFY2(::flock(held.back(), LOCK_EX) == 0, std::strerror(errno));
    }
    const PrivateApache::Response busy = m_player.apache().get(clipPath + acrossTheHour);
    QCOMPARE(busy.status, 429);
    QVERIFY2(busy.body.contains("coba lagi"), busy.body.constData());
    ::close(held.back());
    held.pop_back();
    QCOMPARE(m_player.apache().get(clipPath + acrossTheHour).status, 200);
}

void tst_ClipCgiReal::foreignLocksDoNotRefuse_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QByteArray>("logged"); // in the server's error log

    QTest::newRow("old lock names taken by another user") << "old names" << QByteArray();
    QTest::newRow("lock folder of another user") << "foreign folder" << foreignLockFolder;
    QTest::newRow("lock folder a link") << "link" << foreignLockFolder;
    QTest::newRow("lock folder open to others") << "open folder" << foreignLockFolder;
}

// What another local user may plant in /tmp, at the lock files' old fixed
// names or at the lock folder's name, never makes clips refused: the CGI
// then clips without the limit, and says why in the error log.
void tst_ClipCgiReal::foreignLocksDoNotRefuse()
{
    QFETCH(QString, planted);
    QFETCH(QByteArray, logged);
    QTRY_COMPARE_WITH_TIMEOUT(leftOver(), QStringList(), answerTimeoutMs);
    QVERIFY(QDir(lockFolder()).removeRecursively());
    const QString elsewhere = QStringLiteral("/tmp/elsewhere");
    QStringList made;
    const auto unplant = qScopeGuard([&] {
        for (const QString &path : std::as_const(made)) {
            if (!QFile::remove(path))
                QDir(path).removeRecursively();
        }
    });
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const auto folderOf = [&](const QString &path, QFile::Permissions permissions, const char *owner) {
        made << path;
        return QDir().mkdir(path) && QFile::setPermissions(path, permissions)
               && ::chown(QFile::encodeName(path).constData(), userId(owner), gid_t(-1)) == 0;
    };
    if (planted == QStringLiteral("old names")) {
        for (const char *name : {"/tmp/airvault-clip-slot0.lock", "/tmp/airvault-clip-slot1.lock"}) {
            QFile lock(QString::fromLatin1(name));
            made << lock.fileName();
            QVERIFY(lock.open(QIODevice::WriteOnly) && giveToNobody(lock.fileName())
                    && lock.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        }
    } else if (planted == QStringLiteral("foreign folder")) {
        QVERIFY(folderOf(lockFolder(), ownerOnly, "nobody"));
    } else if (planted == QStringLiteral("link")) {
        // Even to a folder of the server's user alone: whoever made the link chose where the locks go.
        QVERIFY(folderOf(elsewhere, ownerOnly, "www-data"));
        made << lockFolder();
        QVERIFY(QFile::link(elsewhere, lockFolder()) && giveToNobody(lockFolder()));
    } else {
        QVERIFY(folderOf(lockFolder(), ownerOnly | QFile::WriteOther | QFile::ExeOther | QFile::ReadOther, "www-data"));
    }
    const PrivateApache::Response answer = m_player.apache().get(clipPath + acrossTheHour);
    QCOMPARE(answer.status, 200);
    const QString log = m_player.apache().errorLog();
    if (logged.isEmpty()) {
        QVERIFY2(QFileInfo(lockFolder()).ownerId() == userId("www-data"), qPrintable(log));
        return;
    }
    QVERIFY2(log.contains(QString::fromUtf8(logged)), qPrintable(log));
    // Passed over, not used: no lock was put where the link leads or in a folder others may enter.
    QCOMPARE(QDir(lockFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// Lock files planted in /tmp must neither meet nor disturb anyone else's: the
// test and the web server it starts get a /tmp of their own, gone with them.
// Done before anything runs, so that every temporary folder lies in it.
QString ownTmp()
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // The old /tmp stays reachable through this handle, taken in the new
    // namespace: what the test runs from (source and build trees) keeps its
    // place when it lies in /tmp.
    const int oldTmp = ::open("/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (oldTmp < 0 || ::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    for (const char *tree : {AIRVAULT_SOURCE_DIR, AIRVAULT_BIN_DIR}) {
        const QString path = QDir::cleanPath(QString::fromLocal8Bit(tree));
        if (!path.startsWith(QStringLiteral("/tmp/")))
            continue;
        const QByteArray top = QFile::encodeName(path.section(u'/', 2, 2));
        const QByteArray target = "/tmp/" + top;
        const QByteArray source = "/proc/self/fd/" + QByteArray::number(oldTmp) + '/' + top;
        if ((::mkdir(target.constData(), 0755) != 0 && errno != EEXIST)
            || ::mount(source.constData(), target.constData(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
    }
    ::close(oldTmp);
    return {};
}

// With Login=1 the recordings, the page, its list and the clips ask for a
// user of the password file; without the file nothing is published at all.
void tst_ClipCgiReal::loginGuardsEverythingPublished()
{
    const QString config = QDir(m_player.programFolder()).filePath(QStringLiteral("config.ini"));
    const QString passwords = QDir(m_player.top()).filePath(QStringLiteral("htpasswd"));
    QProcess htpasswd;
    htpasswd.start(QStringLiteral("htpasswd"), {"-B", "-c", "-b", passwords, "operator", "rahasia"});
    QVERIFY(htpasswd.waitForFinished() && htpasswd.exitCode() == 0);
    QVERIFY(PrivateApache::openToServer(passwords, m_player.top()));
    IniFile(config).writeString(WebSettings::Section, QStringLiteral("Login"), QStringLiteral("1"));
    IniFile(config).writeString(WebSettings::Section, QStringLiteral("PasswordFile"), passwords);
    const auto publish = [&config](QStringList *lines) {
        TAppSettings settings;
        SettingsStore(config).LoadSettings(settings, QPoint(), nullptr);
        WebPublisher publisher(config);
        publisher.setPlayerFolder(PublishedPlayer::pageFolder());
        QObject::connect(&publisher, &WebPublisher::logLine, &publisher, [lines](const QString &line) { *lines << line; });
        publisher.Publish(settings);
    };
    const auto restoreOpenWeb = qScopeGuard([&] {
        IniFile(config).writeString(WebSettings::Section, QStringLiteral("Login"), QStringLiteral("0"));
        QStringList ignored;
        publish(&ignored);
    });
    QStringList lines;
    publish(&lines);
    QCOMPARE(lines, QStringList());
    PrivateApache &apache = m_player.apache();
    QTRY_COMPARE_WITH_TIMEOUT(apache.get("/logger1/").status, 401, answerTimeoutMs);
    for (const QByteArray &path : {QByteArray("/logger1/"), QByteArray("/airvault/"), QByteArray("/airvault/loggers.json"),
                                   clipPath + acrossTheHour}) {
        QCOMPARE(apache.get(path).status, 401);
        QCOMPARE(apache.get(path, "operator:salah").status, 401);
        const PrivateApache::Response granted = apache.get(path, "operator:rahasia");
        QVERIFY2(granted.status == 200, path.constData());
        QVERIFY(!granted.body.isEmpty());
    }

    QVERIFY(QFile::remove(passwords));
    lines.clear();
    publish(&lines);
    QCOMPARE(lines, QStringList{WebPublisher::NoPasswordFileText.arg(passwords)});
    QTRY_VERIFY_WITH_TIMEOUT(apache.get("/logger1/", "operator:rahasia").status == 403, answerTimeoutMs);
    QCOMPARE(apache.get("/airvault/", "operator:rahasia").status, 403);
}

int main(int argc, char *argv[])
{
    tmpProblem = ownTmp();
    QCoreApplication app(argc, argv);
    tst_ClipCgiReal test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_clipcgireal.moc"
