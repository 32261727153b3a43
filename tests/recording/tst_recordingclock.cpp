/*
 * Drives LoggerEngine through EngineRig's controllable clock and fake backend, one tick at a time,
 * and checks what the engine's recording clock decides on each comparison. Each test builds a rig
 * at a chosen wall time, starts capture on one or two loggers, usually warms up, starts recording,
 * then advances or jumps the clock and reads the recorded events, session fields and the fake
 * encoders' state. Together they cover the first tick, duration logging, lost-audio reports,
 * hourly and year-end rotation, clock jumps, and file names that already exist.
 */
#include "recording/LedgerKeeper.h"
#include "support/EngineRig.h"

#include <QtTest>

using Fixture = EngineRig;

class TestRecordingClock : public QObject
{
    Q_OBJECT

private slots:
    void firstTickTakesTheTimeOnly()
    {
        Fixture f(QDateTime(QDate(2026, 12, 13), QTime(10, 59, 59, 990)));
        QVERIFY(f.engine.StartCapture(1));
        QVERIFY(f.engine.clock().isRunning());
        f.engine.logger(1).ScheduleStart();
        QVERIFY(!f.engine.clock().hasStoredTime());
        f.tick(); // 11:00:00.035, a new hour, but nothing to compare it with
        // The stored time is the whole second, 11:00:00, although the tick came at .035.
        QCOMPARE(f.engine.clock().storedTime().time, QDateTime(QDate(2026, 12, 13), QTime(11, 0)));
        // Nothing judged against a zero time: no schedules, no rotation at start-up.
        QVERIFY(f.events.eventsMatching("schedules").isEmpty());
        // The single encoder line comes from ScheduleStart; the first tick added no rotation.
        QCOMPARE(f.events.eventsMatching("log Encoder").size(), 1);
        f.runSeconds(1.5);
        QVERIFY(f.events.eventsMatching("schedules").isEmpty());
        QCOMPARE(f.events.eventsMatching("log Encoder").size(), 1);
        // After 1.5 s the duration reads 1, because it trails the clock by one comparison.
        QCOMPARE(f.engine.logger(1).session().Duration, 1u);
    }

    void audioLostToAStalledEncoderIsReportedOncePerStall()
    {
        Fixture f(QDateTime(QDate(2026, 12, 13), QTime(14, 5, 8, 500)));
        QVERIFY(f.engine.StartCapture(1));
        f.warmUp();
        f.engine.StartStopButton(1);
        const auto encoder = f.engine.logger(1).session().EncodeHandle;
        const auto lossLines = [&f] { return f.events.logLines.filter(QStringLiteral("detik audio hilang")); };
        f.runSeconds(3);
        QVERIFY(lossLines().isEmpty());

        // The ring overruns for three seconds in a row: one line once it stops growing.
        for (int second = 1; second <= 3; ++second) {
            // Frames lost grow 48000, 48000, then 72000, which is 168000 frames, or 3.5 s at 48000
            // Hz; no report is made while the count still grows.
            f.backend.encoders[encoder].lostFrames += 48000 + 24000 * (second == 3);
            f.runSeconds(1);
            QVERIFY(lossLines().isEmpty());
        }
        // A comparison with no growth closes the stall and produces exactly one report.
        f.runSeconds(1.1);
        QCOMPARE(lossLines(), QStringList{QStringLiteral("Encoder [1] tertinggal, 3.5 detik audio hilang.")});

        // A second stall, still growing when STOP comes, is reported as the file ends.
        f.backend.encoders[encoder].lostFrames += 4800;
        f.runSeconds(1.1);
        f.backend.encoders[encoder].lostFrames += 4800;
        f.engine.StartStopButton(1);
        QCOMPARE(lossLines().size(), 2);
        QCOMPARE(lossLines().last(), QStringLiteral("Encoder [1] tertinggal, 0.2 detik audio hilang."));
    }

    void durationsReachTheLogEverySixthSecondAndAtStop()
    {
        Fixture f(QDateTime(QDate(2026, 12, 13), QTime(14, 5, 8, 500)));
        QVERIFY(f.engine.StartCapture(1));
        f.warmUp();
        f.engine.StartStopButton(1);
        QList<std::uint32_t> written;
        int seen = 0;
        for (int i = 0; i < 760; ++i) { // about 34 s: durations lag the clock by a comparison
            f.tick();
            const QStringList db = f.events.eventsMatching("db duration");
            // The duration is recorded whenever a new database duration event appears.
            if (db.size() > seen) {
                seen = int(db.size());
                written.append(f.engine.logger(1).session().Duration);
            }
        }
        // Durations are written at 6, 12, 18, 24 and 30 s, every sixth second.
        QCOMPARE(written, QList<std::uint32_t>({6, 12, 18, 24, 30}));
        f.events.events.clear();
        const std::uint32_t last = f.engine.logger(1).session().Duration;
        f.engine.StartStopButton(1);
        // STOP writes the length up to the stop, which the clock's last count trails.
        QCOMPARE(f.events.eventsMatching("db duration"), QStringList{"db duration 1"});
        // Unsigned subtraction: a duration below `last` would wrap around and fail this check as
        // well.
        QVERIFY(f.engine.logger(1).session().Duration - last <= 1);
    }

