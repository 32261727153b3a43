// An audio server that stops answering (SIGSTOP) must not stop the window:
// the operator opens a logger's settings, saves a device change, presses
// START and STOP, and the 45 ms clock ticks on throughout.
#include "platform/PulseAudioBackend.h"
#include "program/Program.h"
#include "recording/LoggerEngine.h"
#include "recording/RecordingClock.h"
#include "support/BoxAnswerer.h"
#include "support/LoggerSetup.h"
#include "support/ModalDriver.h"
#include "support/PrivatePulseServer.h"
#include "support/TempProgramFolder.h"
#include "support/WidgetLookup.h"
#include "ui/ClickableImage.h"
#include "ui/TdlgSettings.h"
#include "ui/TfrmAudioLogger.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <csignal>

// Freezes a private audio server with SIGSTOP while the window is driven, and checks that the
// meter timer's ticks keep arriving and that logger 1 picks up its new device once the server is
// resumed.
class TestFrozenAudioServer : public QObject
{
    Q_OBJECT

private slots:
    void clockTicksWhileTheServerIsFrozen()
    {
        PrivatePulseServer audio(3);
        QVERIFY2(audio.start(), qPrintable(audio.errorString()));
        TempProgramFolder folder;
        // The connection section points at port 1 on loopback, so no database is expected to
        // answer, and Save has to report that through the box answerer.
        folder.writeConfig("[Connection]\nServer=127.0.0.1\nPort=1\n[Web]\nAliasFile=" + folder.root().toUtf8()
                           + "airvault.conf\nRestartCommand=\n");
        Program program(folder.executable(), std::make_unique<PulseAudioBackend>(QStringLiteral(AIRVAULT_BIN_DIR)));
        for (int n = 1; n <= 2; ++n) {
            TStation &s = setUpLogger(program.settings(), n, QStringLiteral("Monitor of Line_In_%1").arg(n),
                                      folder.root() + QStringLiteral("rec%1").arg(n));
            s.TypeId = 1;
            s.RegionId = 1;
        }
        program.InitAllDevices();
        program.StartActiveCaptures();
        LoggerEngine &engine = program.engine();
        // Both captures must already run before the freeze, so that logger 1's later restart on
        // Line_In_3 shows a device change made while the server was stopped.
        QVERIFY(engine.logger(1).isCaptureStarted() && engine.logger(2).isCaptureStarted());

        QElapsedTimer since;
        since.start();
        qint64 last = 0;
        qint64 longestGap = 0;
        int ticks = 0;
        QVERIFY(program.window().isMeterTimerRunning());
        // Each tick records the largest gap since the previous one; `last` starts at 0 and `since`
        // restarts at the freeze, so the first gap counts from that moment.
        connect(&program.window(), &TfrmAudioLogger::meterTick, this, [&] {
            const qint64 now = since.elapsed();
            longestGap = std::max(longestGap, now - last);
            last = now;
            ++ticks;
        });

        // From here on the server takes no requests, so any blocking call to it on the GUI thread
        // would stop the ticks.
        QCOMPARE(::kill(pid_t(audio.pid()), SIGSTOP), 0);
        since.restart();
        BoxAnswerer boxes; // the database is away: Save says so
        // When the dialog opened by the click below is ready, the driver picks Line_In_3 and
        // presses Save; `done` proves the dialog was shown and handled.
        ModalDriver<TdlgSettings> operatorSaves(
            [](TdlgSettings &dialog) {
                auto *device = child<QComboBox>(dialog, QStringLiteral("edRecordDeviceID"));
                device->setCurrentIndex(device->findText(QStringLiteral("Monitor of Line_In_3")));
                child<QPushButton>(dialog, QStringLiteral("btnSave"))->click();
            },
            [](const TdlgSettings &dialog) { return dialog.ready(); });
        emit child<ClickableImage>(program.window(), QStringLiteral("Image1"))->clicked();
        QVERIFY(operatorSaves.done);
        emit program.window().startStopClicked(2);
        QVERIFY(engine.logger(2).IsEncoderActive());
        QTest::qWait(500);
        emit program.window().startStopClicked(2);
        QVERIFY(!engine.logger(2).isRecordingWanted());
        QTest::qWait(1000);
        const qint64 frozenFor = since.elapsed();
        const int frozenTicks = ticks;
        // Adding the stretch from the last tick to now catches a timer that stopped outright and
        // never ticked again.
        const qint64 frozenGap = std::max(longestGap, frozenFor - last);
        QCOMPARE(::kill(pid_t(audio.pid()), SIGCONT), 0);

        qInfo("server frozen for %lld ms: %d ticks, longest pause between ticks %lld ms", frozenFor, frozenTicks,
              frozenGap);
        // The meters' 45 ms beat never stopped for anything near a server time-out.
        QVERIFY2(frozenGap < 1000, qPrintable(QString::number(frozenGap)));
        // Integer division keeps whole seconds only: a freeze of 1600 ms needs at least 1 × 5 = 5
        // ticks, which is a loose floor for a 45 ms beat.
        QVERIFY(frozenTicks >= frozenFor / 1000 * 5);
        // Once the server answers, logger 1 captures its new device.
        QTRY_VERIFY_WITH_TIMEOUT(engine.logger(1).isCaptureStarted(), 30000);
        // The device change was stored even though the database was unreachable.
        QCOMPARE(program.settings().station(1).RecordDeviceName, QStringLiteral("Monitor of Line_In_3"));
        engine.StopAllLoggers();
    }
};

QTEST_MAIN(TestFrozenAudioServer)
#include "tst_frozenaudioserver.moc"
