/*
 * Puts logger 1's start/stop button into each state a logger can reach and checks that its enabled
 * flag, caption and status label match that state. It then checks that a click moves the engine to
 * the state the table expects, and where it ends up once the channel returns and time passes. Rig
 * builds a Program over a FakeAudioBackend with an inline task queue, sets up one logger on one
 * fake card and initialises the devices. bringInto walks the engine along the same calls it makes
 * at run time before the panel is read.
 */
#include "program/Program.h"
#include "recording/LoggerEngine.h"
#include "support/FakeAudioBackend.h"
#include "support/LoggerSetup.h"
#include "support/ManualClock.h"
#include "support/TempProgramFolder.h"
#include "support/WidgetLookup.h"
#include "ui/TfrmAudioLogger.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Later setups are reached by passing through earlier steps: every value but Idle starts a capture
// first, and EncoderFailed and LostWhileRecording also press start.
enum class Setup { Idle, Capturing, Encoding, EncoderFailed, LostWhileRecording, LostWhileCapturing };

// The program with logger 1 on a fake card, brought into one of the states
// a logger can be in, as the engine reaches them.
struct Rig
{
    TempProgramFolder folder;
    // The clock is only ever moved by later(), 120000 ms at a time, so the test never waits in
    // real time.
    ManualClock clock{QDateTime(QDate(2026, 12, 13), QTime(9, 15, 30))};
    // Non-owning: the constructor hands this object to program through a unique_ptr, so the
    // pointer is usable only while program exists.
    FakeAudioBackend *backend;
    // Declared after folder and backend because members initialise in declaration order, and
    // program's constructor reads folder.executable() and takes backend.
    Program program;

    Rig()
        : backend(new FakeAudioBackend)
        , program(folder.executable(), std::unique_ptr<AudioBackend>(backend), TaskQueue::Mode::Inline)
    {
        // The card is named "Card 1", the same name setUpLogger gives logger 1 on the next line,
        // so InitAllDevices can match them.
        backend->devices = {{QStringLiteral("Card 1"), true, {}, false, false}};
        setUpLogger(program.settings(), 1, QStringLiteral("Card 1"), folder.root() + QStringLiteral("rec1"));
        // Runs last, once the device list and the logger settings are both in place.
        engine().InitAllDevices();
    }

    LoggerEngine &engine() { return program.engine(); }
    QPushButton *button() { return child<QPushButton>(program.window(), "btnRecordStart1"); }
    QString status() { return child<QLabel>(program.window(), "lblRecordStatus1")->text(); }

    void bringInto(Setup setup)
    {
        if (setup == Setup::Idle) {
            // No capture is started; the signal only makes panel 1 show a logger that never began
            // capturing.
            emit engine().panelChanged(1);
            return;
        }
        // A failing QVERIFY returns from bringInto alone; the test function keeps running but is
        // already marked failed.
        QVERIFY(engine().StartCapture(1));
        if (setup == Setup::LostWhileCapturing) {
            lose();
            return;
        }
        if (setup == Setup::Capturing) {
            emit engine().panelChanged(1);
            return;
        }
        // Set only around the press so the encoder started by StartStopButton fails. It is reset
        // afterwards so restarts in later() get working encoders.
        backend->encodersDieAtOnce = setup == Setup::EncoderFailed;
        engine().StartStopButton(1);
        // Delivers what the press posted to program, so the resulting state is in place before the
        // panel is read.
        QCoreApplication::sendPostedEvents(&program);
        backend->encodersDieAtOnce = false;
        // Unlike LostWhileCapturing, the channel is lost only after recording has started.
        if (setup == Setup::LostWhileRecording)
            lose();
    }

    void lose()
    {
        // Supervise runs straight after the loss so the logger notices it now rather than at its
        // next regular check.
        backend->loseChannel(engine().logger(1).session().RecordHandle);
        engine().logger(1).Supervise();
    }

    // Time passes and the channel comes back: whatever was left wanted starts.
    void later()
    {
        backend->restoreChannel(engine().logger(1).session().RecordHandle, 5000);
        // Supervise then runs as if two minutes had passed since the channel was lost.
        clock.advanceMs(120000);
        engine().logger(1).Supervise();
        QCoreApplication::sendPostedEvents(&program);
    }
};

} // namespace

class TestLoggerButton : public QObject
{
    Q_OBJECT

private slots:
    // Columns: the starting setup, the expected enabled flag, caption and status, the state after
    // one click, and the state after later().
    void buttonDoesWhatItShows_data()
    {
        QTest::addColumn<int>("setup");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("afterClick");
        QTest::addColumn<int>("afterLater"); // once time has passed and the source is back

        QTest::newRow("idle") << int(Setup::Idle) << false << "START" << "TDK AKTIF" << int(LoggerState::Idle)
                              << int(LoggerState::Idle);
        QTest::newRow("capturing") << int(Setup::Capturing) << true << "START" << "TDK AKTIF"
                                   << int(LoggerState::Encoding) << int(LoggerState::Encoding);
        QTest::newRow("encoding") << int(Setup::Encoding) << true << "STOP" << "AKTIF" << int(LoggerState::Capturing)
                                  << int(LoggerState::Capturing);
        QTest::newRow("encoder failed") << int(Setup::EncoderFailed) << true << "STOP" << "ENCODER GAGAL"
                                        << int(LoggerState::Capturing) << int(LoggerState::Capturing);
        // Stopping while the source is gone leaves SourceLost; recording is no longer wanted, so
        // the return of the channel brings back only Capturing.
        QTest::newRow("lost while recording") << int(Setup::LostWhileRecording) << true << "STOP" << "SUMBER HILANG"
                                              << int(LoggerState::SourceLost) << int(LoggerState::Capturing);
        // The button is disabled, so the click changes nothing; the returning channel restores the
        // capture alone.
        QTest::newRow("lost while capturing") << int(Setup::LostWhileCapturing) << false << "START" << "SUMBER HILANG"
                                              << int(LoggerState::SourceLost) << int(LoggerState::Capturing);
    }

    void buttonDoesWhatItShows()
    {
        QFETCH(int, setup);
        QFETCH(bool, enabled);
        QFETCH(QString, caption);
        QFETCH(QString, status);
        QFETCH(int, afterClick);
        QFETCH(int, afterLater);
        // A fresh Rig for each row so no engine or window state carries over between rows.
        Rig rig;
        rig.bringInto(Setup(setup));
        QCOMPARE(rig.button()->isEnabled(), enabled);
        QCOMPARE(rig.button()->text(), caption);
        QCOMPARE(rig.status(), status);

        // A real mouse click rather than click(), so a disabled button ignores it, as the idle and
        // lost-while-capturing rows expect.
        QTest::mouseClick(rig.button(), Qt::LeftButton);
        QCOMPARE(int(rig.engine().logger(1).state()), afterClick);
        // What the panel shows now is again what a click would do.
        const bool wanted = rig.engine().logger(1).isRecordingWanted();
        QCOMPARE(rig.button()->text(), wanted ? QStringLiteral("STOP") : QStringLiteral("START"));

        rig.later();
        QCOMPARE(int(rig.engine().logger(1).state()), afterLater);
    }
};

QTEST_MAIN(TestLoggerButton)
#include "tst_loggerbutton.moc"
