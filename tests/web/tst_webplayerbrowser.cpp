// The web player in a real browser (headless Chromium driven by Selenium)
// against the private web server: the program records logger 1 under a clock
// set to 2026-12-12, webplayer_browser.py plays and clips what it recorded,
// and this test checks the clips it downloads.
#include "alerts/AlertCoordinator.h"
#include "platform/Clock.h"
#include "support/AudioProbe.h"
#include "support/OffsetClock.h"
#include "support/PrivateMariaDb.h"
#include "support/PrivatePulseServer.h"
#include "support/ProgramRig.h"
#include "support/PublishedPlayer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

constexpr int browserTimeoutMs = 300000;
const QDate Day(2026, 12, 12);

bool waitForClock(const QTime &time)
{
    return QTest::qWaitFor([&] { return Clock::current().now() >= QDateTime(Day, time); }, 30000);
}

// One run of the program: it starts a few seconds before `start`, logger 1
// records from `start` to `stop` (a real hourly cut on the way when the
// clock passes one) and the program ends; `during` runs once the recording
// is under way.
QString recordOnce(const PrivateMariaDb &db, const QString &recordFolder, const QTime &start, const QTime &stop,
                   const std::function<QString()> &during = {})
{
    // Set before the program starts: the ledger times samples by the clock
    // as it read when the capture began.
    OffsetClock clock(QDateTime(Day, start).addSecs(-3));
    ProgramRig rig(db, 1, QStringLiteral(AIRVAULT_BIN_DIR), QStringLiteral("Monitor of Line_In_%1"));
    rig.program->settings().station(1).RecordFolder = recordFolder;
    // Seven seconds muted count as a silence.
    AlertSettings alerts = rig.program->alerts().settings();
    alerts.SilenceSeconds = 5;
    rig.program->alerts().setSettings(alerts);
    if (!rig.audioFlows(1) || !waitForClock(start))
        return QStringLiteral("no sound, or the program was slow to start");
    rig.engine().StartStopButton(1);
    if (during) {
        if (const QString error = during(); !error.isEmpty())
            return error;
    }
    if (!waitForClock(stop))
        return QStringLiteral("the clock stood still");
    rig.engine().StartStopButton(1);
    rig.finish();
    return {};
}

// Logger 1 as the program records it: 13:59:50 to 14:00:10 across the cut at
// 14:00, a STOP, then a START at 14:01:00 until 14:01:20 with the line muted
// from 14:01:03 to 14:01:10 (a silence ends once sound has lasted 5 s). Each
// moment is a few tenths after the second, so that whole seconds on the page
// do not depend on the machine's speed.
QString recordByTheProgram(const QString &recordFolder)
{
    PrivateMariaDb db;
    PrivatePulseServer server(1);
    if (!db.start() || !server.start() || !server.playSine(1, 440))
        return db.errorString() + server.errorString();
    if (const QString error = recordOnce(db, recordFolder, QTime(13, 59, 50, 100), QTime(14, 0, 10, 300));
        !error.isEmpty())
        return error;
    return recordOnce(db, recordFolder, QTime(14, 1, 0, 100), QTime(14, 1, 20, 300), [&]() -> QString {
        if (!waitForClock(QTime(14, 1, 2, 900)) || !server.muteLine(1, true) || !waitForClock(QTime(14, 1, 9, 900))
            || !server.muteLine(1, false))
            return QStringLiteral("could not mute the line");
        return {};
    });
}

QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &name, const QByteArray &contents)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// The lines of the fixture's ledger that name `file`, moved to `day` and `time`.
QByteArray movedLines(const QByteArray &ledger, const QByteArray &file, const QByteArray &day, const QByteArray &time)
{
    QByteArray moved;
    for (const QByteArray &line : ledger.split('\n')) {
        if (!line.contains("\"2026-12-12/" + file + '"'))
            continue;
        QByteArray copy = line;
        const QByteArray clock = file.mid(2, 8).replace('-', ':');
        copy.replace("2026-12-12/" + file, day + '/' + "1_" + QByteArray(time).replace(':', '-') + ".mp3");
        copy.replace("2026-12-12T" + clock, day + 'T' + time);
        moved += copy + '\n';
    }
    return moved;
}

} // namespace

class tst_WebPlayerBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void playsLinksAcrossTheCutAndClips();

private:
    PublishedPlayer m_player;
};

