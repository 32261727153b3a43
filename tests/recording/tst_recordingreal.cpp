// The engine against real parts: a private PulseAudio server fed known tones,
// lame and the AAC wrapper writing real files.
#include "platform/PulseAudioBackend.h"
#include "recording/LoggerEngine.h"
#include "recording/RecordingClock.h"
#include "support/AudioProbe.h"
#include "support/EngineRig.h"
#include "support/LoggerSetup.h"
#include "support/OffsetClock.h"
#include "support/PrivatePulseServer.h"
#include "support/ProcessLookup.h"
#include "support/RecordingEventLog.h"
#include "support/TempProgramFolder.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtTest>

#include <csignal>

namespace {

constexpr double LeftHz = 440.0;
constexpr double SecondHz = 1000.0;

// One logger set-up over a real backend; the backend goes first when the
// recording ends, so every encoder has finished its file before it is probed.
struct Rig
{
    // Mid-hour, so a run near midnight or an hour records into one file of a known day.
    OffsetClock clock{QDateTime(QDate(2026, 12, 13), QTime(10, 20))};
    TempProgramFolder folder;
    TAppSettings settings;
    RecordingEventLog events;
    // Declared before engine, so members destroyed in reverse order still drop the engine first
    // while the backend it was handed by reference is alive, even when finish() is never called.
    std::unique_ptr<PulseAudioBackend> backend;
    std::unique_ptr<LoggerEngine> engine;

    // The default program folder is the build's binary folder; tests pass another folder to put a
    // pass-through lame in place or to leave the encoder programs out.
    explicit Rig(const QString &programFolder = QStringLiteral(AIRVAULT_BIN_DIR))
    {
        backend = std::make_unique<PulseAudioBackend>(programFolder);
        engine = std::make_unique<LoggerEngine>(*backend, settings, events);
        // Attached once the engine exists; from here on the log collects the engine's log lines
        // and levels, which the tests read back.
        events.attach(*engine);
        for (int n = 1; n <= 2; ++n) {
            TStation &s = setUpLogger(settings, n, QStringLiteral("Monitor of Line_In_%1").arg(n),
                                      folder.root() + QStringLiteral("logger%1").arg(n), 44100, 1);
            // In VBR mode these become lame's lower and upper bitrate bounds, as the target test's
            // commands show with -b and -B.
            s.LameMP3_Min_Bitrate = 64;
            s.LameMP3_Max_Bitrate = 192;
        }
    }

    // Records logger `n` by its START button for about `seconds`; returns the time it ran.
    double record(int n, double seconds)
    {
        // The timer starts after START returns and is read after STOP returns, so the returned
        // time is what decoded lengths are held against, within 0.3 s.
        QElapsedTimer timer;
        engine->StartStopButton(n);
        timer.start();
        QTest::qWait(int(seconds * 1000));
        engine->StartStopButton(n);
        return timer.elapsed() / 1000.0;
    }

    // A fresh source delivers nothing for a while: true once logger `n`'s capture has audio.
    bool audioFlows(int n)
    {
        // qWaitFor keeps events running and polls for up to 10 s; a timeout gives false, which the
        // callers' QVERIFY turns into a failure.
        return QTest::qWaitFor(
            [&] { return engine->backend().channelGetLevel(engine->logger(n).session().RecordHandle) > 0; }, 10000);
    }

    // Engine and backend are null afterwards, so callers read session fields such as Filename
    // before calling this.
    void finish()
    {
        engine->StopAllLoggers();
        engine.reset();
        backend.reset();
    }
};

} // namespace

