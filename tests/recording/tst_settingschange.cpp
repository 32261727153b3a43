/*
 * Tests how the logger engine applies one station's saved settings while other loggers keep
 * running. Each test starts loggers as start-up would and copies the station's settings before
 * editing them the way the dialog does. It then passes that copy to ApplySettingsChange, which
 * compares it with the current settings to decide what to free, start or restart. The fake backend
 * records each call as a string such as "init 2", "capture 2 48000 1" or "free 0", and the event
 * log collects log, database and refresh entries, so the tests compare exact sequences. In
 * Deferred task mode, nothing reaches the backend until runDeferred is called.
 */
#include "recording/LoggerEngine.h"
#include "support/EngineFixture.h"
#include "support/FakeAudioBackend.h"
#include "support/ManualClock.h"
#include "support/RecordingEventLog.h"
#include "support/TempProgramFolder.h"

#include <QtTest>

namespace {

// Adds a manual clock, three fake capture devices and baseline record settings for every logger to
// the shared engine fixture, which supplies backend, settings, folder, events and engine.
struct Fixture : EngineFixture<>
{
    // A fixed starting time keeps any time-dependent output the same whatever moment the test
    // runs.
    ManualClock clock{QDateTime(QDate(2026, 12, 13), QTime(9, 15, 30))};

    // Inline runs a change's work before ApplySettingsChange returns; Deferred holds it until
    // tasks().runDeferred().
    explicit Fixture(TaskQueue::Mode tasks = TaskQueue::Mode::Inline)
        : EngineFixture<>(tasks)
    {
        // Devices are indexed 0 to 2, and that index is what backend calls show; setDevice copies
        // the name at an index into RecordDeviceName.
        backend.devices = {{"Line In 1", false, {{"Line", false}}, false, false},
                           {"Line In 2", true, {{"Line", false}}, false, false},
                           {"Line In 3", false, {{"Line", false}}, false, false}};
        // Stations are numbered from 1 to LoggerCount inclusive.
        for (int n = 1; n <= LoggerCount; ++n) {
            TStation &s = settings.station(n);
            // Each logger gets its own record folder under the temporary root, created at once.
            s.RecordFolder = folder.root() + QStringLiteral("rec%1").arg(n);
            QDir().mkpath(s.RecordFolder);
            // 44100 Hz mono is the baseline that the "capture N 44100 1" expectations and the
            // "nothing changed" row rely on.
            s.RecordFreq = 44100;
            s.RecordChannels = 1;
            s.Bitrate = 24;
            s.LameMP3_Quality = 5;
            // -1 means no device is chosen, the same convention setDevice uses.
            s.RecordDeviceID = -1;
        }
    }

    // Loggers 1 and 2 capture devices 0 and 1, as start-up leaves them.
    void startTwo()
    {
        settings.station(1).Active = true;
        settings.station(1).RecordDeviceName = QStringLiteral("Line In 1");
        settings.station(2).Active = true;
        settings.station(2).RecordDeviceName = QStringLiteral("Line In 2");
        // Devices must be initialized before captures can start on them.
        engine.InitAllDevices();
        engine.StartActiveCaptures();
        QVERIFY(engine.logger(1).IsCapturing() && engine.logger(2).IsCapturing());
        // Clearing here leaves only what the settings change itself does for the tests to compare.
        backend.calls.clear();
        events.events.clear();
    }

    // What the settings dialog's Save does to the device fields.
    void setDevice(int n, int device)
    {
        TStation &s = settings.station(n);
        s.RecordDeviceID = device;
        // The name is read from the backend list at save time, and a negative device leaves it
        // empty; Active follows whether a device was chosen.
        s.RecordDeviceName = device >= 0 ? backend.devices.at(device).name : QString();
        s.Active = device >= 0;
    }
};

} // namespace

class TestSettingsChange : public QObject
{
    Q_OBJECT

private slots:
    void madeActiveStartsCapturingAtOnce()
    {
        Fixture f;
        f.startTwo();
        // Taken before the edit so the engine can see what changed.
        const TStation before = f.settings.station(3);
        f.setDevice(3, 2);
        f.settings.station(3).RecordFreq = 48000;
        f.engine.ApplySettingsChange(3, before);

        // Only the new logger's device is touched: initialized, then captured at the edited 48000
        // Hz.
        QCOMPARE(f.backend.calls, QStringList({"init 2", "capture 2 48000 1"}));
        QVERIFY(f.engine.logger(3).isInitialized());
        QVERIFY(f.engine.logger(3).IsCapturing());
        // The input name is filled from the device's only input, "Line".
        QCOMPARE(f.settings.station(3).RecordInputName, QStringLiteral("Line"));
        QCOMPARE(f.events.events, QStringList({"log Audio Recording [3] inisialisasi OK.",
                                               "log Audio Recording [3] started OK.", "refresh 3"}));
    }

