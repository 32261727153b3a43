/*
 * Puts the LifecycleSteps calls in order. Start-up runs them in sequence and sets stage 2 and
 * closes the splash on every way out: early return, exception or completion. Shutdown runs four
 * steps each in its own try block and counts the failures, then always allows and posts the close.
 */
#include "Lifecycle.h"

#include "app/LifecycleSteps.h"
#include "app/TAppSettings.h"

#include <functional>

namespace {
const QString InitText = QStringLiteral("Inisialisasi aplikasi...silahkan tunggu!");
}

void Lifecycle::RunStartup(LifecycleSteps &steps)
{
    steps.SetSplashText(InitText);
    // Shared by the early return, the exception path and normal completion, so none of them leaves
    // the splash open or the stage unset.
    const auto finish = [&steps] {
        steps.SetStartupStage(2);
        steps.CloseSplash();
    };
    try {
        steps.StartAppConfig();
        steps.LoadAudioSettings();
        steps.HideSplash();
        // With no active logger, closing is requested and no device is opened.
        if (!steps.SetUpStations()) {
            steps.RequestClose();
            finish();
            return;
        }
        steps.SetSplashText(QStringLiteral("Inisialisasi Audio Recording.."));
        steps.InitAllDevices();
        for (int n = 1; n <= LoggerCount; ++n)
            steps.ShowLoggerInfo(n);
        steps.SetSplashText(QStringLiteral("Start Recording.."));
        steps.StartActiveCaptures();
        steps.SetSplashText(QStringLiteral("Apply Schedules.."));
        steps.ShowScheduleState();
        steps.SetSplashTextAndWait(QStringLiteral("DONE.."), 1000);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

int Lifecycle::RunShutdown(LifecycleSteps &steps)
{
    int failed = 0;
    const auto attempt = [&failed](const std::function<void()> &step) {
        try {
            step();
        } catch (...) {
            ++failed;
        }
    };
    attempt([&] { steps.SaveWindowPosition(); });
    attempt([&] { steps.StopAllLoggers(); });
    attempt([&] { steps.DisconnectDatabase(); });
    attempt([&] { steps.CloseAppConfig(); });
    // These two are not wrapped: they run after the counted steps whatever happened to those, and
    // an exception from them leaves RunShutdown.
    steps.AllowClose();
    steps.PostClose();
    return failed;
}
