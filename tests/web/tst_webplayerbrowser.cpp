// The web player in a real browser (headless Chromium driven by Selenium)
// against the private web server: webplayer_browser.py plays and clips the
// recordings of PublishedPlayer; this test checks the clip it downloads.
#include "support/AudioProbe.h"
#include "support/PublishedPlayer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

constexpr int browserTimeoutMs = 300000;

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

// Beside the fixture's day: 2026-12-10, recorded before the ledger (a file
// and no ledger), and 2026-12-11, whose ledger names a file the server does
// not have before one it has.
void tst_WebPlayerBrowser::initTestCase()
{
    QVERIFY2(m_player.start(), qPrintable(m_player.errorString()));
    const QString records = m_player.recordFolder();
    const QString source = m_player.dayFolder() + u'/';
    QVERIFY(QDir().mkpath(records + QStringLiteral("/2026-12-10")));
    QVERIFY(QDir().mkpath(records + QStringLiteral("/2026-12-11")));
    QVERIFY(QFile::copy(source + QStringLiteral("1_14-00-00.mp3"), records + QStringLiteral("/2026-12-10/1_09-00-00.mp3")));
    QVERIFY(QFile::copy(source + QStringLiteral("1_14-01-00.mp3"), records + QStringLiteral("/2026-12-11/1_10-01-00.mp3")));
    const QByteArray ledger = readFile(source + QStringLiteral("ledger-2026-12-12.jsonl"));
    QVERIFY(writeFile(records + QStringLiteral("/2026-12-11/ledger-2026-12-11.jsonl"),
                      movedLines(ledger, "1_13-59-40.mp3", "2026-12-11", "10:00:00")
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
    const QString clip = output.trimmed().split(u'\n').last();
    QCOMPARE(QFileInfo(clip).fileName(), QStringLiteral("logger1_2026-12-12_13-59-50_2026-12-12_14-00-10.mp3"));
    const AudioProbe::Decoded decoded = AudioProbe::decode(clip);
    QVERIFY2(decoded.ok, qPrintable(decoded.error));
    QVERIFY2(qAbs(decoded.seconds() - 20.0) <= 0.1, qPrintable(QString::number(decoded.seconds())));
    const double pitch = AudioProbe::toneFrequency(decoded.samples, decoded.sampleRate);
    QVERIFY2(qAbs(pitch - 440.0) < 5.0, qPrintable(QString::number(pitch)));
}

QTEST_GUILESS_MAIN(tst_WebPlayerBrowser)
#include "tst_webplayerbrowser.moc"
