#pragma once

#include "app/TAppSettings.h"
#include "recording/LoggerState.h"

#include <QTimer>
#include <QWidget>

#include <array>

class ClickableImage;
class ElidedLabel;
class LevelBar;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
struct TStation;

// The main window: four logger panels, the activity log and the button bar.
// A view: it shows what it is handed through its setters and tells what the
// operator did through its signals; the program connects both. The window
// messages of start-up and shutdown arrive here and go out as signals.
//
// Threads: main thread only.
class TfrmAudioLogger : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmAudioLogger(QWidget *parent = nullptr);
    ~TfrmAudioLogger() override;

    static constexpr int MeterIntervalMs = 45;
    bool isMeterTimerRunning() const { return FMeterTimer.isActive(); }

    int startupStage() const { return FTag; }
    void setStartupStage(int stage) { FTag = stage; }
    bool canClose() const { return FCanClose; }
    void allowClose() { FCanClose = true; }

    // A logger's button and status. `stopOffered`: a recording is wanted, so
    // the button offers STOP, also while the recording is failing.
    void ShowLoggerState(int logger, LoggerState state, bool stopOffered);
    // What the alerts say of a logger, shown by the next ShowLoggerState over
    // its state: SENYAP for a recording that hears nothing, TDK MEREKAM for a
    // capture that should record and does not; a disk warning goes before the
    // info line at once.
    void ShowLoggerAlerts(int logger, bool silent, bool notRecording, const QString &diskWarning);
    // A recording held too loud shows "KERAS" (a silent one still "SENYAP").
    void ShowLoggerLoud(int logger, bool loud);
    void ShowLoggerInfo(int logger, const TStation &station);
    // Panel caption and logo of a logger's station; a logo that cannot be
    // read leaves the picture as it was.
    void ShowStationIdentity(int logger, const QString &stationName, const QString &logoFile);
    void SetStartButtonEnabled(int logger, bool enabled);
    // A recording started by hand blinks its status once a second while the
    // window is on screen.
    void setBlinking(int logger, bool on);
    void SetLevels(int logger, int left, int right);
    void setScheduleCaption(const QString &caption);
    // The activity log's lines, newest first.
    void setLogLines(const QStringList &lines);
    // Never blocks: an unattended logger goes on rotating files while the
    // box waits for the operator.
    void showDatabaseError(const QString &message);

    // The information line's caption and hint for a station, as shown.
    static QString loggerInfoCaption(const TStation &station);
    static QString loggerInfoHint(const TStation &station);

    // Brings the window to the front, restoring it when minimised.
    void activateFromOtherInstance();

signals:
    // The window is on screen for the first time: start-up may run.
    void startupRequested();
    // A close was asked for and refused: the shutdown sequence may run.
    void shutdownRequested();
    void startStopClicked(int logger);
    void loggerSettingsClicked(int logger);
    void schedulesClicked();
    void preferencesClicked();
    void infoClicked();
    void clearLogClicked();
    void databaseErrorClosed();
    // The window came on screen or went off it (hidden, minimised, unmapped,
    // covered by a locked screen): whether its meters can be seen.
    void exposedChanged(bool exposed);
    // Every MeterIntervalMs while the window is on screen: time to read the levels.
    void meterTick();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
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
        QString infoCaption;
        QString diskWarning;
        bool silent = false;
        bool notRecording = false;
        bool blinking = false;
        bool loud = false;
    };

    void buildLayout();
    void buildLoggerPanel(int logger, QWidget *parent);
    LoggerPanel &panel(int logger) { return FPanels.at(static_cast<std::size_t>(logger - 1)); }
    void setStatusColour(int logger, const QColor &colour);
    void showInfoLine(int logger);
    void toggleBlinks();
    // The meter and blink timers run only while the window is on screen.
    void runTimers(bool on);

    bool FCanClose = false;
    int FTag = 0;
    bool FExposed = true; // as the engine starts: metering
    QTimer FMeterTimer;
    QTimer FBlinkTimer;

    std::array<LoggerPanel, LoggerCount> FPanels;
    QGroupBox *cxGroupBox5 = nullptr;
    QGroupBox *cxGroupBox6 = nullptr;
    QPlainTextEdit *cxMemo1 = nullptr;
    QPushButton *btnLogsClear = nullptr;
    QPushButton *btnSchedules = nullptr;
    QPushButton *btnPreferences = nullptr;
    QPushButton *btnInfo = nullptr;
};
