// The engine on PipeWire's PulseAudio server (pipewire-pulse), as a current
// desktop runs it, instead of PulseAudio itself: a real capture into lame.
#include "platform/PulseAudioBackend.h"
#include "recording/LoggerEngine.h"
#include "support/AudioProbe.h"
#include "support/LoggerSetup.h"
#include "support/OffsetClock.h"
#include "support/PrivatePipeWireServer.h"
#include "support/RecordingEventLog.h"
#include "support/TempProgramFolder.h"

#include <QElapsedTimer>
#include <QtTest>

// A single end-to-end test: it records about 10 s from a private server, then checks the file's
// format, length, pitch and continuity.
class TestPipeWireReal : public QObject
{
    Q_OBJECT

private slots:
    void recordsAFileOfItsLengthAndPitch()
    {
        // Declared first, so the server outlives the engine and backend declared after it.
        PrivatePipeWireServer server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));

        // Mid-hour, so the recording stays in one file.
        OffsetClock clock{QDateTime(QDate(2026, 12, 13), QTime(10, 20))};
        TempProgramFolder folder;
        TAppSettings settings;
        RecordingEventLog events;
        auto backend = std::make_unique<PulseAudioBackend>(QStringLiteral(AIRVAULT_BIN_DIR));
        auto engine = std::make_unique<LoggerEngine>(*backend, settings, events);
        events.attach(*engine);
        setUpLogger(settings, 1, PrivatePipeWireServer::sourceDescription(), folder.root() + QStringLiteral("logger1"));

        engine->InitAllDevices();
        QVERIFY(engine->StartCapture(1));
        // Recording waits for a level above zero, so the file does not open on silence, which
        // would fail the gap check.
        QVERIFY(QTest::qWaitFor(
            [&] { return engine->backend().channelGetLevel(engine->logger(1).session().RecordHandle) > 0; }, 10000));
        QElapsedTimer timer;
        engine->StartStopButton(1);
        // Started right after the press, so `ran` measures the time from START to STOP as the test
        // sees it.
        timer.start();
        QTest::qWait(10000);
        engine->StartStopButton(1);
        const double ran = timer.elapsed() / 1000.0;
        // Read before teardown, while the session still holds the file name.
        const QString file = engine->logger(1).session().Filename;
        engine->StopAllLoggers();
        engine.reset();
        backend.reset(); // every encoder has finished its file

        const AudioProbe::StreamInfo info = AudioProbe::probe(file);
        QVERIFY2(info.ok, qPrintable(info.error));
        QCOMPARE(info.codec, QStringLiteral("mp3"));
        QCOMPARE(info.sampleRate, 48000);
        QCOMPARE(info.channels, 2);
        const AudioProbe::Decoded decoded = AudioProbe::decode(file);
        QVERIFY2(decoded.ok, qPrintable(decoded.error));
        qInfo("recorded %.3f s, decoded %.3f s", ran, decoded.seconds());
        // The decoded length must match the time between the presses within 0.1 s.
        QVERIFY2(std::abs(decoded.seconds() - ran) <= 0.1,
                 qPrintable(QStringLiteral("decoded %1 s, recorded %2 s").arg(decoded.seconds()).arg(ran)));
        const double pitch = AudioProbe::toneFrequency(decoded.samples, decoded.sampleRate);
        const double tone = PrivatePipeWireServer::toneFrequency();
        // The dominant pitch must lie within 2% of the server's tone.
        QVERIFY2(std::abs(pitch - tone) <= tone * 0.02, qPrintable(QString::number(pitch)));
        // No gap: every 10 ms holds the tone, but for the encoder's fade at either end.
        const int block = decoded.sampleRate / 100;
        // A block counts as quiet when its peak falls below half the whole file's peak.
        const int loud = AudioProbe::peak(decoded.samples) / 2;
        QList<int> quiet;
        // Skips the first five blocks and stops six blocks short of the end, which leaves room for
        // the encoder's fades.
        for (qsizetype at = 5 * block; at + 6 * block <= decoded.samples.size(); at += block)
            if (AudioProbe::peak(decoded.samples.mid(at, block)) < loud)
                quiet.append(int(at / block));
        QVERIFY2(quiet.isEmpty(), qPrintable(QStringLiteral("quiet 10 ms blocks: %1").arg(quiet.size())));
        // The event log must show the encoder both starting and stopping for logger 1.
        QVERIFY(events.logLines.contains("Encoder [1] started."));
        QVERIFY(events.logLines.contains("Encoder [1] stopped."));
    }
};

QTEST_MAIN(TestPipeWireReal)
#include "tst_pipewirereal.moc"