    void madeInactiveStopsOnlyItsOwnDevice()
    {
        Fixture f;
        f.startTwo();
        // Logger 2's device was the audio layer's current one last.
        const TStation before = f.settings.station(1);
        f.setDevice(1, -1);
        f.engine.ApplySettingsChange(1, before);

        // Only logger 1's device 0 is freed, even though device 1 was the last one set up.
        QCOMPARE(f.backend.calls, QStringList({"free 0"}));
        QVERIFY(!f.engine.logger(1).IsCapturing());
        QVERIFY(!f.engine.logger(1).isInitialized());
        QVERIFY(f.engine.logger(2).IsCapturing());
        QVERIFY(f.engine.logger(2).isInitialized());
        QCOMPARE(f.settings.station(1).RecordDeviceID, -1);
        QCOMPARE(f.events.events.constLast(), QStringLiteral("refresh 1"));
    }

    void madeInactiveWhileRecordingClosesTheFile()
    {
        Fixture f;
        f.startTwo();
        // Starts a recording on logger 1 so that an encoder is active when the station is
        // deactivated.
        f.engine.StartStopButton(1);
        QVERIFY(f.engine.logger(1).IsEncoderActive());
        f.events.events.clear();
        const TStation before = f.settings.station(1);
        f.setDevice(1, -1);
        f.engine.ApplySettingsChange(1, before);
        QVERIFY(!f.engine.logger(1).IsEncoderActive());
        // Closing the file writes exactly one database entry, its duration.
        QCOMPARE(f.events.eventsMatching("db "), QStringList{"db duration 1"});
        QVERIFY(f.engine.logger(2).IsCapturing());
    }

    // Each row changes logger 1 from its start-up set-up of device 0 at 44100 Hz mono. Any change
    // frees device 0 and sets up afresh, even when the device stays the same, while the unchanged
    // row expects no backend calls.
    void changedCaptureRestartsOnTheNewSetUp_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QStringList>("calls");

