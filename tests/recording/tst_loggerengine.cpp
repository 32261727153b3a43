#include "app/WindowMessages.h"
#include "recording/AudioUtils.h"
#include "recording/EncoderNotifyEvent.h"
#include "recording/LoggerEngine.h"
#include "recording/RecordingClock.h"
#include "support/FakeAudioBackend.h"
#include "support/ManualClock.h"
#include "support/RecordingEventLog.h"
#include "support/TempProgramFolder.h"

#include <QtTest>

namespace {

// Collects the encoder reports posted to the window.
class NotifySink : public QObject
{
public:
    QList<QPair<int, AudioBackend::Handle>> reports;
    bool event(QEvent *e) override
    {
        if (int(e->type()) != MSG_ENCODER_NOTIFY)
            return QObject::event(e);
        const auto *n = static_cast<EncoderNotifyEvent *>(e);
        reports.append({n->status(), n->encoder()});
        return true;
    }
};

struct Fixture
{
    TempProgramFolder folder;
    ManualClock clock{QDateTime(QDate(2026, 12, 13), QTime(9, 15, 30))};
    FakeAudioBackend backend;
    TAppSettings settings;
    RecordingEventLog events;
    NotifySink sink;
    LoggerEngine engine{backend, settings, events, &sink};

    Fixture()
    {
        backend.devices = {{"Line In (USB Audio)", false, {{"Mic", false}, {"Line", false}, {"Aux", true}}, false, false},
                           {"Monitor of Line_In_2", true, {}, false, false},
                           {"Monitor of Line_In_2", false, {}, false, false},
                           {"Broken Card", false, {{"In", false}}, true, false}};
        for (int n = 1; n <= LoggerCount; ++n) {
            TStation &s = settings.station(n);
            s.RecordFolder = folder.root() + QStringLiteral("rec%1").arg(n);
            QDir().mkpath(s.RecordFolder);
            s.RecordFreq = 44100;
            s.RecordChannels = 1;
            s.Bitrate = 128;
            s.LameMP3_Quality = 5;
        }
    }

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
        f.activate(1, "line in (usb audio)", "LINE"); // letter case does not matter
        f.activate(2, "Monitor of Line_In_2");        // two with this name: the first is taken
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
        QCOMPARE(f.events.buttonEnabled, (QMap<int, bool>{{1, true}, {2, true}, {3, false}, {4, false}}));
        QCOMPARE(f.events.logLines, QStringList({"Audio Recording [1] inisialisasi, device (0) OK.",
                                                 "Audio Recording [2] inisialisasi, device (1) OK.",
                                                 QStringLiteral("Audio Recording [4] inisialisasi FAIL!!, device (3), kode (%1)").arg(AudioErrorDevice)}));
        QVERIFY(f.engine.isInitialized(1));
        QVERIFY(!f.engine.isInitialized(4));
    }

    void inputNameNotOfferedFallsBackToLastSwitchedOn()
    {
        Fixture f;
        f.activate(1, "Line In (USB Audio)", "Gone");
        f.engine.InitAllDevices();
        QCOMPARE(f.settings.station(1).RecordInput, 1);
        QCOMPARE(f.settings.station(1).RecordInputName, QStringLiteral("Line"));
    }

    void otherVersionReadsNoDeviceSettings()
    {
        Fixture f;
        f.folder.writeConfig("[Station 1 Settings]\nRecordDeviceName=Line In (USB Audio)\nRecordFreq=48000\n");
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
        QVERIFY(f.engine.IsCapturing(1));
        QVERIFY(!f.engine.IsCapturing(4));
        // Logger 4's failed card must not lead to a capture on logger 1's card.
        QCOMPARE(f.backend.calls.filter("capture").size(), 1);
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
        QVERIFY(f.engine.StartCapture(1));
        QVERIFY(f.engine.clock().isRunning());
        QVERIFY(f.engine.StartCapture(2));
        f.engine.StopCapture(1);
        QVERIFY(f.engine.clock().isRunning());
        f.engine.StopCapture(2);
        QVERIFY(!f.engine.clock().isRunning());
        QVERIFY(!f.engine.isInitialized(2));
        QVERIFY(f.backend.calls.contains("free 1"));
        QCOMPARE(f.events.logLines.last(), QStringLiteral("Audio Recording [2] stopped."));
    }

