// Schedules applied by the recording clock, with the engine on a backend in
// memory and a clock the test moves: which logger starts and stops when.
#include "platform/IniFile.h"
#include "recording/LoggerEngine.h"
#include "recording/RecordingClock.h"
#include "schedules/WeeklySchedules.h"
#include "support/EngineFixture.h"
#include "support/FakeAudioBackend.h"
#include "support/ManualClock.h"
#include "support/RecordingEventLog.h"
#include "support/TempProgramFolder.h"

#include <QtTest>

namespace {

// The engine's reports, with the schedules hooked to the clock's change of
// minute as the window hooks them, and every encoder line stamped with the
// clock's date and minute.
class ScheduledEvents : public RecordingEventLog
{
public:
    // Set by Fixture once the schedules are loaded; ApplySchedules needs it.
    WeeklySchedules *schedules = nullptr;
    QStringList encoderLines;

    void ApplySchedules() override
    {
        // The base call comes first, so the schedules event precedes the start and stop events it
        // causes, as loggersOneToFourInTheOrderOfCalls expects.
        RecordingEventLog::ApplySchedules();
        schedules->ApplySchedules();
    }
    void AddLogLine(const QString &text) override
    {
        RecordingEventLog::AddLogLine(text);
        // Stamped only to the minute, so the rows do not depend on the step size within a minute.
        if (text.startsWith("Encoder"))
            encoderLines << Clock::current().now().toString("MM-dd HH:mm ") + text;
    }
};

// 13 December 2026 is a Sunday.
QDateTime at(const QString &text)
{
    return QDateTime::fromString("2026-" + text, "yyyy-MM-dd HH:mm:ss");
}

struct Fixture : EngineFixture<ScheduledEvents>
{
    ManualClock clock;
    // The schedules file lives in the temporary program folder's bin directory.
    WeeklySchedules schedules{folder.binDir() + WeeklySchedules::FileName, engine, settings};

    // `cells` are "logger/day/hour" switched on in schedules.ini.
    Fixture(const QDateTime &start, const QStringList &cells)
        : clock(start)
    {
        IniFile ini(schedules.schedulesFile());
        // A cell "1/1/9" is logger 1, day 1, hour 9; the rows use day 1 for Sunday and day 7 for
        // Saturday.
        for (const QString &cell : cells) {
            const QStringList p = cell.split('/');
            ini.writeString(WeeklySchedules::SectionName(p[0].toInt()), WeeklySchedules::KeyName(p[1].toInt(), p[2].toInt()), "1");
        }
        schedules.LoadSchedules();
        events.schedules = &schedules;
        settings.ScheduleEnabled = true;
        for (int n = 1; n <= LoggerCount; ++n) {
            // Each logger gets its own fake card, matched by RecordDeviceName.
            backend.devices.append({QStringLiteral("Card %1").arg(n), false, {}, false, false});
            TStation &s = settings.station(n);
            s.Active = true;
            s.RecordDeviceName = QStringLiteral("Card %1").arg(n);
            s.RecordFolder = folder.root() + QStringLiteral("rec%1").arg(n);
            QDir().mkpath(s.RecordFolder);
            s.RecordFreq = 48000;
            s.RecordChannels = 2;
        }
        engine.InitAllDevices();
        engine.StartActiveCaptures();
        // Past the first tick, which only takes the time, most of a second in.
        clock.advanceMs(900);
        engine.clock().ClockTick();
    }

    // One comparison after the clock has moved `ms`.
    void compareAfter(qint64 ms)
    {
        clock.advanceMs(ms);
        engine.clock().ClockTick();
    }

    // Runs to `end` with a comparison every `stepMs`, doing each action
    // ("HH:mm:ss press|off|on|inactive N") once its time has come.
    void runUntil(const QDateTime &end, const QStringList &actions, qint64 stepMs = 20000)
    {
        // Actions must be in time order: the inner loop stops at the first action not yet due.
        // Example: starting at 09:59:00.9, "09:59:00 press 1" runs at once, and "09:59:10 press 1"
        // waits for the next step at 09:59:20.9.
        QStringList pending = actions;
        while (clock.now() < end) {
            while (!pending.isEmpty()) {
                const QStringList a = pending.first().split(' ');
                // The action's time is taken on the clock's current date.
                if (QDateTime(clock.now().date(), QTime::fromString(a[0])) > clock.now())
                    break;
                pending.removeFirst();
                if (a[1] == "press")
                    engine.StartStopButton(a[2].toInt());
                else if (a[1] == "inactive")
                    settings.station(a[2].toInt()).Active = false;
                else
                    settings.ScheduleEnabled = a[1] == "on";
            }
            compareAfter(stepMs);
        }
    }
};

} // namespace