        QTest::newRow("other device") << 2 << 44100 << 1 << QStringList{"free 0", "init 2", "capture 2 44100 1"};
        QTest::newRow("other rate") << 0 << 32000 << 1 << QStringList{"free 0", "init 0", "capture 0 32000 1"};
        QTest::newRow("stereo") << 0 << 44100 << 2 << QStringList{"free 0", "init 0", "capture 0 44100 2"};
        QTest::newRow("nothing changed") << 0 << 44100 << 1 << QStringList{};
    }

    void changedCaptureRestartsOnTheNewSetUp()
    {
        QFETCH(int, device);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(QStringList, calls);

        Fixture f;
        f.startTwo();
        const TStation before = f.settings.station(1);
        f.setDevice(1, device);
        f.settings.station(1).RecordFreq = rate;
        f.settings.station(1).RecordChannels = channels;
        f.engine.ApplySettingsChange(1, before);

        QCOMPARE(f.backend.calls, calls);
        QVERIFY(f.engine.logger(1).IsCapturing());
        QVERIFY(f.engine.logger(2).IsCapturing());
        // The station is refreshed in every row, including the unchanged one.
        QCOMPARE(f.events.events.constLast(), QStringLiteral("refresh 1"));
    }

    // A recording wanted but not encoding (its encoder being retried) goes on
    // in a new file once the capture runs on the new set-up.
    void wantedRecordingGoesOnAfterTheRestart()
    {
        Fixture f;
        f.startTwo();
        f.engine.StartStopButton(1);
        // The encoder fails with a file-open code and its report is delivered, leaving the logger
        // in EncoderFailed; the code is reset afterwards so the encoder started after the restart
        // succeeds.
        f.backend.encodeFailCode = AudioErrorFileOpen;
        f.backend.killEncoder(f.engine.logger(1).session().EncodeHandle);
        f.deliverReports();
        QCOMPARE(f.engine.logger(1).state(), LoggerState::EncoderFailed);
        f.backend.encodeFailCode = 0;

        const TStation before = f.settings.station(1);
        f.settings.station(1).RecordFreq = 48000;
        // Only the rate changes, yet the restart also brings the wanted recording back.
        f.engine.ApplySettingsChange(1, before);
        QVERIFY(f.backend.calls.contains("capture 0 48000 1"));
        QCOMPARE(f.engine.logger(1).state(), LoggerState::Encoding);
        QVERIFY(f.engine.logger(1).isRecordingWanted());
        QVERIFY(f.engine.logger(1).isHandStarted());
        // The new 48000 Hz rate reaches the encoder command as "-s 48".
        QVERIFY(f.engine.logger(1).session().Command.startsWith("lame -r -s 48 "));
        // Two start entries: the original recording and the new file after the restart.
        QCOMPARE(f.events.eventsMatching("db start").size(), 2);
    }

    void failedInitLeavesTheLoggerIdleAndOthersRunning()
    {
        Fixture f;
        f.startTwo();
        // Device 2 fails to initialize, so only "init 2" is attempted and nothing is captured or
        // freed.
        f.backend.devices[2].initFails = true;
        const TStation before = f.settings.station(4);
        f.setDevice(4, 2);
        f.engine.ApplySettingsChange(4, before);
        QCOMPARE(f.backend.calls, QStringList{"init 2"});
        QVERIFY(!f.engine.logger(4).IsCapturing());
        QVERIFY(f.engine.logger(1).IsCapturing() && f.engine.logger(2).IsCapturing());
        QVERIFY(f.events.logLines.constLast().startsWith(QStringLiteral("Audio Recording [4] inisialisasi FAIL!!")));
    }

    void activeLoggerThatNeverGotItsDeviceFreesNothing()
    {
        Fixture f;
        f.startTwo();
        // Active, but its device failed at start-up: nothing of it to free.
        f.settings.station(3).Active = true;
        f.settings.station(3).RecordDeviceID = 2;
        f.settings.station(3).RecordDeviceName = QStringLiteral("Line In 3");
        const TStation before = f.settings.station(3);
        f.setDevice(3, -1);
        f.engine.ApplySettingsChange(3, before);
        // Nothing is freed because the engine frees only devices it holds.
        QCOMPARE(f.backend.calls, QStringList());
        QVERIFY(f.engine.logger(1).IsCapturing() && f.engine.logger(2).IsCapturing());
    }

    // The dialog chose a device by the list it showed; a card unplugged since
    // moved the others up. The logger still gets the card of that name.
    void deviceIsFoundByItsNameWhenTheChangeIsApplied()
    {
        // No startTwo here, so no device is held before the change.
        Fixture f;
        const TStation before = f.settings.station(3);
        f.setDevice(3, 2);
        // Removing the first device moves "Line In 3" from index 2 to 1.
        f.backend.devices.removeFirst();
        f.engine.ApplySettingsChange(3, before);
        QCOMPARE(f.backend.calls, QStringList({"init 1", "capture 1 44100 1"}));
        // The index found by name is written back to the settings.
        QCOMPARE(f.settings.station(3).RecordDeviceID, 1);

        // Gone altogether: reported, and nothing else is captured in its place.
        const TStation again = f.settings.station(4);
        f.settings.station(4).Active = true;
        // No device has this name after the removal.
        f.settings.station(4).RecordDeviceName = QStringLiteral("USB Audio");
        f.settings.station(4).RecordDeviceID = 0;
        f.backend.calls.clear();
        f.events.events.clear();
        f.engine.ApplySettingsChange(4, again);
        QCOMPARE(f.backend.calls, QStringList());
        QVERIFY(!f.engine.logger(4).IsCapturing());
        // The failure is logged with a code, and no other device is captured in its place.
        QVERIFY(f.events.events.contains(QStringLiteral("log Audio Recording [4] inisialisasi FAIL!!, kode (23)")));
    }

    // A second Save while the first one's restart still waits on the audio
    // server: it follows once the first has landed, and the last one wins.
    void aChangeWhileTheLastRestartWaitsFollowsIt_data()
    {
        QTest::addColumn<bool>("secondActive");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("made inactive again: its capture is freed, not left running")
            << false << QStringList{"init 2", "capture 2 44100 1", "free 2"};
        QTest::newRow("rate changed again: captured at the newest")
            << true << QStringList{"init 2", "capture 2 44100 1", "free 2", "init 2", "capture 2 48000 1"};
    }
    void aChangeWhileTheLastRestartWaitsFollowsIt()
    {
        QFETCH(bool, secondActive);
        QFETCH(QStringList, calls);
        Fixture f(TaskQueue::Mode::Deferred);
        f.settings.station(3).RecordDeviceName = QStringLiteral("Line In 3");
        const TStation first = f.settings.station(3);
        f.setDevice(3, 2);
        f.engine.ApplySettingsChange(3, first);
        const TStation second = f.settings.station(3);
        f.settings.station(3).Active = secondActive;
        f.settings.station(3).RecordFreq = 48000;
        // The second change arrives while the first one's work is still queued.
        f.engine.ApplySettingsChange(3, second);
        QCOMPARE(f.backend.calls, QStringList());
        // Runs both queued changes in order: the first sets up device 2 at 44100 Hz, and the
        // second frees it, then sets it up again at 48000 Hz only if the station stays active.
        f.engine.tasks().runDeferred();
        QCOMPARE(f.backend.calls, calls);
        QCOMPARE(f.engine.logger(3).IsCapturing(), secondActive);
        QCOMPARE(f.engine.logger(3).isInitialized(), secondActive);
    }
};

QTEST_GUILESS_MAIN(TestSettingsChange)
#include "tst_settingschange.moc"