    void startAndStopByButton()
    {
        Fixture f;
        f.activate(2, "Monitor of Line_In_2");
        f.engine.InitAllDevices();
        f.engine.StartActiveCaptures();
        f.events.events.clear();

        f.engine.StartStopButton(2);
        const TAudioRecordSession &r = f.engine.session(2);
        QVERIFY(f.engine.IsEncoderActive(2));
        QVERIFY(f.engine.isEncoding(2));
        QCOMPARE(r.Start_At, f.clock.now());
        QCOMPARE(r.FilenameDB, QStringLiteral("2026-12-13/2_09-15-30.mp3"));
        QVERIFY(QFileInfo(QFileInfo(r.Filename).path()).isDir());
        QCOMPARE(f.backend.encoders.value(r.EncodeHandle).flags, 0x80040001u);
        QCOMPARE(f.events.events, QStringList({"log Encoder [2] started.", "refresh 2", "db start 2"}));

        f.events.events.clear();
        f.engine.StartStopButton(2);
        QCOMPARE(f.events.events, QStringList({"db duration 2", "log Encoder [2] stopped.", "refresh 2"}));
        QVERIFY(!f.engine.IsEncoderActive(2));
        QVERIFY(!f.engine.isEncoding(2));
        QCOMPARE(r.EncodeHandle, 0u);
    }

    void aacPassesItsFlags()
    {
        Fixture f;
        f.activate(1, "Line In (USB Audio)");
        f.settings.station(1).Encoder = 1;
        f.engine.InitAllDevices();
        f.engine.StartActiveCaptures();
        QVERIFY(f.engine.StartEncoder(1));
        QCOMPARE(f.backend.encoders.value(f.engine.session(1).EncodeHandle).flags, 0x80040015u);
        QVERIFY(f.engine.session(1).Command.startsWith("fdkaac --silent -b 128"));
    }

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
        QCOMPARE(f.events.events, QStringList({"log " + line}));
        QVERIFY(!f.engine.isEncoding(1));
        QVERIFY(!f.engine.IsEncoderActive(1));
    }

    void deadEncoderIsReportedAndCaptureGoesOn()
    {
        Fixture f;
        f.activate(3, "Line In (USB Audio)");
        f.engine.InitAllDevices();
        f.engine.StartActiveCaptures();
        QVERIFY(f.engine.StartEncoder(3));
        const AudioBackend::Handle encoder = f.engine.session(3).EncodeHandle;
        f.backend.killEncoder(encoder);
        QCoreApplication::sendPostedEvents(&f.sink);
        QCOMPARE(f.sink.reports.size(), 1);
        QCOMPARE(f.sink.reports.first().first, int(EncodeStatusDied));
        f.engine.EncoderStatusMessage(f.sink.reports.first().first, f.sink.reports.first().second);
        QCOMPARE(f.events.logLines.last(), QStringLiteral("Encoder [3] error! kode (1)"));
        QVERIFY(!f.engine.IsEncoderActive(3));
        QVERIFY(f.engine.IsCapturing(3));

        // A report that arrives after the handle was replaced names logger 0.
        f.engine.StopEncoder(3);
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
        QCOMPARE(f.engine.session(1).EncodeHandle, 0u);
        QVERIFY(!f.engine.IsEncoderActive(1));
        QCOMPARE(f.events.events, QStringList({"db duration 1", "log Encoder [1] stopped.", "log Audio Recording [1] stopped."}));
    }

    void shutdownStopsEverythingInOrder()
    {
        Fixture f;
        f.activate(1, "Line In (USB Audio)");
        f.activate(2, "Monitor of Line_In_2");
        f.engine.InitAllDevices();
        f.engine.StartActiveCaptures();
        f.engine.ScheduleStart(2);
        f.events.events.clear();
        f.engine.StopAllLoggers();
        QCOMPARE(f.events.events, QStringList({"log Audio Recording [1] stopped.", "db duration 2", "log Encoder [2] stopped.",
                                               "log Audio Recording [2] stopped."}));
        QVERIFY(!f.engine.clock().isRunning());
    }

    void tables()
    {
        QCOMPARE(AudioUtils::IndexOfSampleRate(44100), 2);
        QCOMPARE(AudioUtils::IndexOfSampleRate(96000), -1);
        QCOMPARE(AudioUtils::ChannelsText(1), QStringLiteral("Mono"));
        QCOMPARE(AudioUtils::ChannelsText(2), QStringLiteral("Stereo"));
        QCOMPARE(AudioUtils::ChannelsText(6), QStringLiteral("6 channels"));
        QCOMPARE(AudioUtils::EncoderTitle(5), QString());
    }
};

QTEST_GUILESS_MAIN(TestLoggerEngine)
#include "tst_loggerengine.moc"