    void pausedMainThreadMakesOneJump()
    {
        Fixture f(QDateTime(QDate(2026, 12, 13), QTime(8, 0, 10)));
        QVERIFY(f.engine.StartCapture(1));
        f.warmUp();
        f.engine.logger(1).ScheduleStart();
        f.runSeconds(4.5);
        const std::uint32_t before = f.engine.logger(1).session().Duration;
        // Time moves 3 s without any tick, as if the thread running the ticks was blocked.
        f.clock.advanceMs(3000); // the window's thread held for 3 s
        QList<std::uint32_t> seen{before};
        for (int i = 0; i < 8; ++i) { // the next eight comparisons, under a second
            f.tick(2);
            if (seen.last() != f.engine.logger(1).session().Duration)
                seen.append(f.engine.logger(1).session().Duration);
        }
        // The gap arrives as one step, not as a run of single seconds.
        int jumps = 0;
        QStringList shown;
        for (int i = 0; i < seen.size(); ++i) {
            shown.append(QString::number(seen[i]));
            // Any step of three or more seconds counts as a jump; exactly one is allowed.
            if (i > 0 && seen[i] - seen[i - 1] >= 3)
                ++jumps;
        }
        QVERIFY2(jumps == 1, qPrintable(shown.join(' ')));
    }

