// Alerts from the running program against real parts: a private PulseAudio
// whose source is muted mid-recording, a private session bus, a logger whose
// encoder is missing in its scheduled hour, the station's own command, and
// the ledger's silent stretches.
#include "alerts/AlertCoordinator.h"
#include "platform/Clock.h"
#include "recording/LedgerReader.h"
#include "recording/LedgerWriter.h"
#include "schedules/WeeklySchedules.h"
#include "support/AlertNotes.h"
#include "support/OffsetClock.h"
#include "support/PrivateMariaDb.h"
#include "support/PrivatePulseServer.h"
#include "support/PrivateSessionBus.h"
#include "support/ProgramRig.h"

#include <QtTest>

class TestAlertsReal : public QObject
{
    Q_OBJECT

    PrivateMariaDb m_db;
    PrivateSessionBus m_bus;

    // Schedules in force, and a logger that should record but does not is
    // told after 5 s, to `noted`'s command.
    static void followSchedulesWithQuickStopAlerts(ProgramRig &rig, const AlertNotes &noted)
    {
        AlertSettings alerts;
        alerts.StoppedSeconds = 5;
        alerts.Command = noted.command();
        rig.program->alerts().setSettings(alerts);
        rig.program->settings().ScheduleEnabled = true;
        rig.program->schedules().LoadSchedules();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_db.start(), qPrintable(m_db.errorString()));
        // Before anything in the program asks for the session bus.
        QVERIFY2(m_bus.start(), "no private session bus");
    }

    void mutedSourceIsShownReportedOnEveryChannelAndKeptInTheLedger()
    {
        // Away from any change of hour; the clock is set forward past the minute
        // in which one message per logger and kind may go out.
        OffsetClock clock(QDateTime(QDate(2026, 12, 13), QTime(11, 20, 5)));
        // Lines fed at the latency a sound card has, so levels follow the mute at once.
        PrivatePulseServer server(2);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        for (int line = 1; line <= 2; ++line)
            QVERIFY(server.feed(line, "sox", PrivatePulseServer::sineArguments(440, 0.5, 440, 0.5)));
        ProgramRig rig(m_db, 2, QStringLiteral(AIRVAULT_BIN_DIR), QStringLiteral("Monitor of Line_In_%1"));
        const AlertNotes noted(rig.folder);
        AlertSettings alerts;
        alerts.SilenceSeconds = 5;
        alerts.Command = noted.command();
        rig.program->alerts().setSettings(alerts);
        QVERIFY(rig.audioFlows(1) && rig.audioFlows(2));
        rig.engine().StartStopButton(1);
        rig.engine().StartStopButton(2);
        QTest::qWait(2000);

        QVERIFY(server.muteLine(2, true));
        QElapsedTimer muted;
        muted.start();
        QTRY_COMPARE_WITH_TIMEOUT(rig.status(2), QStringLiteral("SENYAP"), 15000);
        const qint64 detected = muted.elapsed();
        const QRegularExpression silenceLine(R"( : Logger 2 senyap sejak 11:20:\d\d: level di bawah -50 dBFS lebih dari 5 detik$)");
        QTRY_COMPARE(rig.lines().filter(silenceLine).size(), 1);
        QTRY_COMPARE(noted.lines(), QStringList{"silence 2"});
        QVERIFY(m_bus.seen("string \"Airvault: Logger 2 senyap\""));
        qInfo("silence shown %lld ms and delivered everywhere %lld ms after the mute", detected, muted.elapsed());
        QVERIFY(muted.elapsed() <= (alerts.SilenceSeconds + 2) * 1000);
        QCOMPARE(rig.status(1), QStringLiteral("AKTIF"));
        QVERIFY(rig.lines().filter("Logger 1 senyap").isEmpty());

        QVERIFY(server.muteLine(2, false));
        QTRY_COMPARE_WITH_TIMEOUT(rig.status(2), QStringLiteral("AKTIF"), 15000);
        clock.jumpTo(clock.now().addSecs(60));
        QTRY_VERIFY(!rig.lines().filter(" : Logger 2 tidak senyap lagi sejak ").isEmpty());
        QTRY_COMPARE(noted.lines(), (QStringList{"silence 2", "silence-end 2"}));
        QVERIFY(m_bus.seen("string \"Airvault: Logger 2 tidak senyap lagi\""));

        // One file throughout, its silence in its close line.
        const QString file2 = rig.engine().logger(2).session().FilenameDB;
        rig.engine().StartStopButton(1);
        rig.engine().StartStopButton(2);
        rig.finish();
        QCOMPARE(filesOf(rig.recordFolder(2)).size(), 1);
        LedgerLine close;
        for (const LedgerLine &line : LedgerReader::read(LedgerWriter::pathFor(rig.recordFolder(2) + "/2026-12-13", QDate(2026, 12, 13))).lines)
            if (line.event == LedgerLine::Event::Close)
                close = line;
        QCOMPARE(close.file, file2);
        QCOMPARE(close.silent.size(), 1);
        const QJsonArray stretch = close.silent.first().toArray();
        qInfo("silent stretch [%g, %g] of a %lld ms file", stretch.at(0).toDouble(), stretch.at(1).toDouble(), close.spanMs());
        QVERIFY(stretch.at(0).toDouble() >= 1 && stretch.at(0).toDouble() <= 4);
        QVERIFY(stretch.at(1).toDouble() >= 5);
    }

    void scheduledHourWithoutItsEncoderIsReportedUntilItRecords()
    {
        OffsetClock clock(QDateTime(QDate(2026, 12, 13), QTime(11, 30, 57)));
        PrivatePulseServer server(1, PrivatePulseServer::Lines::Tones);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        TempProgramFolder programs; // the AAC wrapper is missing from the program folder
        ProgramRig rig(m_db, 1, programs.binDir());
        rig.program->settings().station(1).Encoder = 1;
        const AlertNotes noted(rig.folder);
        followSchedulesWithQuickStopAlerts(rig, noted);
        rig.program->schedules().SetWeek(1, true);
        QTRY_VERIFY(rig.engine().logger(1).IsCapturing());

        // 11:31: the schedule's start fails, and the logger does not record in its hour.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.lines().filter("Encoder [1] FAILED! kode : 2").isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.status(1), QStringLiteral("TDK MEREKAM"), 10000);
        QTRY_VERIFY(!rig.lines().filter(QRegularExpression(R"( : Logger 1 tidak merekam sejak 11:3\d:\d\d \(jadwal merekam, logger tidak merekam\)$)")).isEmpty());
        QTRY_COMPARE(noted.lines(), QStringList{"stopped 1"});
        QVERIFY(m_bus.seen("string \"Airvault: Logger 1 tidak merekam\""));

        // The wrapper is put back; the next change of minute starts the recording.
        QVERIFY(QFile::copy(QStringLiteral(AIRVAULT_BIN_DIR "/fdkaac"), programs.binDir() + "fdkaac"));
        clock.jumpTo(QDateTime(QDate(2026, 12, 13), QTime(11, 32, 58)));
        QTRY_COMPARE_WITH_TIMEOUT(rig.engine().logger(1).state(), LoggerState::Encoding, 10000);
        QTRY_VERIFY(!rig.lines().filter(" : Logger 1 merekam lagi sejak 11:3").isEmpty());
        QTRY_COMPARE(noted.lines(), (QStringList{"stopped 1", "resumed 1"}));
        QCOMPARE(rig.status(1), QStringLiteral("AKTIF"));
        rig.finish();
    }

    // A logger on for hour 9 alone is started by its schedule at 09:01 and
    // stopped at 10:01; no minute from 08:59 to 10:01 is a logger failing to record.
    void aScheduledHourIsJudgedByTheSchedulesOwnTime()
    {
        const QDate sunday(2026, 12, 13);
        OffsetClock clock(QDateTime(sunday, QTime(8, 59, 56)));
        PrivatePulseServer server(1, PrivatePulseServer::Lines::Tones);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        ProgramRig rig(m_db, 1);
        const AlertNotes noted(rig.folder);
        followSchedulesWithQuickStopAlerts(rig, noted);
        rig.program->schedules().SetDay(1, 9, WeeklySchedules::DayOfWeek(sunday), true);
        QTRY_VERIFY(rig.engine().logger(1).IsCapturing());
        const Logger &logger = rig.engine().logger(1);
        const auto waitUntil = [&](const QTime &t) {
            return QTest::qWaitFor([&] { return clock.now().time() >= t; }, 30000);
        };

        // Past 09:00 by more than StoppedSeconds, before the schedule's start.
        QVERIFY(waitUntil(QTime(9, 0, 8)));
        QVERIFY(!logger.isRecordingWanted());
        clock.jumpTo(QDateTime(sunday, QTime(9, 0, 58)));
        QTRY_COMPARE_WITH_TIMEOUT(logger.state(), LoggerState::Encoding, 10000);
        clock.jumpTo(QDateTime(sunday, QTime(9, 59, 58)));
        QVERIFY(waitUntil(QTime(10, 0, 8)));
        QCOMPARE(logger.state(), LoggerState::Encoding);
        clock.jumpTo(QDateTime(sunday, QTime(10, 0, 58)));
        QTRY_VERIFY_WITH_TIMEOUT(!logger.isRecordingWanted(), 10000);
        QVERIFY(waitUntil(QTime(10, 1, 8)));
        QVERIFY2(rig.lines().filter("tidak merekam").isEmpty(), qPrintable(rig.lines().join('\n')));
        QCOMPARE(noted.lines(), QStringList{});
        QVERIFY(!rig.program->alerts().isStopped(1));
        rig.finish();
    }
};

QTEST_MAIN(TestAlertsReal)
#include "tst_alertsreal.moc"
