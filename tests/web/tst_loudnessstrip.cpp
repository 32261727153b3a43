// The web player's loudness strip in a real browser (headless Chromium driven
// by Selenium) against the private web server, over the tone fixture's day
// with a loudness log beside its ledger.
#include "recording/LoudnessLine.h"
#include "support/PublishedPlayer.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

class tst_LoudnessStrip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void stripColoursMinutesAgainstTheTarget();

private:
    PublishedPlayer m_player;
};

// 2026-12-12: 13:59 and 14:01 at the target, 14:00 stepped to -14 LUFS (one
// file's line each, 14:00 split between two). The fixture's 2026-12-11 has
// files and no loudness log.
void tst_LoudnessStrip::initTestCase()
{
    QVERIFY2(m_player.start(PublishedPlayer::fixture), qPrintable(m_player.errorString()));
    QByteArray lines;
    const QList<std::tuple<QString, QTime, double>> minutes{{"1_13-59-40.mp3", QTime(13, 59), -22.6},
                                                            {"1_13-59-40.mp3", QTime(14, 0), -14.0},
                                                            {"1_14-00-00.mp3", QTime(14, 0), -15.2},
                                                            {"1_14-01-00.mp3", QTime(14, 1), -23.4}};
    for (const auto &[file, time, shortTerm] : minutes) {
        LoudnessLine line;
        line.logger = 1;
        line.file = "2026-12-12/" + file;
        line.minute = QDateTime(QDate(2026, 12, 12), time, QTimeZone(7 * 3600));
        line.integrated = shortTerm - 0.5;
        line.momentaryMax = shortTerm + 1;
        line.shortTermMax = shortTerm;
        line.samplePeak = shortTerm + 12;
        lines += line.toJson() + '\n';
    }
    QFile log(m_player.dayFolder() + "/" + LoudnessLine::fileName(QDate(2026, 12, 12)));
    QVERIFY(log.open(QIODevice::WriteOnly));
    QCOMPARE(log.write(lines), lines.size());
}

void tst_LoudnessStrip::stripColoursMinutesAgainstTheTarget()
{
    QProcess browser;
    browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    browser.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(AIRVAULT_SOURCE_DIR "/tests/web/loudness_strip.py"), m_player.baseUrl(),
                   QStringLiteral(AIRVAULT_BIN_DIR "/../loudness-strip.png")});
    QVERIFY(browser.waitForFinished(300000));
    const QString output = QString::fromUtf8(browser.readAllStandardOutput());
    qInfo().noquote() << output;
    QVERIFY2(browser.exitStatus() == QProcess::NormalExit && browser.exitCode() == 0, qPrintable(output));
}

QTEST_MAIN(tst_LoudnessStrip)
#include "tst_loudnessstrip.moc"
