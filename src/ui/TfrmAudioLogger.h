#pragma once

#include "app/ActivityLog.h"
#include "app/LifecycleSteps.h"
#include "app/TAppSettings.h"
#include "platform/AudioBackend.h"
#include "recording/RecordingEvents.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class ClickableImage;
class StationRecords;
class TAppDB;
class LoggerEngine;
class ElidedLabel;
class LevelBar;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TAppConfig;

// The main window: four logger panels, the activity log and the button bar.
// It owns the program-wide objects and runs start-up and shutdown; the work
// itself is done by the plain classes it calls.
class TfrmAudioLogger : public QWidget, private LifecycleSteps, private RecordingEvents
{
    Q_OBJECT
public:
    // `executablePath` is the running program's file; its folder holds config.ini.
    // Without a backend the window captures through the PulseAudio server.
    explicit TfrmAudioLogger(const QString &executablePath, std::unique_ptr<AudioBackend> backend = nullptr,
                             QWidget *parent = nullptr);
    ~TfrmAudioLogger() override;

    TAppConfig &appConfig() { return *FAppConfig; }
    TAppSettings &settings() { return FSettings; }
    ActivityLog &activityLog() { return FLog; }
    LoggerEngine &engine() { return *FEngine; }
    TAppDB &appDB() { return *FAppDB; }
    StationRecords &stationRecords() { return *FStations; }
    int startupStage() const { return FTag; }
    bool canClose() const { return FCanClose; }

    void AddLogLine(const QString &text) override;
    void RefreshLoggerPanel(int logger) override;
    void ShowLoggerInfo(int logger) override;
    // Panel caption and logo of a logger's station.
    void ShowStationIdentity(int logger);

    // The information line's caption and hint for a station, as shown.
    static QString loggerInfoCaption(const TStation &station);
    static QString loggerInfoHint(const TStation &station);

    // Brings the window to the front, restoring it when minimised.
    virtual void activateFromOtherInstance();

public slots:
    void btnLogsClearClick();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct LoggerPanel
    {
        QGroupBox *group = nullptr;
        ClickableImage *image = nullptr;
        QPushButton *startButton = nullptr;
        QLabel *status = nullptr;
        LevelBar *left = nullptr;
        LevelBar *right = nullptr;
        ElidedLabel *info = nullptr;
    };

    void buildLayout();
    void buildLoggerPanel(int logger, QWidget *parent);
    LoggerPanel &panel(int logger) { return FPanels.at(static_cast<std::size_t>(logger - 1)); }

    void btnRecordStart1Click(int logger);
    void setStatusColour(int logger, const QColor &colour);
    void showDatabaseError(const QString &message);
    // Runs one recording-log write; a failed statement is reported, never
    // allowed to break off the recording sequence that asked for it.
    void logToDatabase(const std::function<void()> &write);
    void Image1Click(int logger);
    void btnSchedulesClick();
    void btnPreferencesClick();
    void btnInfoClick();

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
    void StartActiveCaptures() override;
    void ShowScheduleState() override;
    void SetStartupStage(int stage) override;
    void SaveWindowPosition() override;
    void StopAllLoggers() override;
    void DisconnectDatabase() override;
    void CloseAppConfig() override;
    void AllowClose() override;
    void PostClose() override;

    // RecordingEvents
    void LogRecordStart(int logger) override;
    void LogRecordDuration(int logger) override;
    void SetStartButtonEnabled(int logger, bool enabled) override;
    void ApplySchedules() override;
    void ToggleStatusBlink(int logger) override;
    void SetLevels(int logger, int left, int right) override;

    std::unique_ptr<TAppConfig> FAppConfig;
    TAppSettings FSettings;
    ActivityLog FLog;
    std::unique_ptr<TAppDB> FAppDB;
    std::unique_ptr<StationRecords> FStations;
    std::unique_ptr<AudioBackend> FBackend;
    std::unique_ptr<LoggerEngine> FEngine;
    bool FCanClose = false;
    int FTag = 0;

    std::array<LoggerPanel, LoggerCount> FPanels;
    QGroupBox *cxGroupBox5 = nullptr;
    QGroupBox *cxGroupBox6 = nullptr;
    QPlainTextEdit *cxMemo1 = nullptr;
    QPushButton *btnLogsClear = nullptr;
    QPushButton *btnSchedules = nullptr;
    QPushButton *btnPreferences = nullptr;
    QPushButton *btnInfo = nullptr;
};