class TestRecordingReal : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivatePulseServer> m_server;

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<PrivatePulseServer>(2);
        QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
        QVERIFY(m_server->feed(1, "sox", PrivatePulseServer::sineArguments(LeftHz, 0.5, LeftHz, 0.5)));
        QVERIFY(m_server->feed(2, "sox", PrivatePulseServer::sineArguments(SecondHz, 0.9, SecondHz, 0.9)));
    }

    void cleanupTestCase() { m_server.reset(); }

    // Encoder 0 is MP3 and 1 is AAC, bitrate mode 0 is CBR and 1 VBR, as the row names read; codec
    // is the name the probe must report.
    void recordsFilesThatDecodeToTheirLengthAndPitch_data()
    {
        QTest::addColumn<int>("encoder");
        QTest::addColumn<int>("bitrateMode");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("codec");
        QTest::newRow("mp3 cbr mono 44100") << 0 << 0 << 1 << 44100 << "mp3";
        QTest::newRow("mp3 cbr stereo 48000") << 0 << 0 << 2 << 48000 << "mp3";
        QTest::newRow("mp3 vbr stereo 44100") << 0 << 1 << 2 << 44100 << "mp3";
        QTest::newRow("mp3 vbr mono 48000") << 0 << 1 << 1 << 48000 << "mp3";
        QTest::newRow("aac mono 48000") << 1 << 0 << 1 << 48000 << "aac";
        QTest::newRow("aac stereo 44100") << 1 << 0 << 2 << 44100 << "aac";
    }

    void recordsFilesThatDecodeToTheirLengthAndPitch()
    {
        QFETCH(int, encoder);
        QFETCH(int, bitrateMode);
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(QString, codec);
        // A fresh rig per row, so no folder, file or setting carries over from an earlier row.
        Rig rig;
        TStation &s = rig.settings.station(1);
        s.Encoder = std::int16_t(encoder);
        s.LameMP3_BitrateMode = std::int16_t(bitrateMode);
        s.RecordChannels = channels;
        s.RecordFreq = rate;
        // The row's rate and channels are set before the devices are initialised and the capture
        // starts.
        rig.engine->InitAllDevices();
        QVERIFY(rig.engine->StartCapture(1));
        QVERIFY(rig.audioFlows(1));
        // Read before recording from the rig's clock, so the expected folder is the clock's day,
        // 2026-12-13, not the machine's.
        const QDate day = rig.clock.now().date();
        const double ran = rig.record(1, 4.0);
        // Taken before finish(), which destroys the engine that holds the session.
        const QString file = rig.engine->logger(1).session().Filename;
        rig.finish();

        // With the default folder layout the file lies in a day folder under the record folder,
        // e.g. logger1/2026-12-13, and its name begins with the logger number.
        QCOMPARE(QFileInfo(file).path(), s.RecordFolder + "/" + day.toString("yyyy-MM-dd"));
        QVERIFY(QFileInfo(file).fileName().startsWith("1_"));
        const AudioProbe::StreamInfo info = AudioProbe::probe(file);
        QVERIFY2(info.ok, qPrintable(info.error));
        QCOMPARE(info.codec, codec);
        QCOMPARE(info.sampleRate, rate);
        QCOMPARE(info.channels, channels);
        const AudioProbe::Decoded decoded = AudioProbe::decode(file);
        QVERIFY2(decoded.ok, qPrintable(decoded.error));
        QVERIFY2(std::abs(decoded.seconds() - ran) <= 0.3,
                 qPrintable(QStringLiteral("decoded %1 s, recorded %2 s").arg(decoded.seconds()).arg(ran)));
        const double pitch = AudioProbe::toneFrequency(decoded.samples, decoded.sampleRate);
        // Two percent of 440 Hz allows 431.2 to 448.8 Hz.
        QVERIFY2(std::abs(pitch - LeftHz) <= LeftHz * 0.02, qPrintable(QString::number(pitch)));
        QVERIFY(rig.events.logLines.contains("Encoder [1] started."));
        QVERIFY(rig.events.logLines.contains("Encoder [1] stopped."));
    }

    // Logger 2 switches to AAC while logger 1 keeps its setting, so both encoders run at once on
    // different sources.
    void eachLoggerRecordsItsOwnSourceAndLevelsFollowIt()
    {
        Rig rig;
        rig.settings.station(2).Encoder = 1;
        rig.engine->setMetering(false); // no window: the clock reads the levels
        rig.engine->InitAllDevices();
        rig.engine->StartActiveCaptures();
        QVERIFY(rig.audioFlows(1) && rig.audioFlows(2));
        rig.engine->StartStopButton(1);
        rig.engine->StartStopButton(2);
        QTest::qWait(3000);
        const QPair<int, int> quiet = rig.events.levels.value(1);
        const QPair<int, int> loud = rig.events.levels.value(2);
        rig.engine->StartStopButton(1);
        rig.engine->StartStopButton(2);
        const QString first = rig.engine->logger(1).session().Filename;
        const QString second = rig.engine->logger(2).session().Filename;
        rig.finish();

        // 0.5 and 0.9 of full scale, as peaks of 16-bit samples.
        QVERIFY2(std::abs(quiet.first - 16384) < 1500 && quiet.first == quiet.second, qPrintable(QString::number(quiet.first)));
        // A tolerance of 1500 is about 4.6 % of the 32768 full scale.
        QVERIFY2(std::abs(loud.first - 29491) < 1500, qPrintable(QString::number(loud.first)));
        const auto d1 = AudioProbe::decode(first);
        const auto d2 = AudioProbe::decode(second);
        // Each file carries its own line's pitch, so a logger that took the other source fails
        // here.
        QVERIFY(std::abs(AudioProbe::toneFrequency(d1.samples, d1.sampleRate) - LeftHz) < LeftHz * 0.02);
        QVERIFY(std::abs(AudioProbe::toneFrequency(d2.samples, d2.sampleRate) - SecondHz) < SecondHz * 0.02);
    }

    // QThread::sleep holds the test's thread without running any events for 10 s; the file must
    // still cover the whole run, about 10.5 s, with the ramp unbroken.
    void noSampleIsLostWhileTheMainThreadIsBlocked()
    {
        // A pass-through "lame" in the program folder keeps the PCM as it came.
        TempProgramFolder programs;
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/passthrough_encoder", programs.binDir() + "lame"));
        PrivatePulseServer server(1);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QVERIFY(server.feed(1, QCoreApplication::applicationDirPath() + "/pcm_pattern", {"ramp"}));

        Rig rig(programs.binDir());
        TStation &s = rig.settings.station(1);
        s.RecordFreq = 48000;
        s.RecordChannels = 2;
        // Only logger 1 records in this test.
        rig.settings.station(2).Active = false;
        rig.engine->InitAllDevices();
        QVERIFY(rig.engine->StartCapture(1));
        QVERIFY(rig.audioFlows(1));
        QElapsedTimer timer;
        rig.engine->StartStopButton(1);
        timer.start();
        QThread::sleep(10); // a stalled database holds the window's thread
        QTest::qWait(500);
        rig.engine->StartStopButton(1);
        const double ran = timer.elapsed() / 1000.0;
        const QString file = rig.engine->logger(1).session().Filename;
        rig.finish();

        QFile raw(file);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray pcm = raw.readAll();
        // Channel 0 of interleaved 16-bit stereo; at 48000 Hz a 10.5 s run gives about 504000
        // samples.
        const QVector<qint16> left = AudioProbe::channelOfRaw(pcm, 2, 0);
        QVERIFY2(std::abs(left.size() / 48000.0 - ran) <= 0.3, qPrintable(QString::number(left.size() / 48000.0)));
        // A break anywhere in the ramp means a sample was lost or repeated.
        QCOMPARE(AudioProbe::rampBreaks(left), 0);
    }

    void killedEncoderLeavesAPlayableFileAndRecordingGoesOn_data()
    {
        QTest::addColumn<int>("encoder");
        QTest::newRow("mp3") << 0;
        QTest::newRow("aac") << 1;
    }

    void killedEncoderLeavesAPlayableFileAndRecordingGoesOn()
    {
        QFETCH(int, encoder);
        Rig rig;
        rig.settings.station(1).Encoder = std::int16_t(encoder);
        rig.engine->InitAllDevices();
        QVERIFY(rig.engine->StartCapture(1));
        QVERIFY(rig.audioFlows(1));
        rig.engine->StartStopButton(1);
        QElapsedTimer timer;
        timer.start();
        QTest::qWait(5000);
        const QString file = rig.engine->logger(1).session().Filename;
        // The process found for the file being written must exist before it is killed.
        const pid_t pid = pidOf(file);
        QVERIFY(pid > 0);
        ::kill(pid, SIGKILL);
        // The run is timed at the kill; the file may be up to 1.5 s shorter or 0.3 s longer, so a
        // 5.0 s run accepts 3.5 to 5.3 s.
        const double ran = timer.elapsed() / 1000.0;
        // QTRY_VERIFY polls with events running, giving the engine time to notice the dead
        // encoder.
        QTRY_VERIFY(rig.events.logLines.contains("Encoder [1] error! kode (1)"));
        // The recording goes on in a new file.
        QTRY_VERIFY(rig.engine->logger(1).session().Filename != file);
        // After the new file opens, the encoder must be running again.
        QVERIFY(rig.engine->logger(1).IsEncoderActive());
        rig.finish();
        const auto decoded = AudioProbe::decode(file);
        QVERIFY2(decoded.ok, qPrintable(decoded.error));
        QVERIFY2(decoded.seconds() >= ran - 1.5 && decoded.seconds() <= ran + 0.3,
                 qPrintable(QStringLiteral("%1 s of %2 s").arg(decoded.seconds()).arg(ran)));
    }

    void missingEncoderProgramFails()
    {
        TempProgramFolder empty;
        Rig rig(empty.binDir()); // no fdkaac beside the program, none on PATH
        rig.settings.station(1).Encoder = 1;
        rig.engine->InitAllDevices();
        QVERIFY(rig.engine->StartCapture(1));
        rig.engine->StartStopButton(1);
        // The failure must be the last line logged, with AudioErrorFileOpen as its code.
        QCOMPARE(rig.events.logLines.last(), QStringLiteral("Encoder [1] FAILED! kode : %1").arg(AudioErrorFileOpen));
        QVERIFY(!rig.engine->logger(1).isHandStarted());
        rig.finish();
    }

    void badInputIsReportedAndTheOthersRecord()
    {
        PrivatePulseServer server(3);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        for (int line = 1; line <= 3; ++line)
            QVERIFY(server.feed(line, "sox", PrivatePulseServer::sineArguments(LeftHz, 0.5, LeftHz, 0.5)));
        Rig rig;
        for (int n = 3; n <= 4; ++n) {
            TStation &s = rig.settings.station(n);
            // Stations 3 and 4 copy all of station 1 and then differ only in device and folder, so
            // each fault below is the one thing wrong.
            s = rig.settings.station(1);
            s.RecordDeviceName = QStringLiteral("Monitor of Line_In_%1").arg(n);
            s.RecordFolder = rig.folder.root() + QStringLiteral("logger%1").arg(n);
        }
        rig.settings.station(4).RecordDeviceName = QStringLiteral("No Such Card");
        rig.settings.station(2).RecordFolder = rig.folder.root() + "absent/logger2"; // record folder missing
        rig.settings.station(3).RecordChannels = 40;                                  // not deliverable
        rig.engine->InitAllDevices();
        // InitAllDevices clears Active for a device it does not find, so logger 4 never starts.
        QVERIFY(!rig.settings.station(4).Active);
        rig.engine->StartActiveCaptures();
        // The code may be negative, hence the optional minus sign.
        QVERIFY(rig.events.logLines.contains(QRegularExpression(R"(^Audio Recording \[3\] start FAIL!!, kode \(-?\d+\)$)")));
        QVERIFY(!rig.engine->logger(3).IsCapturing());

        // Loggers 1 and 2 still get audio although logger 3 failed and logger 4 is inactive.
        QVERIFY(rig.audioFlows(1) && rig.audioFlows(2));
        rig.engine->StartStopButton(1);
        rig.engine->StartStopButton(2);
        // The missing folder is not created, matching missingRecordFolderIsNotCreated in the
        // target test.
        QVERIFY2(rig.events.logLines.contains(QRegularExpression(R"(^Folder rekaman \[2\] tidak dapat dibuat: .*)")),
                 qPrintable(rig.events.logLines.join("\n")));
        QTRY_VERIFY(rig.events.logLines.contains(QRegularExpression(R"(^Encoder \[2\] error! kode \(\d+\)$)")));

        // The source of logger 1 vanishes mid-recording; nothing crashes.
        QVERIFY(server.unloadLine(1));
        QTRY_VERIFY(!rig.engine->logger(1).IsCapturing());
        rig.finish();
    }
};

QTEST_GUILESS_MAIN(TestRecordingReal)
#include "tst_recordingreal.moc"
