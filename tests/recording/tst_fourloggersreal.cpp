// All four loggers at once for a minute on a real capture, through a
// pass-through encoder that writes the PCM it gets: every frame of each
// logger's ramp must arrive once, in order.
#include "platform/PulseAudioBackend.h"
#include "recording/LoggerEngine.h"
#include "recording/RecordingClock.h"
#include "support/AudioProbe.h"
#include "support/LoggerSetup.h"
#include "support/PrivatePulseServer.h"
#include "support/RecordingFiles.h"
#include "support/RecordingEventLog.h"
#include "support/TempProgramFolder.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QtTest>

// Needs the passthrough_encoder and pcm_pattern programs beside the test binary, and a private
// PulseAudio server with one input line per logger.
class TestFourLoggersReal : public QObject
{
    Q_OBJECT

private slots:
    void fourLoggersForAMinuteLoseAndRepeatNothing()
    {
        constexpr int Loggers = 4;
        constexpr int Rate = 48000;
        TempProgramFolder programs;
        // The pass-through program takes the name lame in the bin folder that is later handed to
        // PulseAudioBackend.
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/passthrough_encoder", programs.binDir() + "lame"));
        PrivatePulseServer server(Loggers);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        for (int line = 1; line <= Loggers; ++line)
            QVERIFY(server.feed(line, QCoreApplication::applicationDirPath() + "/pcm_pattern", {"ramp"}));

        TempProgramFolder folder;
        TAppSettings settings;
        RecordingEventLog events;
        std::array<double, Loggers> ran{};
        {
            PulseAudioBackend backend(programs.binDir());
            LoggerEngine engine(backend, settings, events);
            events.attach(engine);
            for (int n = 1; n <= Loggers; ++n)
                setUpLogger(settings, n, QStringLiteral("Monitor of Line_In_%1").arg(n),
                            folder.root() + QStringLiteral("logger%1").arg(n), Rate, 2);
            engine.InitAllDevices();
            engine.StartActiveCaptures();
            // Files are started only once the clock has a stored time, waiting up to 5 s for it.
            QVERIFY(QTest::qWaitFor([&] { return engine.clock().hasStoredTime(); }, 5000));
            std::array<QElapsedTimer, Loggers> timers;
            for (int n = 1; n <= Loggers; ++n) {
                engine.StartStopButton(n);
                // Each timer starts right after its own logger, so ran[] holds that logger's span
                // for the length check below.
                timers[n - 1].start();
            }
            QTest::qWait(60000);
            for (int n = 1; n <= Loggers; ++n) {
                engine.StartStopButton(n);
                ran[n - 1] = timers[n - 1].elapsed() / 1000.0;
                // Stopping the file must leave the capture running, so every logger is still
                // Capturing until StopAllLoggers.
                QCOMPARE(engine.logger(n).state(), LoggerState::Capturing);
            }
            engine.StopAllLoggers();
        } // the backend lets every encoder finish its file
        QVERIFY2(events.logLines.filter("hilang").isEmpty(), qPrintable(events.logLines.join('\n')));

        for (int n = 1; n <= Loggers; ++n) {
            const QStringList files = filesOf(folder.root() + QStringLiteral("logger%1").arg(n));
            QCOMPARE(files.size(), 1); // no rotation, no restart
            QFile file(files.first());
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Only the left channel of the interleaved stereo data is checked; any break in the
            // ramp counts against the file.
            const QVector<qint16> left = AudioProbe::channelOfRaw(file.readAll(), 2, 0);
            QCOMPARE(AudioProbe::rampBreaks(left), 0);
            // For example, 2,880,000 frames at 48000 Hz is 60 s, which must lie within 0.3 s of
            // that logger's timer.
            const double seconds = double(left.size()) / Rate;
            QVERIFY2(std::abs(seconds - ran[n - 1]) <= 0.3,
                     qPrintable(QStringLiteral("logger %1: %2 s of frames in %3 s").arg(n).arg(seconds).arg(ran[n - 1])));
        }
    }
};

QTEST_GUILESS_MAIN(TestFourLoggersReal)
#include "tst_fourloggersreal.moc"
