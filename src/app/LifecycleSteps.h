#pragma once

#include <QString>

// The operations the start-up and shutdown sequences put in order. The
// program's composition root provides them; each names an operation of the
// layer that owns it.
class LifecycleSteps
{
public:
    virtual ~LifecycleSteps() = default;

    virtual void SetSplashText(const QString &text) = 0;
    virtual void SetSplashTextAndWait(const QString &text, int milliseconds) = 0;
    virtual void HideSplash() = 0;
    virtual void CloseSplash() = 0;

    virtual void StartAppConfig() = 0;
    virtual void LoadAudioSettings() = 0;
    // Connection settings, schedules, station identities; true when a logger is active.
    virtual bool SetUpStations() = 0;
    virtual void RequestClose() = 0;
    virtual void InitAllDevices() = 0;
    virtual void ShowLoggerInfo(int logger) = 0;
    virtual void StartActiveCaptures() = 0;
    virtual void ShowScheduleState() = 0;
    virtual void SetStartupStage(int stage) = 0;

    virtual void SaveWindowPosition() = 0;
    virtual void StopAllLoggers() = 0;
    virtual void DisconnectDatabase() = 0;
    virtual void CloseAppConfig() = 0;
    virtual void AllowClose() = 0;
    virtual void PostClose() = 0;
};
