/*
 * Checks LoggerEngine against a fake audio backend, a manual clock and an event log from
 * EngineFixture. Devices are matched to station settings by name. Captures start and stop per
 * logger, with the shared recording clock running while any logger captures. Encoders start and
 * stop by button, with log, refresh and database events in a set order, and a failed start changes
 * no state. Each test activates stations, then calls InitAllDevices before any capture or encoder
 * call.
 */
#include "app/WindowMessages.h"
#include "recording/AudioUtils.h"
#include "recording/LoggerEngine.h"
#include "recording/RecordingClock.h"
#include "support/EngineFixture.h"
#include "support/FakeAudioBackend.h"
#include "support/ManualClock.h"
#include "support/RecordingEventLog.h"
#include "support/TempProgramFolder.h"

#include <QtTest>

namespace {

// Adds four fake devices and a mono 44100 Hz, 128 bitrate setup with its own record folder for
// each station.
struct Fixture : EngineFixture<>
{
    // The clock stays at 09:15:30, so a recording started by hand gets a file name ending
    // 2_09-15-30.mp3.
    ManualClock clock{QDateTime(QDate(2026, 12, 13), QTime(9, 15, 30))};

    Fixture()
    {
        // Device 0 has three named inputs, devices 1 and 2 share a name, and device 3 is the one
        // whose init fails below.
        backend.devices = {{"Line In (USB Audio)", false, {{"Mic", false}, {"Line", false}, {"Aux", true}}, false, false},
                           {"Monitor of Line_In_2", true, {}, false, false},
                           {"Monitor of Line_In_2", false, {}, false, false},
                           {"Broken Card", false, {{"In", false}}, true, false}};
        for (int n = 1; n <= LoggerCount; ++n) {
            TStation &s = settings.station(n);
            s.RecordFolder = folder.root() + QStringLiteral("rec%1").arg(n);
            // Each station's folder exists before any recording, under the temporary program root.
            QDir().mkpath(s.RecordFolder);
            s.RecordFreq = 44100;
            s.RecordChannels = 1;
            s.Bitrate = 128;
            s.LameMP3_Quality = 5;
        }
    }

    // Only the names are set here; InitAllDevices resolves them to device and input indexes.
    void activate(int n, const QString &device, const QString &input = QString())
    {
        settings.station(n).Active = true;
        settings.station(n).RecordDeviceName = device;
        settings.station(n).RecordInputName = input;
    }
};

} // namespace

class TestLoggerEngine : public QObject
{
    Q_OBJECT

private slots:
    void devicesAreFoundByName()
    {
        Fixture f;
        // Matching ignores letter case: input "LINE" resolves to index 1 and keeps the spelling it
        // was given.
        f.activate(1, "line in (usb audio)", "LINE"); // letter case does not matter
        f.activate(2, "Monitor of Line_In_2");        // two with this name: the first is taken
        // A device name no device has makes the engine switch station 3 off, and nothing is logged
        // for it.
        f.activate(3, "Gone Card");
        f.activate(4, "Broken Card");
        f.engine.InitAllDevices();

        const TStation &s1 = f.settings.station(1);
        QCOMPARE(s1.RecordDeviceID, 0);
        QCOMPARE(s1.RecordInput, 1);
        QCOMPARE(s1.RecordInputName, QStringLiteral("LINE"));
        QCOMPARE(f.settings.station(2).RecordDeviceID, 1);
        QCOMPARE(f.settings.station(2).RecordInput, -1); // no inputs at all
        QCOMPARE(f.settings.station(2).RecordInputName, QString());
        QVERIFY(!f.settings.station(3).Active);
        QVERIFY(f.settings.station(4).Active); // a failed init keeps the logger active
        // Only loggers whose init succeeded get an enabled button; the failed one logs its device
        // index and AudioErrorDevice.
        QCOMPARE(f.events.buttonEnabled, (QMap<int, bool>{{1, true}, {2, true}, {3, false}, {4, false}}));
        QCOMPARE(f.events.logLines, QStringList({"Audio Recording [1] inisialisasi, device (0) OK.",
                                                 "Audio Recording [2] inisialisasi, device (1) OK.",
                                                 QStringLiteral("Audio Recording [4] inisialisasi FAIL!!, device (3), kode (%1)").arg(AudioErrorDevice)}));
        QVERIFY(f.engine.logger(1).isInitialized());
        QVERIFY(!f.engine.logger(4).isInitialized());
    }

