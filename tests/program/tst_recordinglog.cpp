// The window, the engine and the station database together: start-up against
// a server, the recording log's rows and durations, and an outage.
#include "database/TAppDB.h"
#include "program/Program.h"
#include "recording/LoggerEngine.h"
#include "recording/RecordingClock.h"
#include "support/FakeAudioBackend.h"
#include "support/LoggerSetup.h"
#include "support/ManualClock.h"
#include "support/PrivateMariaDb.h"
#include "support/TempProgramFolder.h"
#include "support/WidgetLookup.h"
#include "ui/TdlgAppDB.h"
#include "ui/TfrmAudioLogger.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// A program folder whose window records two loggers on a backend in memory.
struct Rig
{
    TempProgramFolder folder;
    ManualClock clock;
    FakeAudioBackend *backend = nullptr;
    std::unique_ptr<Program> program;

    Rig(const PrivateMariaDb &server, const QTime &start)
        : clock(QDateTime(QDate(2026, 12, 13), start))
    {
        server.writeConnection(folder.configFile());
        auto fake = std::make_unique<FakeAudioBackend>();
        backend = fake.get();
        for (int n = 1; n <= 2; ++n)
            fake->devices.append({QStringLiteral("Card %1").arg(n), false, {}, false, false});
        program = std::make_unique<Program>(folder.executable(), std::move(fake), TaskQueue::Mode::Inline);
        for (int n = 1; n <= 2; ++n)
            setUpLogger(program->settings(), n, QStringLiteral("Card %1").arg(n),
                        folder.root() + QStringLiteral("logger%1").arg(n));
        engine().InitAllDevices();
        engine().StartActiveCaptures();
    }

    LoggerEngine &engine() { return program->engine(); }

    // Clock ticks with the clock moving 45 ms each.
    void runSeconds(double seconds)
    {
        for (int i = 0; i < int(seconds * 1000 / 45); ++i) {
            clock.advanceMs(45);
            engine().clock().ClockTick();
        }
    }
};

} // namespace

class TestRecordingLog : public QObject
{
    Q_OBJECT

    PrivateMariaDb m_server;

