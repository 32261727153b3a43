// Schedules on a real capture and a real station database: a logger records
// into files and log rows with no one pressing START, across the hour without
// losing or repeating a sample, and stops when its hour ends.
#include "database/RecordingLog.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/PulseAudioBackend.h"
#include "recording/LoggerEngine.h"
#include "recording/RecordingClock.h"
#include "schedules/WeeklySchedules.h"
#include "support/AudioProbe.h"
#include "support/OffsetClock.h"
#include "support/PrivateMariaDb.h"
#include "support/PrivatePulseServer.h"
#include "support/RecordingFiles.h"
#include "support/TempProgramFolder.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// What the main window does with the engine's reports: log rows in the
// station database, and the schedules at each change of minute.
struct WindowEvents
{
    QStringList lines;
};

QDateTime sunday(int hour, int minute, int second, int ms = 0)
{
    return QDateTime(QDate(2026, 12, 13), QTime(hour, minute, second, ms));
}

} // namespace

class TestSchedulesReal : public QObject
{
    Q_OBJECT

    PrivateMariaDb m_server;

private slots:
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

    void scheduledHourRecordsAcrossTheHourWithoutAnyonePressingStart_data()
    {
        // Unwatched, the clock ticks once a second and the capture delivers a
        // second at a time: either end of a file may then lie a block away.
        QTest::addColumn<bool>("metering");
        QTest::addColumn<double>("slackSeconds");
        QTest::newRow("window shown") << true << 0.3;
        QTest::newRow("nobody watching") << false << 1.3;
    }

