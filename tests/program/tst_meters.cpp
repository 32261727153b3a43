// The window's level meters on a real capture: a quiet source reads low, a
// loud one high.
#include "platform/PulseAudioBackend.h"
#include "program/Program.h"
#include "recording/LoggerEngine.h"
#include "support/PrivatePulseServer.h"
#include "support/TempProgramFolder.h"
#include "ui/LevelBar.h"
#include "ui/TfrmAudioLogger.h"

#include <QtTest>

class TestMeters : public QObject
{
    Q_OBJECT

private slots:
    void metersFollowTheSourcesAmplitude()
    {
        // The private server is started with two lines, and station n below records the monitor of
        // line n, so station 1 hears the 0.05 sine and station 2 the 0.9 one.
        PrivatePulseServer server(2);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QVERIFY(server.feed(1, "sox", PrivatePulseServer::sineArguments(440, 0.05, 440, 0.05)));
        QVERIFY(server.feed(2, "sox", PrivatePulseServer::sineArguments(440, 0.9, 440, 0.9)));

        TempProgramFolder folder;
        Program program(folder.executable(), std::make_unique<PulseAudioBackend>(folder.binDir()));
        TfrmAudioLogger &window = program.window();
        // Both stations are made active on 48 kHz stereo before InitAllDevices and
        // StartActiveCaptures are called, so the captures open with these settings.
        for (int n = 1; n <= 2; ++n) {
            TStation &s = program.settings().station(n);
            s.Active = true;
            s.RecordDeviceName = QStringLiteral("Monitor of Line_In_%1").arg(n);
            s.RecordFreq = 48000;
            s.RecordChannels = 2;
        }
        program.engine().InitAllDevices();
        program.engine().StartActiveCaptures();
        // Meters are found by object name in the window; the checks below expect bars 1 and 2 to
        // follow station 1 and bars 3 and 4 to follow station 2.
        const auto bar = [&window](int index) {
            return window.findChild<LevelBar *>(QStringLiteral("VrLevelBar%1").arg(index));
        };
        // Both sources reach their meters: the quiet one too shows its level
        // (a 0.05 sine peaks at about 1640), not the nothing of a dead capture.
        const auto reached = [&bar] {
            // On the same scale a 0.9 sine peaks near 0.9 × 32767 ≈ 29490, so 27000 sits just
            // under the loud bars' peak.
            return bar(3)->position() > 27000 && bar(4)->position() > 27000 && bar(1)->position() > 1200
                   && bar(2)->position() > 1200;
        };
        QTRY_VERIFY_WITH_TIMEOUT(reached(), 10000);
        // Once every bar has moved, the quiet bars must stay between 1200 and 2200, around their
        // expected peak, so a quiet meter that shows the loud level still fails.
        for (int index : {1, 2})
            QVERIFY2(bar(index)->position() > 1200 && bar(index)->position() < 2200,
                     qPrintable(QString::number(bar(index)->position())));
        for (int index : {3, 4})
            QVERIFY2(bar(index)->position() > 27000, qPrintable(QString::number(bar(index)->position())));
        QCOMPARE(bar(3)->decay(), 0.2);

        // Captures are stopped explicitly before the program, folder and server are destroyed, in
        // reverse order of declaration.
        program.engine().StopAllLoggers();
    }
};

QTEST_MAIN(TestMeters)
#include "tst_meters.moc"
