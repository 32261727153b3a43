#pragma once

#include "ui/DeferredInitDialog.h"
#include <QString>

#include <array>
#include <functional>

class QCheckBox;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class WeeklySchedules;
struct TAppSettings;

// Edits the four loggers' weekly hour schedules as a grid of 24 hours by 7
// days. Every ticked or cleared cell goes to the logger's list and to
// schedules.ini at once; the "Akitf" switch is stored when the dialog closes,
// however it closes.
class TdlgSchedules : public DeferredInitDialog
{
    Q_OBJECT
public:
    // Shows the operator a failure to store a change (the text names the file).
    using ErrorReporter = std::function<void(const QString &message)>;

    // `configFile` receives the switch; `reportError` may be empty.
    TdlgSchedules(WeeklySchedules &schedules, const TAppSettings &settings, QString configFile,
                  ErrorReporter reportError, QWidget *owner);

    // The logger the grid shows, 1 to 4.
    int shownLogger() const { return FIndex; }

    void done(int result) override;

protected:
    void Load() override;

private:
    void btnLoggerClick(int logger);
    void btnSelectAllClick(bool on);
    void cDayChange(QTableWidgetItem *item);
    // Runs a write; a failure goes to the operator, and what is shown stays.
    void store(const std::function<void()> &write);
    void LoadGrid();
    void MarkLogger(int logger, bool marked);

    WeeklySchedules &FSchedules;
    const TAppSettings &FSettings;
    QString FConfigFile;
    ErrorReporter FReportError;
    int FIndex = 1;

    std::array<QPushButton *, 4> btnLogger{};
    QTableWidget *tvSchedules;
    QPushButton *btnSelectAll;
    QPushButton *btnSelectNone;
    QCheckBox *edScheduleEnabled;
    QPushButton *btnClose;
};