// Beside the recorded day: 2026-12-10, recorded before the ledger (a file
// and no ledger), and 2026-12-11, whose ledger names a file the server does
// not have before one it has.
void tst_WebPlayerBrowser::initTestCase()
{
    QVERIFY2(m_player.start(recordByTheProgram), qPrintable(m_player.errorString()));
    const QString records = m_player.recordFolder();
    const QString source = m_player.dayFolder() + u'/';
    QVERIFY(QDir().mkpath(records + QStringLiteral("/2026-12-10")));
    QVERIFY(QDir().mkpath(records + QStringLiteral("/2026-12-11")));
    QVERIFY(QFile::copy(source + QStringLiteral("1_14-00-00.mp3"), records + QStringLiteral("/2026-12-10/1_09-00-00.mp3")));
    QVERIFY(QFile::copy(source + QStringLiteral("1_14-01-00.mp3"), records + QStringLiteral("/2026-12-11/1_10-01-00.mp3")));
    const QByteArray ledger = readFile(source + QStringLiteral("ledger-2026-12-12.jsonl"));
    QVERIFY(writeFile(records + QStringLiteral("/2026-12-11/ledger-2026-12-11.jsonl"),
                      movedLines(ledger, "1_13-59-50.mp3", "2026-12-11", "10:00:00")
                          + movedLines(ledger, "1_14-01-00.mp3", "2026-12-11", "10:01:00")));
    for (const QString &day : {QStringLiteral("/2026-12-10"), QStringLiteral("/2026-12-11")})
        QVERIFY(PrivateApache::openToServer(records + day, m_player.top()));
}

void tst_WebPlayerBrowser::playsLinksAcrossTheCutAndClips()
{
    QTemporaryDir downloads;
    QVERIFY(downloads.isValid());
    const QString screenshot = QStringLiteral(AIRVAULT_BIN_DIR "/../web-player.png");
    QProcess browser;
    browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    browser.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(AIRVAULT_SOURCE_DIR "/tests/web/webplayer_browser.py"),
                                                       m_player.baseUrl(), downloads.path(), screenshot});
    QVERIFY(browser.waitForFinished(browserTimeoutMs));
    const QString output = QString::fromUtf8(browser.readAllStandardOutput());
    qInfo().noquote() << output;
    QVERIFY2(browser.exitStatus() == QProcess::NormalExit && browser.exitCode() == 0, qPrintable(m_player.apache().errorLog()));

    // The clip across the cut: named after logger and times, as long as asked, the recording's tone.
    const QStringList lines = output.trimmed().split(u'\n');
    QVERIFY(lines.size() >= 2);
    const QString clip = lines.at(lines.size() - 2);
    QCOMPARE(QFileInfo(clip).fileName(), QStringLiteral("logger1_2026-12-12_13-59-55_2026-12-12_14-00-05.mp3"));
    const AudioProbe::Decoded decoded = AudioProbe::decode(clip);
    QVERIFY2(decoded.ok, qPrintable(decoded.error));
    QVERIFY2(qAbs(decoded.seconds() - 10.0) <= 0.1, qPrintable(QString::number(decoded.seconds())));
    const double pitch = AudioProbe::toneFrequency(decoded.samples, decoded.sampleRate);
    QVERIFY2(qAbs(pitch - 440.0) < 5.0, qPrintable(QString::number(pitch)));

    // The clip across the STOP (14:00:10 to 14:01:00, each a few tenths
    // late) with silence in the gap: as long as asked, the tone before and
    // after the gap where it was, silence between.
    const QString filled = lines.last();
    QCOMPARE(QFileInfo(filled).fileName(), QStringLiteral("logger1_2026-12-12_14-00-05_2026-12-12_14-01-02.mp3"));
    const AudioProbe::Decoded gapped = AudioProbe::decode(filled);
    QVERIFY2(gapped.ok, qPrintable(gapped.error));
    QVERIFY2(qAbs(gapped.seconds() - 57.0) <= 0.1, qPrintable(QString::number(gapped.seconds())));
    const auto stretch = [&](double from, double to) {
        return gapped.samples.mid(qsizetype(from * gapped.sampleRate), qsizetype((to - from) * gapped.sampleRate));
    };
    for (const auto &[from, to] : {std::pair(0.2, 5.0), std::pair(55.8, 56.8)}) {
        const double tone = AudioProbe::toneFrequency(stretch(from, to), gapped.sampleRate);
        QVERIFY2(qAbs(tone - 440.0) < 5.0, qPrintable(QStringLiteral("%1 Hz from %2 s").arg(tone).arg(from)));
    }
    QVERIFY2(AudioProbe::peak(stretch(5.9, 54.9)) <= 100, qPrintable(QString::number(AudioProbe::peak(stretch(5.9, 54.9)))));
}

QTEST_MAIN(tst_WebPlayerBrowser)
#include "tst_webplayerbrowser.moc"