    void inputNameNotOfferedFallsBackToLastSwitchedOn()
    {
        Fixture f;
        f.activate(1, "Line In (USB Audio)", "Gone");
        f.engine.InitAllDevices();
        // An input name no input has falls back to input 1, and the stored name is replaced with
        // "Line".
        QCOMPARE(f.settings.station(1).RecordInput, 1);
        QCOMPARE(f.settings.station(1).RecordInputName, QStringLiteral("Line"));
    }

    void otherVersionReadsNoDeviceSettings()
    {
        Fixture f;
        f.folder.writeConfig("[Station 1 Settings]\nRecordDeviceName=Line In (USB Audio)\nRecordFreq=48000\n");
        // With this backend version LoadAudioSettings skips the device settings; with the second
        // value below they are read, RecordFreq included.
        f.backend.versionNumber = 0x02030000;
        f.engine.LoadAudioSettings(f.folder.configFile());
        QCOMPARE(f.settings.station(1).RecordDeviceName, QString());
        f.backend.versionNumber = 0x02040011;
        f.engine.LoadAudioSettings(f.folder.configFile());
        QCOMPARE(f.settings.station(1).RecordDeviceName, QStringLiteral("Line In (USB Audio)"));
        QCOMPARE(f.settings.station(1).RecordFreq, 48000);
    }

    void captureIsOnlyTriedOnTheLoggersOwnDevice()
    {
        Fixture f;
        f.activate(1, "Line In (USB Audio)");
        f.activate(4, "Broken Card");
        f.engine.InitAllDevices();
        f.engine.StartActiveCaptures();
        QVERIFY(f.engine.logger(1).IsCapturing());
        QVERIFY(!f.engine.logger(4).IsCapturing());
        // Logger 4's failed card must not lead to a capture on logger 1's card.
        QCOMPARE(f.backend.calls.filter("capture").size(), 1);
        // A start failure is logged with AudioErrorInit, while a failed init uses
        // AudioErrorDevice.
        QCOMPARE(f.events.logLines.last(), QStringLiteral("Audio Recording [4] start FAIL!!, kode (%1)").arg(AudioErrorInit));
        QVERIFY(f.engine.clock().isRunning()); // logger 1 keeps the clock going
    }

    void clockRunsWhileAnyLoggerCaptures()
    {
        Fixture f;
        f.activate(1, "Line In (USB Audio)");
        f.activate(2, "Monitor of Line_In_2");
        f.engine.InitAllDevices();
        QVERIFY(!f.engine.clock().isRunning());
        // The clock starts with the first capture and keeps going until the last capture stops.
        QVERIFY(f.engine.StartCapture(1));
        QVERIFY(f.engine.clock().isRunning());
        QVERIFY(f.engine.StartCapture(2));
        f.engine.StopCapture(1);
        QVERIFY(f.engine.clock().isRunning());
        f.engine.StopCapture(2);
        QVERIFY(!f.engine.clock().isRunning());
        // Stopping a capture frees its device: logger 2 resolved to device ID 1, hence "free 1".
        QVERIFY(!f.engine.logger(2).isInitialized());
        QVERIFY(f.backend.calls.contains("free 1"));
        QCOMPARE(f.events.logLines.last(), QStringLiteral("Audio Recording [2] stopped."));
    }

