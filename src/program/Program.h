#pragma once

#include "app/ActivityLog.h"
#include "app/LifecycleSteps.h"
#include "app/SettingsStore.h"
#include "app/TAppSettings.h"
#include "platform/AudioBackend.h"
#include "platform/AutostartEntry.h"
#include "platform/TaskQueue.h"

#include <QObject>
#include <QTimer>

#include <memory>

class AlertCoordinator;
class LoggerEngine;
class MetricsCollector;
class MetricsPublisher;
class RecordKeeping;
class RecordingLog;
class StationChoicesLoader;
class StationRecords;
class TAppConfig;
class TAppDB;
class TfrmAudioLogger;
class WebPublisher;
class WeeklySchedules;

// The composition root: creates and owns the program-wide objects in their
// order, runs the start-up and shutdown steps over them, opens every dialog,
// and connects what the engine signals to the window, the alerts, the
// schedules and record keeping. The window only shows what this hands it and
// signals the operator's actions.
//
// Threads: main thread only.
class Program : public QObject, public LifecycleSteps
{
    Q_OBJECT
public:
    // `executablePath` is the running program's file; `settingsFolder` holds
    // config.ini, or when empty TAppConfig chooses it. Without a backend the
    // loggers capture through PulseAudio. `tasks`: Inline only for a backend
    // in memory, which nothing can freeze.
    explicit Program(const QString &executablePath, std::unique_ptr<AudioBackend> backend = nullptr,
                     TaskQueue::Mode tasks = TaskQueue::Mode::OwnThread,
                     const QString &settingsFolder = QString());
    ~Program() override;

    TfrmAudioLogger &window() { return *m_window; }
    TAppConfig &appConfig() { return *m_config; }
    TAppSettings &settings() { return m_settings; }
    ActivityLog &activityLog() { return m_log; }
    TAppDB &appDB() { return *m_db; }
    StationRecords &stationRecords() { return *m_stations; }
    LoggerEngine &engine() { return *m_engine; }
    WeeklySchedules &schedules() { return *m_schedules; }
    WebPublisher &web() { return *m_web; }
    AlertCoordinator &alerts() { return *m_alerts; }
    RecordKeeping &keeping() { return *m_keeping; }
    MetricsPublisher &metrics() { return *m_metricsPublisher; }

    SettingsStore settingsStore() const;
    // The entry that starts the program with the desktop session.
    AutostartEntry autostartEntry() const;

    // The web player's page folder of a program in `programFolder`; empty
    // when it was not installed.
    static QString playerFolder(const QString &programFolder);

    // The picture file of a logger's station type.
    QString logoFile(int logger) const;

    // Another start of the program asked this one to show itself.
    virtual void activate();

    // LifecycleSteps
    void SetSplashText(const QString &text) override;
    void SetSplashTextAndWait(const QString &text, int milliseconds) override;
    void HideSplash() override;
    void CloseSplash() override;
    void StartAppConfig() override;
    void LoadAudioSettings() override;
    bool SetUpStations() override;
    void RequestClose() override;
    void InitAllDevices() override;
    void ShowLoggerInfo(int logger) override;
    void StartActiveCaptures() override;
    void ShowScheduleState() override;
    void SetStartupStage(int stage) override;
    void SaveWindowPosition() override;
    void StopAllLoggers() override;
    void DisconnectDatabase() override;
    void CloseAppConfig() override;
    void AllowClose() override;
    void PostClose() override;

protected:
    // The operator's actions in the window.
    void openLoggerSettings(int logger);
    void openSchedules();
    void openPreferences();
    void openInfo();
    void clearLog();

private:
    void connectEngine();
    void connectWindow();
    void addLogLine(const QString &text);
    void refreshLoggerPanel(int logger);
    void showStationSelectDialog();
    void ShowStationIdentity(int logger);
    // Once a second while the loggers run: what the alerts judge.
    void superviseAlerts();
    // Every closed file of the last days has its row with its length.
    void reconcileRecordingLog();

    const QString m_executable;
    std::unique_ptr<TAppConfig> m_config;
    TAppSettings m_settings;
    ActivityLog m_log{ActivityLogFile(ActivityLogFile::defaultFolder())};
    std::unique_ptr<TAppDB> m_db;
    std::unique_ptr<StationRecords> m_stations;
    std::unique_ptr<RecordingLog> m_recordingLog;
    std::unique_ptr<StationChoicesLoader> m_stationChoices;
    std::unique_ptr<AudioBackend> m_backend;
    std::unique_ptr<LoggerEngine> m_engine;
    std::unique_ptr<WeeklySchedules> m_schedules;
    std::unique_ptr<WebPublisher> m_web;
    std::unique_ptr<AlertCoordinator> m_alerts;
    std::unique_ptr<RecordKeeping> m_keeping;
    std::unique_ptr<MetricsCollector> m_metrics;
    std::unique_ptr<MetricsPublisher> m_metricsPublisher;
    QTimer m_alertTick;
    // Last, so it goes first: its widgets read every object above.
    std::unique_ptr<TfrmAudioLogger> m_window;
};