class TestScheduleApply : public QObject
{
    Q_OBJECT

private slots:
    void weekScenarios_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("lines");

        const QStringList sundayNine{"12-13 09:01 Encoder [1] started.", "12-13 10:00 Encoder [1] stopped.",
                                     "12-13 10:00 Encoder [1] started.", "12-13 10:01 Encoder [1] stopped."};
        // Hour 9 starts at the change into 09:01 and ends at the change into 10:01; in between,
        // the encoder stops and starts again at 10:00.
        QTest::newRow("Sunday 9, on a Sunday") << at("12-13 08:58:00") << at("12-13 10:03:00") << QStringList{"1/1/9"}
                                               << QStringList{} << sundayNine;
        // Only the Sunday cell is on, so a whole week gives the same four lines.
        QTest::newRow("Sunday 9, a whole week") << at("12-12 23:58:00") << at("12-20 00:05:00") << QStringList{"1/1/9"}
                                                << QStringList{} << sundayNine;
        QTest::newRow("hour 0 of the new day from 00:01")
            << at("12-13 23:58:00") << at("12-14 00:03:00") << QStringList{"1/2/0"} << QStringList{}
            << QStringList{"12-14 00:01 Encoder [1] started."};
        QTest::newRow("hour 23 ends at 00:01 of the next day")
            << at("12-13 22:58:00") << at("12-14 00:03:00") << QStringList{"1/1/23"} << QStringList{}
            << QStringList{"12-13 23:01 Encoder [1] started.", "12-14 00:00 Encoder [1] stopped.",
                           "12-14 00:00 Encoder [1] started.", "12-14 00:01 Encoder [1] stopped."};
        QTest::newRow("Saturday night into Sunday")
            << at("12-19 22:59:00") << at("12-20 01:03:00") << QStringList{"3/7/23", "3/1/0"} << QStringList{}
            << QStringList{"12-19 23:01 Encoder [3] started.", "12-20 00:00 Encoder [3] stopped.",
                           "12-20 00:00 Encoder [3] started.", "12-20 01:00 Encoder [3] stopped.",
                           "12-20 01:00 Encoder [3] started.", "12-20 01:01 Encoder [3] stopped."};
        // A logger stopped by hand at 9:59 starts at the minute change into 10:00 (hour 9
        // still decides), and its new file is the hour's own: no cut, no lost minute.
        QTest::newRow("due at the change of hour, starts at H:00")
            << at("12-13 09:59:00") << at("12-13 10:03:00") << QStringList{"1/1/9", "1/1/10", "2/1/9"}
            << QStringList{"09:59:00 press 1", "09:59:10 press 1"}
            << QStringList{"12-13 09:59 Encoder [1] started.", "12-13 09:59 Encoder [1] stopped.",
                           "12-13 10:00 Encoder [1] started.", "12-13 10:00 Encoder [2] started.",
                           "12-13 10:01 Encoder [2] stopped."};
        // With schedules on and no hour switched on, a start by hand lasts only until the next
        // change of minute.
        QTest::newRow("no file: a hand start is stopped at the next minute")
            << at("12-13 14:00:00") << at("12-13 14:03:00") << QStringList{} << QStringList{"14:00:30 press 2"}
            << QStringList{"12-13 14:00 Encoder [2] started.", "12-13 14:01 Encoder [2] stopped."};
        QTest::newRow("a hand stop in an on hour starts again")
            << at("12-13 13:59:30") << at("12-13 14:13:00") << QStringList{"1/1/14"} << QStringList{"14:10:30 press 1"}
            << QStringList{"12-13 14:01 Encoder [1] started.", "12-13 14:10 Encoder [1] stopped.",
                           "12-13 14:11 Encoder [1] started."};
        QTest::newRow("switched off, a running logger runs on")
            << at("12-13 08:59:00") << at("12-13 10:03:00") << QStringList{"1/1/9"} << QStringList{"09:30:00 off"}
            << QStringList{"12-13 09:01 Encoder [1] started.", "12-13 10:00 Encoder [1] stopped.",
                           "12-13 10:00 Encoder [1] started."};
        QTest::newRow("switched on, the next minute follows")
            << at("12-13 08:59:00") << at("12-13 10:03:00") << QStringList{"1/1/9"}
            << QStringList{"08:59:00 off", "09:20:00 on", "09:40:00 press 2"}
            << QStringList{"12-13 09:21 Encoder [1] started.", "12-13 09:40 Encoder [2] started.",
                           "12-13 09:41 Encoder [2] stopped.", "12-13 10:00 Encoder [1] stopped.",
                           "12-13 10:00 Encoder [1] started.", "12-13 10:01 Encoder [1] stopped."};
        // The logger is made inactive before the first change of minute, so its on hour never
        // starts it.
        QTest::newRow("an inactive logger is never started")
            << at("12-13 08:59:00") << at("12-13 09:05:00") << QStringList{"2/1/9"} << QStringList{"08:59:00 inactive 2"}
            << QStringList{};
        QTest::newRow("an inactive logger is never stopped")
            << at("12-13 09:01:00") << at("12-13 09:05:00") << QStringList{} << QStringList{"09:01:10 press 4", "09:01:20 inactive 4"}
            << QStringList{"12-13 09:01 Encoder [4] started."};
    }

    void weekScenarios()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QStringList, cells);
        QFETCH(QStringList, actions);
        QFETCH(QStringList, lines);
        Fixture f(start, cells);
        f.runUntil(end, actions);
        QCOMPARE(f.events.encoderLines, lines);
        // The schedules run once per change of minute: a 65-minute scenario needs at least 64
        // runs.
        QVERIFY(f.events.eventsMatching("schedules").size() >= int(start.secsTo(end) / 60) - 1);
    }

    void loggersOneToFourInTheOrderOfCalls()
    {
        // 1 and 4 are due to start, 2 (started by hand) to stop, 3 is inactive.
        Fixture f(at("12-13 09:00:10"), {"1/1/9", "3/1/9", "4/1/9"});
        f.settings.station(3).Active = false;
        f.engine.StartStopButton(2);
        f.events.events.clear();
        // The clock stands at 09:00:10.9 after the fixture, so 50 seconds more crosses into 09:01.
        // The loggers are handled in the order 1, 2, 4, and logger 3 is skipped.
        f.compareAfter(50000);
        QCOMPARE(f.events.events, (QStringList{"schedules",
                                               "log Encoder [1] started.", "db start 1", "refresh 1",
                                               "log Encoder [2] stopped.", "db duration 2", "refresh 2",
                                               "log Encoder [4] started.", "db start 4", "refresh 4"}));
        QVERIFY(!f.engine.logger(3).IsEncoderActive());
    }

    void evaluationReadsTheClocksStoredTime()
    {
        // The comparison that first sees 10:00 still judges by the time stored
        // before it, 09:59:58: hour 10 applies from the next minute change.
        Fixture f(at("12-13 09:59:58"), {"1/1/10"});
        // At 09:59:58.9 the stored time is still in hour 9, so logger 1 is not yet due.
        QVERIFY(!f.schedules.IsScheduled(1));
        // 09:59:58.9 plus 1.1 seconds is exactly 10:00:00.
        f.compareAfter(1100);
        QCOMPARE(f.engine.clock().storedTime().time, at("12-13 10:00:00"));
        QVERIFY(f.events.encoderLines.isEmpty());
        QVERIFY(f.schedules.IsScheduled(1));
        QVERIFY(!f.schedules.IsScheduled(2));
        // Another 61 seconds crosses into 10:01, the first change of minute judged in hour 10.
        f.compareAfter(61000);
        QCOMPARE(f.events.encoderLines, QStringList{"12-13 10:01 Encoder [1] started."});
    }

    void encoderThatCannotStartFailsOncePerMinute()
    {
        Fixture f(at("12-13 08:59:30"), {"1/1/9", "2/1/9"});
        // Logger 1's capture has gone: no encoder can start on it.
        f.backend.channelStates[f.engine.logger(1).session().RecordHandle].health = ChannelHealth::Stopped;
        // With 7-second steps there are several ticks each minute, yet only one failure is logged
        // per minute.
        f.runUntil(at("12-13 09:05:30"), {}, 7000);
        const QString failed = QStringLiteral("Encoder [1] FAILED! kode : %1").arg(AudioErrorHandle);
        QCOMPARE(f.events.encoderLines,
                 (QStringList{"12-13 09:01 " + failed, "12-13 09:01 Encoder [2] started.", "12-13 09:02 " + failed,
                              "12-13 09:03 " + failed, "12-13 09:04 " + failed, "12-13 09:05 " + failed}));
        // Failed starts reach neither the database nor the panel; only logger 2's start is stored.
        QCOMPARE(f.events.eventsMatching("db start"), QStringList{"db start 2"});
        // The lost capture is shown once; the failed starts change nothing on the panel.
        QCOMPARE(f.events.eventsMatching("refresh"), (QStringList{"refresh 1", "refresh 2"}));
        QCOMPARE(f.engine.logger(1).state(), LoggerState::SourceLost);
        QVERIFY(f.engine.logger(2).IsEncoderActive());
        QVERIFY(f.engine.clock().isRunning());
    }
};

QTEST_GUILESS_MAIN(TestScheduleApply)
#include "tst_scheduleapply.moc"
