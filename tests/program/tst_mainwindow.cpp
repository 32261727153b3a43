/*
 * Checks the main logger window, both on its own and inside a full Program over a fake audio
 * backend. The window turns the states it is handed into captions, colours and signals. Metering
 * and the meter timer follow whether the window is on screen, and the status labels blink only for
 * recordings started by hand. Other tests cover the close request that becomes the shutdown
 * sequence, the position kept in the config, the activity log's 201-line limit with its clear
 * confirmation, and fixed geometry, captions and focus order. A screenshot's pixels are checked
 * too. Each test makes its own temporary program folder, so a config written by one never reaches
 * another.
 */
#include "program/Program.h"
#include "recording/LoggerEngine.h"
#include "recording/RecordingClock.h"
#include "support/FakeAudioBackend.h"
#include "support/LoggerSetup.h"
#include "support/TempProgramFolder.h"
#include "support/WidgetLookup.h"
#include "ui/ClickableImage.h"
#include "ui/DarkTheme.h"
#include "ui/ElidedLabel.h"
#include "ui/LevelBar.h"
#include "ui/TAppConfig.h"
#include "ui/TfrmAudioLogger.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // The window alone, with no program behind it: it shows what it is handed
    // and signals what the operator did.
    void windowAloneShowsStatesAndSignalsClicks()
    {
        TfrmAudioLogger window;
        QSignalSpy starts(&window, &TfrmAudioLogger::startStopClicked);
        QSignalSpy settings(&window, &TfrmAudioLogger::loggerSettingsClicked);
        auto *button = child<QPushButton>(window, "btnRecordStart2");
        auto *status = child<QLabel>(window, "lblRecordStatus2");

        // The caption follows the last argument, whatever the state: true gives STOP here, and
        // false below gives START even for Capturing.
        window.ShowLoggerState(2, LoggerState::EncoderFailed, true);
        QCOMPARE(button->text(), QStringLiteral("STOP"));
        QVERIFY(button->isEnabled());
        QCOMPARE(status->text(), QStringLiteral("ENCODER GAGAL"));
        button->click();
        QCOMPARE(starts.size(), 1);
        // The signal carries the panel number, 2 for this button.
        QCOMPARE(starts.takeFirst().at(0).toInt(), 2);

        // A recording held too loud says so; silence, when both, says more.
        window.ShowLoggerLoud(2, true);
        // The label is redrawn only by ShowLoggerState, so each flag change below is followed by a
        // call to it before the text is compared.
        window.ShowLoggerState(2, LoggerState::Encoding, true);
        QCOMPARE(status->text(), QStringLiteral("KERAS"));
        window.ShowLoggerAlerts(2, true, false, QString());
        window.ShowLoggerState(2, LoggerState::Encoding, true);
        QCOMPARE(status->text(), QStringLiteral("SENYAP"));
        window.ShowLoggerAlerts(2, false, false, QString());
        window.ShowLoggerLoud(2, false);
        window.ShowLoggerState(2, LoggerState::Encoding, true);
        QCOMPARE(status->text(), QStringLiteral("AKTIF"));

        window.ShowLoggerState(2, LoggerState::Capturing, false);
        QCOMPARE(button->text(), QStringLiteral("START"));
        QCOMPARE(status->text(), QStringLiteral("TDK AKTIF"));
        // Idle alone disables the button; Capturing with false above left it enabled.
        window.ShowLoggerState(2, LoggerState::Idle, false);
        QVERIFY(!button->isEnabled());

        // The logo of panel 3 sends 3 in loggerSettingsClicked.
        emit child<ClickableImage>(window, "Image3")->clicked();
        QCOMPARE(settings.size(), 1);
        QCOMPARE(settings.takeFirst().at(0).toInt(), 3);

        // Lines are joined with newlines in the order given; an empty list empties the memo.
        window.setLogLines({QStringLiteral("baris dua"), QStringLiteral("baris satu")});
        QCOMPARE(child<QPlainTextEdit>(window, "cxMemo1")->toPlainText(), QStringLiteral("baris dua\nbaris satu"));
        window.setLogLines({});
        QCOMPARE(child<QPlainTextEdit>(window, "cxMemo1")->toPlainText(), QString());
    }

    // A window nobody can see needs no meters: the engine is told when it
    // goes off screen and when it comes back.
    void meteringFollowsTheWindowOnScreen()
    {
        TempProgramFolder folder;
        auto backend = std::make_unique<FakeAudioBackend>();
        FakeAudioBackend &audio = *backend;
        Program program(folder.executable(), std::move(backend));
        TfrmAudioLogger &window = program.window();
        window.setStartupStage(1); // the window alone, no start-up sequence
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Once the window is exposed, all three must be running together: the backend's metering,
        // the engine's flag and the window's meter timer.
        QVERIFY(audio.metering && program.engine().isMetering() && window.isMeterTimerRunning());
        window.hide();
        // Polled, because stopping can arrive through events after hide(); the engine flag and the
        // timer are then checked at once.
        QTRY_VERIFY(!audio.metering);
        QVERIFY(!program.engine().isMetering());
        QVERIFY(!window.isMeterTimerRunning());
        window.show();
        QTRY_VERIFY(audio.metering);
        QVERIFY(program.engine().isMetering() && window.isMeterTimerRunning());
    }

    // On the window's own timers: the meters follow the captures, and only a
    // recording started by hand blinks.
    void metersAndBlinkingRunOnTheWindowsTimers()
    {
        TempProgramFolder folder;
        auto backend = std::make_unique<FakeAudioBackend>();
        FakeAudioBackend &audio = *backend;
        // Inline task queue here, where the previous test used Program's default mode.
        Program program(folder.executable(), std::move(backend), TaskQueue::Mode::Inline);
        for (int n = 1; n <= 2; ++n) {
            // Two fake cards, each given the same name its logger is set up with.
            audio.devices.append({QStringLiteral("Card %1").arg(n), false, {}, false, false});
            setUpLogger(program.settings(), n, QStringLiteral("Card %1").arg(n), folder.root() + QStringLiteral("rec%1").arg(n));
        }
        LoggerEngine &engine = program.engine();
        engine.InitAllDevices();
        // Both loggers start capturing, so each has a record handle to which the backend can give
        // levels.
        engine.StartActiveCaptures();
        TfrmAudioLogger &window = program.window();
        window.setStartupStage(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // One packed level for logger 2: the high 16 bits hold 20000 and the low 16 bits hold
        // 12000. The low half goes to VrLevelBar3 and the high half to VrLevelBar4, bars 2n-1 and
        // 2n for n = 2.
        audio.levels[engine.logger(2).session().RecordHandle] = (20000u << 16) | 12000u;
        QTRY_COMPARE(child<LevelBar>(window, "VrLevelBar3")->position(), 12000);
        QCOMPARE(child<LevelBar>(window, "VrLevelBar4")->position(), 20000);

        engine.StartStopButton(1);        // by hand
        engine.logger(2).ScheduleStart(); // by schedule
        const auto colour = [&window](int n) {
            return child<QLabel>(window, QStringLiteral("lblRecordStatus%1").arg(n))->palette().color(QPalette::Window);
        };
        QSet<QRgb> seen1, seen2;
        QElapsedTimer watched;
        watched.start();
        // About fifty samples over 2.5 s. Logger 1, started by hand, must show exactly two
        // colours, and logger 2, started by schedule, only one.
        while (watched.elapsed() < 2500) {
            QTest::qWait(50);
            seen1.insert(colour(1).rgb());
            seen2.insert(colour(2).rgb());
        }
        QCOMPARE(seen1.size(), 2);
        QCOMPARE(seen2.size(), 1);
        QVERIFY(seen1.contains(colour(2).rgb())); // it blinks between the steady colour and red
        // A stopped logger must not look like one that records, whoever stopped it.
        engine.logger(1).ScheduleStop();
        // Checked at once and again after 1.2 s, so a blink tick already under way cannot repaint
        // the stopped logger afterwards.
        QCOMPARE(colour(1), colour(2));
        QTest::qWait(1200);
        QCOMPARE(colour(1), colour(2));
    }

    void scheduleButtonFollowsTheSwitch()
    {
        TempProgramFolder folder;
        // The config turns schedules on. ShowScheduleState reads program.settings() on each call,
        // so flipping the field in memory changes the caption without rereading the file.
        folder.writeConfig("[AppSettings]\nScheduleEnabled=1\n");
        Program program(folder.executable());
        auto *button = child<QPushButton>(program.window(), "btnSchedules");
        program.ShowScheduleState();
        QCOMPARE(button->text(), QStringLiteral("Schedules : ON"));
        program.settings().ScheduleEnabled = false;
        program.ShowScheduleState();
        QCOMPARE(button->text(), QStringLiteral("Schedules : OFF"));
    }

    void closeIsRefusedUntilShutdownHasRun()
    {
        TempProgramFolder folder;
        Program program(folder.executable());
        TfrmAudioLogger &window = program.window();
        // No database answers: the operator closes the settings dialog unchanged.
        QTimer operatorCancels;
        // Polls every 20 ms for any modal dialog and rejects it, so start-up never waits on input.
        connect(&operatorCancels, &QTimer::timeout, [] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        operatorCancels.start(20);
        // Moved before show; shutdown must later write this position to the config.
        window.move(140, 90);
        window.show();
        // Stage 1 right after show; it becomes 2 only once shutdown has run.
        QCOMPARE(window.startupStage(), 1);
        // A close before start-up has run is refused too, and becomes the shutdown sequence.
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QVERIFY(!window.canClose());
        // Start-up finds no active logger and asks to close; shutdown then closes the window itself.
        QTRY_VERIFY(!window.isVisible());
        QVERIFY(window.canClose());
        QCOMPARE(window.startupStage(), 2);
        const QByteArray config = folder.readConfig();
        // The config written by shutdown holds the position set above under [Main Window].
        QVERIFY2(config.contains("[Main Window]\nLeft=140\nTop=90\n"), config.constData());
    }

    void positionIsRestoredAtTheNextStart()
    {
        TempProgramFolder folder;
        folder.writeConfig("[Main Window]\nLeft=212\nTop=47\n");
        Program program(folder.executable());
        TfrmAudioLogger &window = program.window();
        // The position comes from the config, while the size stays at 720×714 whatever the config
        // holds.
        QCOMPARE(window.pos(), QPoint(212, 47));
        QCOMPARE(window.size(), QSize(720, 714));
    }

    void activityLogKeepsAtMost201Lines()
    {
        TempProgramFolder folder;
        Program program(folder.executable());
        TfrmAudioLogger &window = program.window();
        auto *memo = child<QPlainTextEdit>(window, "cxMemo1");
        for (int i = 1; i <= 200; ++i)
            program.activityLog().AddLogLine(QStringLiteral("baris %1").arg(i));
        program.activityLog().AddLogLine(QStringLiteral("baris 201"));
        QCOMPARE(program.activityLog().count(), 201);
        QVERIFY(program.activityLog().lines().first().endsWith(" : baris 201"));
        QVERIFY(program.activityLog().lines().last().endsWith(" : baris 1"));
        QCOMPARE(memo->document()->blockCount(), 201);
        // A 202nd line does not drop the oldest: the log is emptied and holds only the new line,
        // and the memo shows just that.
        program.activityLog().AddLogLine(QStringLiteral("baris 202"));
        QCOMPARE(program.activityLog().count(), 1);
        QCOMPARE(memo->toPlainText(), program.activityLog().lines().first());
        QVERIFY(memo->toPlainText().endsWith(" : baris 202"));
    }

    void clearAsksOnlyWhenThereAreLines()
    {
        TempProgramFolder folder;
        Program program(folder.executable());
        TfrmAudioLogger &window = program.window();
        QStringList asked;
        const auto answer = [&asked](QMessageBox::StandardButton button) {
            QTimer::singleShot(0, [&asked, button] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    asked.append(box->text());
                    box->button(button)->click();
                }
            });
        };

        // The answer is queued before the click because the box runs its own event loop; the
        // zero-delay timer fires inside it. With an empty log no box appears, so processEvents
        // runs the timer and nothing is asked.
        answer(QMessageBox::Yes);
        child<QPushButton>(window, "btnLogsClear")->click();
        QCoreApplication::processEvents();
        QVERIFY(asked.isEmpty());

        program.activityLog().AddLogLine(QStringLiteral("satu"));
        // With one line, the question appears; No keeps the line, and the Yes that follows empties
        // both the log and the memo.
        answer(QMessageBox::No);
        child<QPushButton>(window, "btnLogsClear")->click();
        QCOMPARE(asked, QStringList{"Hapus log sistem berikut ?"});
        QCOMPARE(program.activityLog().count(), 1);

        answer(QMessageBox::Yes);
        child<QPushButton>(window, "btnLogsClear")->click();
        QCOMPARE(program.activityLog().count(), 0);
        QVERIFY(child<QPlainTextEdit>(window, "cxMemo1")->toPlainText().isEmpty());
    }

    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        // Panels are 145 high and stacked: panel 4 at 3×145 = 435, the log panel at 4×145 = 580
        // and 78 high, and the button bar at 658 and 56 high, ending at the window's 714.
        QTest::newRow("panel 1") << "cxGroupBox1" << QRect(0, 0, 720, 145);
        QTest::newRow("panel 4") << "cxGroupBox4" << QRect(0, 435, 720, 145);
        QTest::newRow("log panel") << "cxGroupBox6" << QRect(0, 580, 720, 78);
        QTest::newRow("button bar") << "cxGroupBox5" << QRect(0, 658, 720, 56);
        QTest::newRow("logo 2") << "Image2" << QRect(12, 32, 115, 98);
        QTest::newRow("start 3") << "btnRecordStart3" << QRect(139, 32, 149, 69);
        QTest::newRow("status 1") << "lblRecordStatus1" << QRect(139, 107, 149, 23);
        // Bars for logger n are 2n-1 on the left and 2n on the right, so 5 belongs to logger 3 and
        // 8 to logger 4.
        QTest::newRow("left bar 3") << "VrLevelBar5" << QRect(304, 32, 400, 22);
        QTest::newRow("right bar 4") << "VrLevelBar8" << QRect(304, 58, 399, 22);
        QTest::newRow("info 1") << "lblRecordInfo1" << QRect(304, 109, 397, 17);
        QTest::newRow("info 2") << "lblRecordInfo2" << QRect(304, 109, 609, 17);
        QTest::newRow("clear") << "btnLogsClear" << QRect(624, 53, 67, 25);
        QTest::newRow("schedules") << "btnSchedules" << QRect(3, 6, 153, 45);
        QTest::newRow("preferences") << "btnPreferences" << QRect(469, 6, 130, 45);
        QTest::newRow("info") << "btnInfo" << QRect(610, 6, 101, 45);
    }

    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        TempProgramFolder folder;
        Program program(folder.executable());
        TfrmAudioLogger &window = program.window();
        QWidget *w = child<QWidget>(window, name);
        // Fails cleanly on a missing name instead of dereferencing a null pointer below.
        QVERIFY(w);
        // geometry() is relative to each widget's parent, so child positions are within their
        // panel.
        QCOMPARE(w->geometry(), geometry);
    }

    void captionsHintsAndOrder()
    {
        TempProgramFolder folder;
        Program program(folder.executable());
        TfrmAudioLogger &window = program.window();
        QCOMPARE(window.windowTitle(), QStringLiteral("ORX Audio Logger"));
        QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
        // With no maximise button and equal minimum and maximum sizes, the window cannot be
        // resized.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        for (int n = 1; n <= 4; ++n) {
            auto *start = child<QPushButton>(window, QStringLiteral("btnRecordStart%1").arg(n));
            QCOMPARE(start->text(), QStringLiteral("START"));
            QCOMPARE(start->toolTip(), QStringLiteral("Start/Stop logger."));
            QCOMPARE(child<QLabel>(window, QStringLiteral("lblRecordStatus%1").arg(n))->text(), QStringLiteral("TDK AKTIF"));
            QCOMPARE(child<QWidget>(window, QStringLiteral("Image%1").arg(n))->toolTip(),
                     QStringLiteral("Klik disini untuk pilih identitas Station Daerah."));
            // Only the right-hand bar of each panel is checked for the 32768 maximum.
            QCOMPARE(child<LevelBar>(window, QStringLiteral("VrLevelBar%1").arg(2 * n))->maxValue(), 32768);
        }
        QCOMPARE(child<QLabel>(window, "lblRecordStatus2")->palette().color(QPalette::Window), QColor(0x33, 0x33, 0x33));
        QCOMPARE(child<QLabel>(window, "lblRecordInfo3")->palette().color(QPalette::WindowText), QColor(255, 255, 0));
        QCOMPARE(child<QPushButton>(window, "btnSchedules")->toolTip(), QStringLiteral("Buka dialog Schedule logger."));
        QCOMPARE(child<QPushButton>(window, "btnPreferences")->text(), QStringLiteral("Preferensi"));
        QCOMPARE(child<QPlainTextEdit>(window, "cxMemo1")->toolTip(), QStringLiteral("Logs aktifitas sistem."));

        // Panels take the keyboard in the order 1, 2, 4, 3.
        QWidget *w = child<QWidget>(window, "btnRecordStart1");
        QStringList order;
        // Walks the focus chain from start button 1, skipping widgets that take no focus, and
        // records the first four; this passes only if the four start buttons follow one another in
        // the chain.
        for (int i = 0; i < 4; ++i) {
            order.append(w->objectName());
            w = w->nextInFocusChain();
            while (w->focusPolicy() == Qt::NoFocus)
                w = w->nextInFocusChain();
        }
        QCOMPARE(order, QStringList({"btnRecordStart1", "btnRecordStart2", "btnRecordStart4", "btnRecordStart3"}));
    }

    void loggerInfoLine()
    {
        TempProgramFolder folder;
        Program program(folder.executable());
        TfrmAudioLogger &window = program.window();
        TStation &s = program.settings().station(1);
        s.Active = true;
        s.RecordDeviceID = 0;
        s.RecordDeviceName = QStringLiteral("Line In (USB Audio)");
        s.RecordInputName = QStringLiteral("Mic");
        s.RecordFreq = 44100;
        s.RecordChannels = 1;
        s.Encoder = 0;
        s.Bitrate = 128;
        window.ShowLoggerInfo(1, program.settings().station(1));
        auto *info = child<ElidedLabel>(window, "lblRecordInfo1");
        // The device name is cut to 16 characters, "Line In (USB Aud", followed by "...", while
        // the tooltip keeps it whole. One channel shows as Mono and the two tooltip lines are
        // joined by \r\n.
        QCOMPARE(info->fullText(), QStringLiteral("0 : Line In (USB Aud... >> MP3 Lame : 128 Kbps..."));
        QCOMPARE(info->toolTip(), QStringLiteral("Device : 0 : Line In (USB Audio)/Mic : 44100Hz,Mono\r\n"
                                                 "Encoder : MP3 Lame : 128 Kbps"));

        auto *bar = child<LevelBar>(window, "VrLevelBar3");
        bar->setPosition(20000);
        // An inactive logger gets a blank info line, and its left bar, VrLevelBar3 for logger 2,
        // drops from 20000 to 0.
        program.settings().station(2).Active = false;
        window.ShowLoggerInfo(2, program.settings().station(2));
        QCOMPARE(child<ElidedLabel>(window, "lblRecordInfo2")->fullText(), QString());
        QCOMPARE(bar->position(), 0);
    }

    void screenshot()
    {
        TempProgramFolder folder;
        Program program(folder.executable());
        TfrmAudioLogger &window = program.window();
        for (int n = 1; n <= 4; ++n) {
            TStation &s = program.settings().station(n);
            s.Active = n != 3;
            s.RecordDeviceName = QStringLiteral("Monitor of Line_In_%1").arg(n);
            s.RecordInputName = QStringLiteral("analog-input");
            s.RecordFreq = 48000;
            s.RecordChannels = 2;
            s.Bitrate = 128;
            window.ShowLoggerInfo(n, program.settings().station(n));
            // Logger n's left bar is set to 9000×n and its right bar to 7000×n, except logger 3,
            // which is inactive and kept at 0.
            child<LevelBar>(window, QStringLiteral("VrLevelBar%1").arg(2 * n - 1))->setPosition(n == 3 ? 0 : 9000 * n);
            child<LevelBar>(window, QStringLiteral("VrLevelBar%1").arg(2 * n))->setPosition(n == 3 ? 0 : 7000 * n);
        }
        program.activityLog().AddLogLine(QStringLiteral("Audio Recording [1] started OK."));
        const QImage shot = window.grab().toImage();
        // Saved one directory above the build's binary folder.
        QVERIFY(shot.save(QDir(QStringLiteral(AIRVAULT_BIN_DIR "/..")).absoluteFilePath("mainwindow.png")));

        // A meter is lit up to its level and dark beyond it; the inactive logger's stays dark.
        const auto lit = [&](int bar, double at) {
            const auto *w = child<LevelBar>(window, QStringLiteral("VrLevelBar%1").arg(bar));
            // Takes a point at the given fraction of the bar's width and half its height, mapped
            // into window coordinates to index the grabbed image.
            const QPoint p = w->mapTo(&window, QPoint(int(w->width() * at), w->height() / 2));
            // Counts as lit if the pixel's green or red channel is above 120.
            return qGreen(shot.pixel(p)) > 120 || qRed(shot.pixel(p)) > 120;
        };
        // Bar 1 holds 9000, lit near its start and dark at 90%. Bar 8 holds 7000×4 = 28000 and is
        // lit at half way, while logger 3's bar 5 is dark even at 5%.
        QVERIFY(lit(1, 0.05));
        QVERIFY(!lit(1, 0.9));
        QVERIFY(lit(8, 0.5));
        QVERIFY(!lit(5, 0.05));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Applied once, before any test runs, so every window and palette compared here is built under
    // the theme.
    DarkTheme::apply(app);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mainwindow.moc"