    void startAndStopByButton()
    {
        Fixture f;
        f.activate(2, "Monitor of Line_In_2");
        f.engine.InitAllDevices();
        f.engine.StartActiveCaptures();
        // Clearing the log means only the button's own events are compared.
        f.events.events.clear();

        f.engine.StartStopButton(2);
        const TAudioRecordSession &r = f.engine.logger(2).session();
        QVERIFY(f.engine.logger(2).IsEncoderActive());
        QVERIFY(f.engine.logger(2).isHandStarted());
        QCOMPARE(r.Start_At, f.clock.now());
        // FilenameDB is relative: a date folder, then logger number and start time; the absolute
        // Filename's folder is created on start.
        QCOMPARE(r.FilenameDB, QStringLiteral("2026-12-13/2_09-15-30.mp3"));
        QVERIFY(QFileInfo(QFileInfo(r.Filename).path()).isDir());
        QCOMPARE(f.backend.encoders.value(r.EncodeHandle).flags, 0x80040001u);
        // Starting logs first, refreshes the display, then writes the database start record.
        QCOMPARE(f.events.events, QStringList({"log Encoder [2] started.", "refresh 2", "db start 2"}));

        f.events.events.clear();
        f.engine.StartStopButton(2);
        // Stopping writes the database duration before the refresh, the reverse of the start
        // order.
        QCOMPARE(f.events.events, QStringList({"log Encoder [2] stopped.", "db duration 2", "refresh 2"}));
        QVERIFY(!f.engine.logger(2).IsEncoderActive());
        QVERIFY(!f.engine.logger(2).isHandStarted());
        // r is a reference into the session, so it shows the handle cleared by the stop.
        QCOMPARE(r.EncodeHandle, 0u);
    }

    void aacPassesItsFlags()
    {
        Fixture f;
        f.activate(1, "Line In (USB Audio)");
        // Encoder 1 selects the second command form, built with the 128 bitrate from the fixture.
        f.settings.station(1).Encoder = 1;
        f.engine.InitAllDevices();
        f.engine.StartActiveCaptures();
        QVERIFY(f.engine.logger(1).StartEncoder());
        QCOMPARE(f.backend.encoders.value(f.engine.logger(1).session().EncodeHandle).flags, 0x80040015u);
        QVERIFY(f.engine.logger(1).session().Command.startsWith("fdkaac --silent -b 128"));
    }

    // Each row gives the encoder index, the code the fake backend fails with, whether capture runs
    // first, and the one expected log line.
    void failedStartsChangeNothing_data()
    {
        QTest::addColumn<int>("encoder");
        QTest::addColumn<int>("failCode");
        QTest::addColumn<bool>("capturing");
        QTest::addColumn<QString>("line");
        QTest::newRow("program missing") << 0 << int(AudioErrorFileOpen) << true << "Encoder [1] FAILED! kode : 2";
        QTest::newRow("no capture channel") << 0 << 0 << false << "Encoder [1] FAILED! kode : 5";
        QTest::newRow("encoder index 2") << 2 << 0 << true
                                         << "Encoder [1] tidak dikenal (Encoder=2 di config.ini), rekaman tidak dimulai.";
        QTest::newRow("encoder index -1") << -1 << 0 << true
                                          << "Encoder [1] tidak dikenal (Encoder=-1 di config.ini), rekaman tidak dimulai.";
    }

    void failedStartsChangeNothing()
    {
        QFETCH(int, encoder);
        QFETCH(int, failCode);
        QFETCH(bool, capturing);
        QFETCH(QString, line);
        Fixture f;
        f.activate(1, "Line In (USB Audio)");
        f.settings.station(1).Encoder = std::int16_t(encoder);
        f.backend.encodeFailCode = failCode;
        f.engine.InitAllDevices();
        if (capturing)
            f.engine.StartActiveCaptures();
        f.events.events.clear();
        f.engine.StartStopButton(1);
        // A failed start gives only this log line: no refresh, no database event and no state
        // change.
        QCOMPARE(f.events.events, QStringList({"log " + line}));
        QVERIFY(!f.engine.logger(1).isHandStarted());
        QVERIFY(!f.engine.logger(1).IsEncoderActive());
    }

