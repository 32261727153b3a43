#pragma once

#include "app/TAppSettings.h"

#include <QWidget>

#include <array>

class ClickableImage;
class ElidedLabel;
class LevelBar;
class Program;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
struct TStation;

// The main window: four logger panels, the activity log and the button bar.
// A view over the program's objects: it shows what the program hands it and
// forwards the operator's actions; the window messages of start-up and
// shutdown arrive here and run their sequences over the program.
class TfrmAudioLogger : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmAudioLogger(Program &program, QWidget *parent = nullptr);
    ~TfrmAudioLogger() override;

    int startupStage() const { return FTag; }
    void setStartupStage(int stage) { FTag = stage; }
    bool canClose() const { return FCanClose; }
    void allowClose() { FCanClose = true; }

    void RefreshLoggerPanel(int logger);
    void ShowLoggerInfo(int logger);
    // Panel caption and logo of a logger's station.
    void ShowStationIdentity(int logger);
    void SetStartButtonEnabled(int logger, bool enabled);
    void ToggleStatusBlink(int logger);
    void SetLevels(int logger, int left, int right);
    void setScheduleCaption(const QString &caption);
    // Never blocks: an unattended logger goes on rotating files while the
    // box waits for the operator.
    void showDatabaseError(const QString &message);

    // The information line's caption and hint for a station, as shown.
    static QString loggerInfoCaption(const TStation &station);
    static QString loggerInfoHint(const TStation &station);

    // Brings the window to the front, restoring it when minimised.
    void activateFromOtherInstance();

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
    void Image1Click(int logger);
    void btnSchedulesClick();
    void btnPreferencesClick();
    void btnInfoClick();

    Program &FProgram;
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
