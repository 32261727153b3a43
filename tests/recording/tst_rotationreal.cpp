// Hourly rotation on a real capture: the old file ends and the new one begins
// on adjacent samples.
#include "app/WindowMessages.h"
#include "platform/PulseAudioBackend.h"
#include "recording/LoggerEngine.h"
#include "recording/RecordingClock.h"
#include "support/AudioProbe.h"
#include "support/OffsetClock.h"
#include "support/PrivatePulseServer.h"
#include "support/RecordingEventLog.h"
#include "support/RecordingFiles.h"
#include "support/LoggerSetup.h"
#include "support/TempProgramFolder.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <functional>
#include <optional>

class TestRotationReal : public QObject
{
    Q_OBJECT

    struct Recorded
    {
        QStringList files;
        double seconds = 0;
        std::optional<std::int64_t> cutMs; // the new file's first frame, by the capture's timing
        bool metering = true;              // as the clock stood before STOP
    };

    // Records logger 1 from 09:59:57 across ten o'clock with the given program
    // folder; `meanwhile` runs between START and STOP (4.5 s by default).
    static Recorded recordAcrossTheHour(const QString &programFolder, int encoder, int rate,
                                        const std::function<void(LoggerEngine &)> &meanwhile = {})
    {
        TempProgramFolder folder;
        TAppSettings settings;
        RecordingEventLog events;
        Recorded out;
        OffsetClock clock(QDateTime(QDate(2026, 12, 13), QTime(9, 59, 57)));
        {
            PulseAudioBackend backend(programFolder);
            LoggerEngine engine(backend, settings, events);
            events.attach(engine);
            setUpLogger(settings, 1, QStringLiteral("Monitor of Line_In_1"), folder.root() + QStringLiteral("logger1"),
                        rate, 2);
            settings.station(1).Encoder = std::int16_t(encoder);
            engine.InitAllDevices();
            if (!engine.StartCapture(1))
                return out;
            // Past the clock's warm-up, whose first comparison only stores the time.
            if (!QTest::qWaitFor([&] { return engine.clock().hasStoredTime(); }, 5000))
                return out;
            engine.StartStopButton(1);
            QElapsedTimer timer;
            timer.start();
            if (meanwhile)
                meanwhile(engine);
            else
                QTest::qWait(4500);
            out.cutMs = backend.encodeAccount(engine.logger(1).session().EncodeHandle).firstSampleMs;
            out.metering = engine.isMetering();
            engine.StartStopButton(1);
            out.seconds = timer.elapsed() / 1000.0;
            engine.StopAllLoggers();
        } // the backend waits for the encoders to finish their files
        // What the logger wrote, as it lies in its folders; copies outlive the temp folder.
        QDirIterator it(folder.root() + QStringLiteral("logger1"), {QStringLiteral("1_*")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out.files.append(it.next());
        std::sort(out.files.begin(), out.files.end());
        for (QString &f : out.files) {
            const QString copy = QDir::temp().filePath(QStringLiteral("rotation-%1-%2").arg(QCoreApplication::applicationPid()).arg(QFileInfo(f).fileName()));
            QFile::remove(copy);
            QFile::copy(f, copy);
            f = copy;
        }
        return out;
    }

    // A private server whose one line plays the ramp, and a program folder
    // whose "lame" writes its PCM through unchanged.
    struct RampRig
    {
        TempProgramFolder programs;
        PrivatePulseServer server{1};
        QString error;

        RampRig()
        {
            if (!QFile::copy(QCoreApplication::applicationDirPath() + "/passthrough_encoder", programs.binDir() + "lame"))
                error = QStringLiteral("no pass-through encoder");
            else if (!server.start())
                error = server.errorString();
            else if (!server.feed(1, QCoreApplication::applicationDirPath() + "/pcm_pattern", {"ramp"}))
                error = QStringLiteral("the ramp does not play");
        }
    };

    // What is wrong with pass-through files of the ramp recorded for `seconds`:
    // a break or repeat where they join, or a length more than `slack` off.
    // Empty when nothing is; the files are removed.
    static QString rampFault(const QStringList &files, double seconds, double slack)
    {
        const QByteArray joined = joinedContents(files);
        for (const QString &f : files)
            QFile::remove(f);
        const QVector<qint16> left = AudioProbe::channelOfRaw(joined, 2, 0);
        if (left.isEmpty())
            return QStringLiteral("no audio in %1").arg(files.join(QLatin1Char(' ')));
        if (const int breaks = AudioProbe::rampBreaks(left); breaks != 0)
            return QStringLiteral("%1 breaks in the ramp").arg(breaks);
        if (std::abs(left.size() / 48000.0 - seconds) > slack)
            return QStringLiteral("%1 frames in %2 s").arg(left.size()).arg(seconds);
        return {};
    }

private slots:
    void passThroughFilesJoinWithoutLossOrRepeat()
    {
        RampRig rig;
        QVERIFY2(rig.error.isEmpty(), qPrintable(rig.error));

        const Recorded r = recordAcrossTheHour(rig.programs.binDir(), 0, 48000);
        QCOMPARE(r.files.size(), 2);
        QVERIFY2(QRegularExpression("1_09-59-5[789]\\.mp3$").match(r.files[0]).hasMatch(), qPrintable(r.files[0]));
        QVERIFY2(r.files[1].endsWith("1_10-00-00.mp3"), qPrintable(r.files[1]));
        for (const QString &f : r.files)
            QVERIFY2(QFileInfo(f).size() > 48000 * 4, qPrintable(f));
        const QString fault = rampFault(r.files, r.seconds, 0.3);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Nobody watches the window across the hour: the capture then delivers a
    // second at a time, yet the new file begins on the hour's first frame,
    // and hiding and showing the window meanwhile loses nothing.
    void unwatchedCutIsOnTheHourAndHidingLosesNothing()
    {
        RampRig rig;
        QVERIFY2(rig.error.isEmpty(), qPrintable(rig.error));

        bool hiddenAtTheHour = false;
        const Recorded r = recordAcrossTheHour(rig.programs.binDir(), 0, 48000, [&](LoggerEngine &engine) {
            engine.setMetering(false);
            QTest::qWait(600);
            engine.setMetering(true);
            QTest::qWait(600);
            engine.setMetering(false);
            QTest::qWait(3000);
            // Past ten o'clock; the clock ticks once a second now.
            hiddenAtTheHour = !engine.isMetering() && engine.logger(1).session().Filename.endsWith("1_10-00-00.mp3");
            // Shown again before STOP, as an operator's hand needs it.
            engine.setMetering(true);
            QTest::qWait(1500);
        });
        QVERIFY(hiddenAtTheHour);
        QVERIFY(r.metering);
        QCOMPARE(r.files.size(), 2);
        QVERIFY(r.cutMs);
        const std::int64_t hour = QDateTime(QDate(2026, 12, 13), QTime(10, 0)).toMSecsSinceEpoch();
        QVERIFY2(std::llabs(*r.cutMs - hour) <= 1, qPrintable(QString::number(*r.cutMs - hour)));
        const QString fault = rampFault(r.files, r.seconds, 0.3);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Started as an operator starts, then left unwatched until the program
    // ends: the file ends on the frame captured at the stop, which the
    // capture hands over before it ends, with nothing lost or repeated.
    void unwatchedShutdownEndsTheFileAtTheStop()
    {
        RampRig rig;
        QVERIFY2(rig.error.isEmpty(), qPrintable(rig.error));
        TempProgramFolder folder;
        TAppSettings settings;
        RecordingEventLog events;
        QString file;
        double seconds = 0;
        {
            PulseAudioBackend backend(rig.programs.binDir());
            LoggerEngine engine(backend, settings, events);
            events.attach(engine);
            setUpLogger(settings, 1, QStringLiteral("Monitor of Line_In_1"), folder.root() + QStringLiteral("logger1"), 48000, 2);
            engine.InitAllDevices();
            QVERIFY(engine.StartCapture(1));
            QVERIFY(QTest::qWaitFor([&] { return engine.clock().hasStoredTime(); }, 5000));
            engine.StartStopButton(1);
            QElapsedTimer recorded;
            recorded.start();
            engine.setMetering(false);
            QTest::qWait(3300);
            file = engine.logger(1).session().Filename;
            seconds = recorded.elapsed() / 1000.0;
            engine.StopAllLoggers();
        }
        const QString fault = rampFault({file}, seconds, 0.2);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void encodedFilesAddUpToTheRecordedTime_data()
    {
        QTest::addColumn<int>("encoder");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("frame");   // samples per codec frame
        QTest::addColumn<int>("priming"); // samples an encoder puts in front and does not signal
        QTest::newRow("mp3") << 0 << 44100 << 1152 << 0;
        QTest::newRow("aac") << 1 << 48000 << 1024 << 1024;
    }

    void encodedFilesAddUpToTheRecordedTime()
    {
        QFETCH(int, encoder);
        QFETCH(int, rate);
        QFETCH(int, frame);
        QFETCH(int, priming);
        PrivatePulseServer server(1);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QVERIFY(server.feed(1, "sox", PrivatePulseServer::sineArguments(440, 0.5, 440, 0.5)));

        const Recorded r = recordAcrossTheHour(QStringLiteral(AIRVAULT_BIN_DIR), encoder, rate);
        QCOMPARE(r.files.size(), 2);
        QVERIFY(r.files[1].endsWith(encoder == 0 ? "1_10-00-00.mp3" : "1_10-00-00.m4a"));
        qint64 total = 0;
        for (const QString &f : r.files) {
            const AudioProbe::Decoded d = AudioProbe::decode(f, rate);
            QVERIFY2(d.ok, qPrintable(d.error));
            total += d.samples.size() - priming;
            QFile::remove(f);
        }
        const qint64 recorded = qint64(r.seconds * rate);
        // Each file may end on a partly filled frame; the capture's start and stop
        // are taken on the window's thread, so allow the timer's slack on top.
        QVERIFY2(std::abs(total - recorded) <= 2 * frame + rate * 0.3,
                 qPrintable(QStringLiteral("decoded %1, recorded %2 samples").arg(total).arg(recorded)));
    }
};

QTEST_GUILESS_MAIN(TestRotationReal)
#include "tst_rotationreal.moc"