    void rotation_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // FolderMode 0 gives day folders named like 2026-12-13; mode 1 gives month folders with
        // the day moved into the file name.
        QTest::newRow("top of the hour") << QDateTime(QDate(2026, 12, 13), QTime(9, 59, 58)) << 0
                                         << "2026-12-13/1_09-59-58.mp3" << "2026-12-13/1_10-00-00.mp3";
        QTest::newRow("new year, daily") << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)) << 0
                                         << "2026-12-31/1_23-59-59.mp3" << "2027-01-01/1_00-00-00.mp3";
        QTest::newRow("new year, monthly") << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)) << 1
                                           << "2026-12/1_31_23-59-59.mp3" << "2027-01/1_01_00-00-00.mp3";
    }

    void rotation()
    {
        QFETCH(QDateTime, start);
        QFETCH(int, folderMode);
        QFETCH(QString, before);
        QFETCH(QString, after);
        // The rig starts 20 ticks before `start`, and the expected first name carries `start`
        // itself.
        Fixture f(start.addMSecs(-20 * Fixture::TickMs));
        f.settings.FolderMode = std::int16_t(folderMode);
        QVERIFY(f.engine.StartCapture(1));
        // Logger 2 only captures, so rotation must not start an encoder for it.
        QVERIFY(f.engine.StartCapture(2)); // capturing, not recording: left alone
        f.warmUp();
        f.engine.StartStopButton(1);
        QCOMPARE(f.engine.logger(1).session().FilenameDB, before);
        f.events.events.clear();
        f.runSeconds(3);
        QCOMPARE(f.engine.logger(1).session().FilenameDB, after);
        const QStringList work = f.events.events.filter(QRegularExpression("^(schedules|db|log|refresh)"));
        // A single schedules pass, then stop and start of the encoder, then the database writes
        // and a refresh, in that order.
        QCOMPARE(work, QStringList({"schedules", "log Encoder [1] stopped.", "log Encoder [1] started.", "db duration 1",
                                    "db start 1", "refresh 1"}));
        // The new file continues the capture where the old one ended.
        QVERIFY(f.backend.encoders.value(f.engine.logger(1).session().EncodeHandle).flags & EncodeContinue);
        QVERIFY(!f.engine.logger(2).IsEncoderActive());
    }

    void rotationCutsEveryFileBeforeAnyRowIsWritten()
    {
        Fixture f(QDateTime(QDate(2026, 12, 13), QTime(9, 59, 57)));
        QVERIFY(f.engine.StartCapture(1));
        QVERIFY(f.engine.StartCapture(2));
        f.warmUp();
        f.engine.StartStopButton(1);
        f.engine.logger(2).ScheduleStart();
        // A copy of the session taken before rotation, so it can be compared with the row written
        // after the cut.
        const TAudioRecordSession old1 = f.engine.logger(1).session();
        f.events.events.clear();
        f.events.rows.clear();
        f.runSeconds(3);
        const QStringList work = f.events.events.filter(QRegularExpression("^(db|log)"));
        // Both loggers' encoders are stopped and restarted before any database line is written.
        QCOMPARE(work, QStringList({"log Encoder [1] stopped.", "log Encoder [1] started.", "log Encoder [2] stopped.",
                                    "log Encoder [2] started.", "db duration 1", "db start 1", "db duration 2",
                                    "db start 2"}));
        // The finished rows are written for the old files, not the new ones.
        QCOMPARE(f.events.rows.at(0).FilenameDB, old1.FilenameDB);
        QCOMPARE(f.events.rows.at(0).Start_At, old1.Start_At);
        QCOMPARE(f.events.rows.at(1).FilenameDB, QStringLiteral("2026-12-13/1_10-00-00.mp3"));
    }

    void clockStopsWithLastCaptureAndRestartsWarm()
    {
        Fixture f(QDateTime(QDate(2026, 12, 13), QTime(8, 0, 10)));
        QVERIFY(f.engine.StartCapture(1));
        f.warmUp();
        // Stopping the last capture stops the clock as well.
        f.engine.StopCapture(1);
        QVERIFY(!f.engine.clock().isRunning());
        // Moves an hour ahead while the clock is stopped; after the restart the stale stored time
        // must not trigger a rotation.
        f.clock.advanceMs(3600 * 1000); // an hour later: nothing rotates on the stale time
        f.settings.station(1).Active = true;
        TStation before = f.settings.station(1);
        before.Active = false;
        // Passing the old settings with Active false makes this a switch to active, which restarts
        // capture and the clock.
        f.engine.ApplySettingsChange(1, before);
        QVERIFY(f.engine.logger(1).isCaptureStarted());
        QVERIFY(f.engine.clock().isRunning());
        // The restarted clock begins without a stored time, just as at first start.
        QVERIFY(!f.engine.clock().hasStoredTime());
        f.events.events.clear();
        f.warmUp();
        QVERIFY(f.events.eventsMatching("schedules").isEmpty());
        // 61 s from shortly after 8:00:10 crosses exactly one minute boundary, so exactly one
        // schedules pass runs.
        f.runSeconds(61);
        QCOMPARE(f.events.eventsMatching("schedules").size(), 1);
    }

    void clockReadsLevelsOnlyWhileNoMeterShows()
    {
        Fixture f(QDateTime(QDate(2026, 12, 13), QTime(8, 0, 10)));
        QVERIFY(f.engine.StartCapture(2));
        // The high 16 bits hold 20000 and the low 16 bits hold 1200; the event reports the low
        // word first, as (1200, 20000).
        f.backend.levels[f.engine.logger(2).session().RecordHandle] = (20000u << 16) | 1200u;
        f.tick();
        QVERIFY(f.events.levels.isEmpty()); // the window's meter timer reads them
        // With metering off, the clock's tick reads the levels itself.
        f.engine.setMetering(false);
        f.tick();
        QCOMPARE(f.events.levels.value(2), qMakePair(1200, 20000));
        QVERIFY(!f.events.levels.contains(1)); // not capturing
    }

    void clockJumpsKeepDurationsSane_data()
    {
        QTest::addColumn<qint64>("jumpMs");
        // One jump backwards and one forwards; neither may disturb the running duration.
        QTest::newRow("back an hour") << qint64(-3600 * 1000);
        QTest::newRow("forward a day") << qint64(24 * 3600 * 1000);
    }

    void clockJumpsKeepDurationsSane()
    {
        QFETCH(qint64, jumpMs);
        Fixture f(QDateTime(QDate(2026, 12, 13), QTime(10, 30, 0)));
        QVERIFY(f.engine.StartCapture(1));
        f.warmUp();
        f.engine.StartStopButton(1);
        f.runSeconds(2);
        f.clock.advanceMs(jumpMs);
        f.runSeconds(2);
        // The recording goes on in its file, and its duration is what the
        // backend fed the encoder, whatever the clock says.
        QVERIFY(f.engine.logger(1).IsEncoderActive());
        const AudioBackend::Handle encoder = f.engine.logger(1).session().EncodeHandle;
        // The duration expected from the frames the encoder actually received, converted at the
        // station's sample rate.
        const std::uint32_t fed = LedgerKeeper::seconds(f.backend.encodeAccount(encoder).frames, f.settings.station(1).RecordFreq);
        // Unsigned, so a duration above `fed` wraps around and fails as well; at most one second
        // may lag.
        QVERIFY(fed - f.engine.logger(1).session().Duration <= 1); // counted at the last second's comparison
    }

    void clockSetBackNeverReusesAName()
    {
        Fixture f(QDateTime(QDate(2026, 12, 13), QTime(9, 59, 50)));
        QVERIFY(f.engine.StartCapture(1));
        f.warmUp();
        f.engine.StartStopButton(1);
        // 9:59:50 plus warm-up plus 12 s crosses 10:00, so the file rotates.
        f.runSeconds(12); // rotates into 10-00-00
        const QString tenOClock = f.engine.logger(1).session().Filename;
        QVERIFY(tenOClock.endsWith("/1_10-00-00.mp3"));
        QFile file(tenOClock);
        // Creates the file on disk, so the name is already taken when 10:00 comes round again.
        QVERIFY(file.open(QIODevice::WriteOnly)); // what the encoder wrote
        file.close();
        f.clock.advanceMs(-3600 * 1000); // 09:00, and ten o'clock comes round again
        // An hour later 10:00 recurs; the taken name forces the counter suffix -2.
        f.runSeconds(3600);
        QVERIFY2(f.engine.logger(1).session().Filename.endsWith("/1_10-00-00-2.mp3"), qPrintable(f.engine.logger(1).session().Filename));
    }
};

QTEST_GUILESS_MAIN(TestRecordingClock)
#include "tst_recordingclock.moc"