    void scheduledHourRecordsAcrossTheHourWithoutAnyonePressingStart()
    {
        QFETCH(bool, metering);
        QFETCH(double, slackSeconds);
        QVERIFY(m_server.execute("DELETE FROM station_logs"));
        TempProgramFolder folder;
        // Logger 1 records raw PCM through the pass-through encoder; logger 2
        // wants AAC, whose encoder this program folder lacks.
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/passthrough_encoder", folder.binDir() + "lame"));
        PrivatePulseServer audio(2);
        QVERIFY2(audio.start(), qPrintable(audio.errorString()));
        QVERIFY(audio.feed(1, QCoreApplication::applicationDirPath() + "/pcm_pattern", {"ramp"}));
        m_server.writeConnection(folder.configFile());
        {
            IniFile ini(folder.binDir() + WeeklySchedules::FileName);
            ini.writeString("Logger-1", "Day1-Hour9", "1");
            ini.writeString("Logger-2", "Day1-Hour9", "1");
        }

        TAppSettings settings;
        settings.ScheduleEnabled = true;
        WindowEvents events;
        RecordingLog recordingLog(folder.configFile());
        QObject::connect(&recordingLog, &RecordingLog::logLine, &recordingLog, [&events](const QString &line) { events.lines << line; });
        OffsetClock clock(sunday(9, 58, 58, 300));
        QElapsedTimer recorded;
        qint64 recordedMs = 0;
        {
            PulseAudioBackend backend(folder.binDir());
            LoggerEngine engine(backend, settings, recordingLog);
            WeeklySchedules schedules(folder.binDir() + WeeklySchedules::FileName, engine, settings);
            schedules.LoadSchedules();
            QObject::connect(&engine, &LoggerEngine::logLine, &engine, [&events](const QString &line) { events.lines << line; });
            QObject::connect(&engine.clock(), &RecordingClock::minuteChanged, &engine, [&schedules] { schedules.ApplySchedules(); });
            for (int n = 1; n <= 2; ++n) {
                TStation &s = settings.station(n);
                s.Active = true;
                s.RecordDeviceName = QStringLiteral("Monitor of Line_In_%1").arg(n);
                s.RecordFolder = folder.root() + QStringLiteral("logger%1").arg(n);
                QDir().mkpath(s.RecordFolder);
                s.RecordFreq = 48000;
                s.RecordChannels = 2;
                s.Encoder = std::int16_t(n - 1);
                s.Bitrate = 128;
            }
            engine.setMetering(metering);
            engine.InitAllDevices();
            engine.StartActiveCaptures();
            QVERIFY(engine.logger(1).IsCapturing() && engine.logger(2).IsCapturing());
            QCOMPARE(engine.isMetering(), metering);

            // The first comparison only takes the time; 09:59 is the first change of minute.
            QTRY_VERIFY_WITH_TIMEOUT(engine.logger(1).IsEncoderActive(), 10000);
            recorded.start();
            QVERIFY(clock.now() >= sunday(9, 59, 0));
            QTRY_VERIFY_WITH_TIMEOUT(clock.now() >= sunday(9, 59, 2), 10000);
            clock.jumpTo(sunday(9, 59, 58, 300));
            QTRY_VERIFY_WITH_TIMEOUT(clock.now() >= sunday(10, 0, 2), 10000);
            QVERIFY(engine.logger(1).IsEncoderActive()); // hour 9's recording went on into the new file
            QVERIFY(engine.logger(1).session().Filename.endsWith("/2026-12-13/1_10-00-00.mp3"));
            clock.jumpTo(sunday(10, 0, 58, 300));
            QTRY_VERIFY_WITH_TIMEOUT(!engine.logger(1).IsEncoderActive(), 10000); // hour 10 is off
            recordedMs = recorded.elapsed();
            QVERIFY(clock.now() >= sunday(10, 1, 0));
            engine.StopAllLoggers();
        } // the backend waits for the encoders to finish their files

        // Logger 2 failed at 09:59 and again at 10:00, whose change of minute
        // hour 9 still decides; from 10:01 its hour is off.
        const QString failed = QStringLiteral("Encoder [2] FAILED! kode : %1").arg(AudioErrorFileOpen);
        QCOMPARE(events.lines.filter("Encoder [2]"), QStringList({failed, failed}));

        QStringList files = filesOf(folder.root() + "logger1");
        for (QString &f : files)
            f = f.mid(folder.root().size());
        QCOMPARE(files, (QStringList{"logger1/2026-12-13/1_09-59-00.mp3", "logger1/2026-12-13/1_10-00-00.mp3"}));
        QVERIFY(filesOf(folder.root() + "logger2").isEmpty());

        QByteArray joined;
        QList<int> seconds; // of audio in each file
        for (const QString &f : files) {
            QFile file(folder.root() + f);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray pcm = file.readAll();
            seconds.append(qRound(pcm.size() / 4 / 48000.0));
            QVERIFY2(pcm.size() > 48000 * 4, qPrintable(f));
            joined += pcm;
        }
        const QVector<qint16> left = AudioProbe::channelOfRaw(joined, 2, 0);
        int breaks = 0;
        for (int i = 1; i < left.size(); ++i)
            breaks += quint16(left[i] - left[i - 1]) != 1 ? 1 : 0;
        QCOMPARE(breaks, 0);
        QVERIFY2(std::abs(left.size() / 48000.0 - recordedMs / 1000.0) <= slackSeconds,
                 qPrintable(QStringLiteral("%1 frames in %2 ms").arg(left.size()).arg(recordedMs)));

        // One row per file; each got the length of the audio its file holds,
        // whatever the clock's jumps made of the hour.
        QVERIFY(recordingLog.waitIdle(std::chrono::seconds(10)));
        const QStringList rows = m_server.value("SELECT GROUP_CONCAT(CONCAT_WS(',', station_id, TIME(start_at), filename, duration) "
                                                "ORDER BY id SEPARATOR '|') FROM station_logs").split('|');
        QCOMPARE(rows, (QStringList{QStringLiteral("1,09:59:00,2026-12-13/1_09-59-00.mp3,%1").arg(seconds[0]),
                                    QStringLiteral("1,10:00:00,2026-12-13/1_10-00-00.mp3,%1").arg(seconds[1])}));
    }
};

QTEST_GUILESS_MAIN(TestSchedulesReal)
#include "tst_schedulesreal.moc"