    QString rows() { return m_server.value("SELECT GROUP_CONCAT(CONCAT_WS(',', station_id, TIME(start_at), filename, duration) ORDER BY id SEPARATOR ' | ') FROM station_logs"); }

private slots:
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }
    void init() { QVERIFY(m_server.execute("DELETE FROM station_logs")); }

    void rowsAndDurationsAcrossTheHour()
    {
        Rig p(m_server, QTime(9, 59, 40));
        p.runSeconds(1.5);
        // Two loggers started in the same second keep their own rows.
        p.engine().StartStopButton(1);
        p.engine().StartStopButton(2);
        // The log is written off the window's thread: the rows follow shortly.
        QTRY_COMPARE(rows(), QStringLiteral("1,09:59:41,2026-12-13/1_09-59-41.mp3,0 | 2,09:59:41,2026-12-13/2_09-59-41.mp3,0"));
        p.runSeconds(10);
        QTRY_COMPARE(rows(), QStringLiteral("1,09:59:41,2026-12-13/1_09-59-41.mp3,6 | 2,09:59:41,2026-12-13/2_09-59-41.mp3,6"));
        p.engine().StartStopButton(2); // STOP writes the last value the clock computed
        const std::uint32_t stoppedAt = p.engine().logger(2).session().Duration;
        p.runSeconds(10); // past ten o'clock
        // Written in order: once the new file's row is in, so is the old one's final duration.
        QTRY_COMPARE(rows().split(" | ").value(2), QStringLiteral("1,10:00:00,2026-12-13/1_10-00-00.mp3,0"));
        const QStringList all = rows().split(" | ");
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[1], QStringLiteral("2,09:59:41,2026-12-13/2_09-59-41.mp3,%1").arg(stoppedAt));
        QVERIFY2(all[0].startsWith("1,09:59:41,2026-12-13/1_09-59-41.mp3,1"), qPrintable(all[0])); // final, 17 or 18
        QCOMPARE(all[2], QStringLiteral("1,10:00:00,2026-12-13/1_10-00-00.mp3,0"));
        QTRY_COMPARE(m_server.value("SELECT CONCAT(id, ' ', last_log) FROM station_settings WHERE last_log IS NOT NULL ORDER BY id"),
                 QStringLiteral("1 2026-12-13 10:00:00\n2 2026-12-13 09:59:41")); // each logger stamps only its own row
        p.program->engine().StopAllLoggers();
    }

    void outageKeepsRecordingAndTheSameRowContinues()
    {
        Rig p(m_server, QTime(10, 20, 0));
        p.runSeconds(1.5);
        p.engine().StartStopButton(1);
        p.runSeconds(7);
        QVERIFY(m_server.stop());
        p.runSeconds(20);
        QVERIFY(p.engine().logger(1).IsEncoderActive()); // recording goes on
        // The failure is reported once for the outage, not at every retry.
        const auto failures = [&] {
            return p.program->activityLog().lines().filter(
                "Koneksi ke server MySQL FAILED, update Log GAGAL! silahkan cek setting database.");
        };
        QTRY_COMPARE_WITH_TIMEOUT(failures().size(), 1, 20000);
        // One error box, however many attempts failed, and it does not hold the clock.
        const auto boxes = [] {
            int count = 0;
            for (QWidget *w : QApplication::topLevelWidgets())
                count += qobject_cast<QMessageBox *>(w) && w->isVisible() ? 1 : 0;
            return count;
        };
        QTRY_COMPARE(boxes(), 1);
        // The box blocks nothing: the operator starts and stops another logger meanwhile.
        QVERIFY(!QApplication::activeModalWidget());
        auto *start2 = child<QPushButton>(p.program->window(), QStringLiteral("btnRecordStart2"));
        start2->click();
        QVERIFY(p.engine().logger(2).IsEncoderActive());
        QCOMPARE(start2->text(), QStringLiteral("STOP"));
        start2->click();
        QVERIFY(!p.engine().logger(2).IsEncoderActive());
        QVERIFY(m_server.start());
        p.runSeconds(7);
        // What waited out the outage goes in when the server is back: logger
        // 1's duration, and the row of the file logger 2 recorded meanwhile.
        QTRY_COMPARE_WITH_TIMEOUT(rows().split(" | ").size(), 2, 20000);
        const QStringList all = rows().split(" | ");
        QVERIFY2(all[0].startsWith("1,10:20:01,2026-12-13/1_10-20-01.mp3,3"), qPrintable(all[0])); // 30 s and on
        QCOMPARE(all[1], QStringLiteral("2,10:20:28,2026-12-13/2_10-20-28.mp3,0"));
        QCOMPARE(failures().size(), 1);
        QCOMPARE(boxes(), 1);
        p.program->engine().StopAllLoggers();
    }

    void unreachableServerAtStartUpAsksAndThenEnds()
    {
        TempProgramFolder folder;
        folder.writeConfig("[Connection]\nServer=127.0.0.1\nPort=1\nDatabase=airvault\n");
        Program program(folder.executable(), std::make_unique<FakeAudioBackend>(), TaskQueue::Mode::Inline);
        TfrmAudioLogger &window = program.window();
        bool asked = false;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (auto *dialog = qobject_cast<TdlgAppDB *>(QApplication::activeModalWidget())) {
                asked = true;
                dialog->reject(); // closed without a working connection
            }
        });
        watcher.start(20);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 15000);
        QVERIFY(asked);
        QVERIFY(window.canClose());
        QVERIFY(folder.readConfig().contains("[Main Window]")); // through the shutdown sequence
    }
};

QTEST_MAIN(TestRecordingLog)
#include "tst_recordinglog.moc"