    void deadEncoderIsReportedAndCaptureGoesOn()
    {
        Fixture f;
        f.activate(3, "Line In (USB Audio)");
        f.engine.InitAllDevices();
        f.engine.StartActiveCaptures();
        QVERIFY(f.engine.logger(3).StartEncoder());
        const AudioBackend::Handle encoder = f.engine.logger(3).session().EncodeHandle;
        f.backend.killEncoder(encoder);
        // deliverReports hands the fake backend's status reports to the engine, which logs
        // EncodeStatusDied against logger 3 and leaves capture running.
        f.deliverReports();
        QCOMPARE(f.events.logLines.last(), QStringLiteral("Encoder [%1] error! kode (%2)").arg(3).arg(int(EncodeStatusDied)));
        QVERIFY(!f.engine.logger(3).IsEncoderActive());
        QVERIFY(f.engine.logger(3).IsCapturing());

        // A report that arrives after the handle was replaced names logger 0.
        f.engine.logger(3).StopEncoder();
        // After StopEncoder no logger holds this handle, so the late report is logged against
        // logger 0 with the raw status.
        f.engine.EncoderStatusMessage(1, encoder);
        QCOMPARE(f.events.logLines.last(), QStringLiteral("Encoder [0] error! kode (1)"));
    }

    void stopCaptureClosesTheRecordingAndLeavesNoHandle()
    {
        Fixture f;
        f.activate(1, "Line In (USB Audio)");
        f.engine.InitAllDevices();
        f.engine.StartActiveCaptures();
        f.engine.StartStopButton(1);
        f.events.events.clear();
        f.engine.StopCapture(1);
        QCOMPARE(f.engine.logger(1).session().EncodeHandle, 0u);
        QVERIFY(!f.engine.logger(1).IsEncoderActive());
        // Stopping a capture during a recording stops the encoder and writes its duration before
        // the capture itself stops, with no refresh in between.
        QCOMPARE(f.events.events, QStringList({"log Encoder [1] stopped.", "db duration 1", "log Audio Recording [1] stopped."}));
    }

    void shutdownStopsEverythingInOrder()
    {
        Fixture f;
        f.activate(1, "Line In (USB Audio)");
        f.activate(2, "Monitor of Line_In_2");
        f.engine.InitAllDevices();
        f.engine.StartActiveCaptures();
        // ScheduleStart leaves logger 2 encoding, as the stop events show.
        f.engine.logger(2).ScheduleStart();
        f.events.events.clear();
        f.engine.StopAllLoggers();
        // Loggers are stopped in number order, and logger 2's encoder and duration come before its
        // capture stops.
        QCOMPARE(f.events.events, QStringList({"log Audio Recording [1] stopped.", "log Encoder [2] stopped.", "db duration 2",
                                               "log Audio Recording [2] stopped."}));
        QVERIFY(!f.engine.clock().isRunning());
    }

    void tables()
    {
        // 44100 is at index 2 of the sample-rate table; a rate not in it, such as 96000, gives -1.
        QCOMPARE(AudioUtils::IndexOfSampleRate(44100), 2);
        QCOMPARE(AudioUtils::IndexOfSampleRate(96000), -1);
        QCOMPARE(AudioUtils::ChannelsText(1), QStringLiteral("Mono"));
        QCOMPARE(AudioUtils::ChannelsText(2), QStringLiteral("Stereo"));
        // Above two channels the text is the count followed by "channels"; an encoder index out of
        // range has an empty title.
        QCOMPARE(AudioUtils::ChannelsText(6), QStringLiteral("6 channels"));
        QCOMPARE(AudioUtils::EncoderTitle(5), QString());
    }
};

QTEST_GUILESS_MAIN(TestLoggerEngine)
#include "tst_loggerengine.moc"
