/*
 * Runs Lifecycle's startup and shutdown sequences against RecordingSteps and compares the order of
 * steps they ask for. RecordingSteps logs each step's name before it may throw, so a failing step
 * still shows in the log. Startup with no active station requests close and skips devices,
 * captures and schedules. A throwing startup step ends the sequence but still lets stage 2 and the
 * splash close run. Shutdown runs every step even when one of the first three throws, and then
 * returns 1 instead of 0.
 */
#include "app/Lifecycle.h"
#include "app/LifecycleSteps.h"

#include <QtTest>

namespace {

// Writes down every step it is asked for; chosen steps fail.
class RecordingSteps : public LifecycleSteps
{
public:
    QStringList calls;
    // SetUpStations returns this value; setting it to false takes the no-active-logger path.
    bool stationsActive = true;
    QString failing; // step that throws, every time it runs

    // The name is appended before any throw, so the failing step appears in calls.
    void step(const QString &name)
    {
        calls.append(name);
        if (name == failing)
            throw std::runtime_error(name.toStdString());
    }

    void SetSplashText(const QString &text) override { step("splash " + text); }
    void SetSplashTextAndWait(const QString &text, int ms) override { step(QStringLiteral("splash+wait %1 %2").arg(text).arg(ms)); }
    void HideSplash() override { step("hide splash"); }
    void CloseSplash() override { step("close splash"); }
    void StartAppConfig() override { step("start config"); }
    void LoadAudioSettings() override { step("load audio settings"); }
    bool SetUpStations() override { step("set up stations"); return stationsActive; }
    void RequestClose() override { step("request close"); }
    void InitAllDevices() override { step("init devices"); }
    void ShowLoggerInfo(int n) override { step(QStringLiteral("logger info %1").arg(n)); }
    void StartActiveCaptures() override { step("start captures"); }
    void ShowScheduleState() override { step("schedule state"); }
    void SetStartupStage(int stage) override { step(QStringLiteral("stage %1").arg(stage)); }
    void SaveWindowPosition() override { step("save position"); }
    void StopAllLoggers() override { step("stop loggers"); }
    void DisconnectDatabase() override { step("disconnect"); }
    void CloseAppConfig() override { step("close config"); }
    void AllowClose() override { step("allow close"); }
    void PostClose() override { step("post close"); }
};

// The full startup order with four logger info steps, ending with stage 2 and the splash close.
const QStringList FullStartup = {
    "splash Inisialisasi aplikasi...silahkan tunggu!", "start config", "load audio settings", "hide splash",
    "set up stations", "splash Inisialisasi Audio Recording..", "init devices", "logger info 1", "logger info 2",
    "logger info 3", "logger info 4", "splash Start Recording..", "start captures", "splash Apply Schedules..",
    "schedule state", "splash+wait DONE.. 1000", "stage 2", "close splash"};

} // namespace

class TestLifecycle : public QObject
{
    Q_OBJECT

private slots:
    void startupOrder()
    {
        RecordingSteps steps;
        Lifecycle::RunStartup(steps);
        QCOMPARE(steps.calls, FullStartup);
    }

    void startupWithoutActiveLoggerAsksToClose()
    {
        RecordingSteps steps;
        steps.stationsActive = false;
        Lifecycle::RunStartup(steps);
        // After SetUpStations returns false, only the close request, stage 2 and the splash close
        // follow.
        QCOMPARE(steps.calls, QStringList({"splash Inisialisasi aplikasi...silahkan tunggu!", "start config",
                                           "load audio settings", "hide splash", "set up stations", "request close",
                                           "stage 2", "close splash"}));
    }

    void startupStepThatThrowsEndsTheSequence()
    {
        RecordingSteps steps;
        steps.failing = "init devices";
        // The exception leaves RunStartup, yet the two closing steps still ran after the failing
        // one.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, Lifecycle::RunStartup(steps));
        const int at = int(steps.calls.indexOf("init devices"));
        QCOMPARE(steps.calls.mid(at), QStringList({"init devices", "stage 2", "close splash"}));
    }

    void shutdownOrder()
    {
        RecordingSteps steps;
        // 0 means every step succeeded.
        QCOMPARE(Lifecycle::RunShutdown(steps), 0);
        QCOMPARE(steps.calls, QStringList({"save position", "stop loggers", "disconnect", "close config",
                                           "allow close", "post close"}));
    }

    void failingShutdownStepStillStopsRecordingsAndCloses_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("position not saved") << "save position";
        QTest::newRow("loggers") << "stop loggers";
        QTest::newRow("database") << "disconnect";
    }

    void failingShutdownStepStillStopsRecordingsAndCloses()
    {
        QFETCH(QString, failing);
        RecordingSteps steps;
        steps.failing = failing;
        // A failing step turns the result into 1, but the list of steps run is the same as on
        // success.
        QCOMPARE(Lifecycle::RunShutdown(steps), 1);
        QCOMPARE(steps.calls, QStringList({"save position", "stop loggers", "disconnect", "close config",
                                           "allow close", "post close"}));
    }
};

QTEST_GUILESS_MAIN(TestLifecycle)
#include "tst_lifecycle.moc"
