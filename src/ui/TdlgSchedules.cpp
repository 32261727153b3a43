/*
 * Shows one logger's weekly hours as a grid of HoursPerDay rows by a title column plus DaysPerWeek
 * checkable day columns, with a button per logger to choose which list the grid shows. Load sets
 * the switch from the settings, marks the shown logger and fills the grid from FSchedules. After
 * that, each ticked or cleared cell, and each fill or clear of the whole week, is written to
 * FSchedules through store. store hands any IniWriteError text to the reporter. done writes the
 * switch on every close.
 */
#include "TdlgSchedules.h"

#include "app/SettingsStore.h"
#include "app/WindowMessages.h"
#include "platform/IniFile.h"
#include "schedules/WeeklySchedules.h"
#include "ui/ImageList.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Day columns follow the title column, so the column index of day d is d itself; LoadGrid and
// cDayChange both rely on this.
constexpr int TitleColumn = 0;
constexpr int TitleWidth = 80;
constexpr int DayWidth = 40;

// Day 1 is Sunday, which Qt numbers 7.
QString dayCaption(int day)
{
    // The other days shift down by one: day 2 gives Qt's 1 (Monday), and day 7 gives 6 (Saturday).
    return QLocale().dayName(day == 1 ? 7 : day - 1, QLocale::ShortFormat);
}

} // namespace

TdlgSchedules::TdlgSchedules(WeeklySchedules &schedules, const TAppSettings &settings, QString configFile,
                             ErrorReporter reportError, QWidget *owner)
    : DeferredInitDialog(owner)
    , FSchedules(schedules)
    , FSettings(settings)
    , FConfigFile(std::move(configFile))
    , FReportError(std::move(reportError))
{
    setObjectName(QStringLiteral("dlgSchedules"));
    setWindowTitle(QStringLiteral("Schedules"));
    setFixedSize(377, 440);
    setFont(tahoma(12));

    auto *group = new QGroupBox(QStringLiteral("Recording :"), this);
    auto *loggers = new QHBoxLayout;
    // Buttons are named btnLogger1, btnLogger2 and so on, because MarkLogger finds them by that
    // name. Each lambda captures its own n, so a button passes its 1-based logger number.
    for (int n = 1; n <= int(btnLogger.size()); ++n) {
        auto *button = new QPushButton(QStringLiteral("Logger %1").arg(n), group);
        button->setObjectName(QStringLiteral("btnLogger%1").arg(n));
        connect(button, &QPushButton::clicked, this, [this, n] { btnLoggerClick(n); });
        loggers->addWidget(button);
        btnLogger.at(std::size_t(n - 1)) = button;
    }

    // Rows are indexed by hour, so LoadGrid can address a cell directly as item(hour, day).
    tvSchedules = new QTableWidget(HoursPerDay, 1 + DaysPerWeek, group);
    tvSchedules->setObjectName(QStringLiteral("tvSchedules"));
    tvSchedules->verticalHeader()->hide();
    tvSchedules->setSelectionMode(QAbstractItemView::NoSelection);
    tvSchedules->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvSchedules->setTextElideMode(Qt::ElideRight);
    tvSchedules->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Compact rows show half a day at once; on the dark theme an empty box is
    // drawn in the base colour, so the grid gets a lighter base to show it.
    tvSchedules->verticalHeader()->setDefaultSectionSize(19);
    QPalette gridPalette = tvSchedules->palette();
    gridPalette.setColor(QPalette::Base, QColor(0x55, 0x55, 0x55));
    gridPalette.setColor(QPalette::Window, QColor(0x9a, 0x9a, 0x9a));
    tvSchedules->setPalette(gridPalette);
    QHeaderView *header = tvSchedules->horizontalHeader();
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setMinimumSectionSize(DayWidth);
    header->setSectionResizeMode(TitleColumn, QHeaderView::Stretch);
    tvSchedules->setHorizontalHeaderItem(TitleColumn, new QTableWidgetItem(QStringLiteral("Jam")));
    for (int d = 1; d <= DaysPerWeek; ++d) {
        tvSchedules->setHorizontalHeaderItem(d, new QTableWidgetItem(dayCaption(d)));
        header->setSectionResizeMode(d, QHeaderView::Fixed);
        tvSchedules->setColumnWidth(d, DayWidth);
    }
    tvSchedules->setColumnWidth(TitleColumn, TitleWidth);
    // Title cells are enabled but not checkable, so clicking them changes nothing. Every day cell
    // starts unchecked and holds only a check state.
    for (int h = 0; h < HoursPerDay; ++h) {
        auto *title = new QTableWidgetItem(QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')));
        title->setFlags(Qt::ItemIsEnabled);
        tvSchedules->setItem(h, TitleColumn, title);
        for (int d = 1; d <= DaysPerWeek; ++d) {
            auto *cell = new QTableWidgetItem;
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            cell->setCheckState(Qt::Unchecked);
            tvSchedules->setItem(h, d, cell);
        }
    }
    // This is connected only after every cell is created, so building the grid sends nothing to
    // FSchedules. itemChanged also fires on setCheckState from code, which is why LoadGrid blocks
    // it.
    connect(tvSchedules, &QTableWidget::itemChanged, this, &TdlgSchedules::cDayChange);

    btnSelectAll = new QPushButton(QStringLiteral("Semua (24-Jam 7-hari)"), group);
    btnSelectAll->setObjectName(QStringLiteral("btnSelectAll"));
    // Both buttons share one handler: true ticks every hour of the week for the shown logger, and
    // false clears it.
    connect(btnSelectAll, &QPushButton::clicked, this, [this] { btnSelectAllClick(true); });
    btnSelectNone = new QPushButton(QStringLiteral("Kosongkan"), group);
    btnSelectNone->setObjectName(QStringLiteral("btnSelectNone"));
    connect(btnSelectNone, &QPushButton::clicked, this, [this] { btnSelectAllClick(false); });
    auto *fill = new QHBoxLayout;
    fill->addStretch();
    fill->addWidget(btnSelectAll);
    fill->addWidget(btnSelectNone);

    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addLayout(loggers);
    groupLayout->addWidget(tvSchedules, 1);
    groupLayout->addLayout(fill);

    edScheduleEnabled = new QCheckBox(QStringLiteral("Akitf"), this);
    edScheduleEnabled->setObjectName(QStringLiteral("edScheduleEnabled"));
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(edScheduleEnabled);
    bottom->addStretch();
    bottom->addWidget(btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addLayout(bottom);

    // Enter closes the dialog, and closing passes through done, which stores the switch.
    btnClose->setDefault(true);
    btnClose->setFocus();
    // Centres the dialog on the primary screen's free area; with no screen it stays where Qt put
    // it.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// FIndex starts at 1, so the first logger is marked and shown.
void TdlgSchedules::Load()
{
    edScheduleEnabled->setChecked(FSettings.ScheduleEnabled);
    MarkLogger(FIndex, true);
    LoadGrid();
}

void TdlgSchedules::done(int result)
{
    // A switch that cannot be stored still holds for this run; the operator
    // is told, and the dialog closes rather than trapping them.
    store([this] { FSchedules.SetScheduleEnabled(edScheduleEnabled->isChecked(), SettingsStore(FConfigFile)); });
    QDialog::done(result);
}

// Only IniWriteError is caught, and any other exception propagates. With an empty reporter the
// failure passes silently, and the grid and list keep the change either way.
void TdlgSchedules::store(const std::function<void()> &write)
{
    try {
        write();
    } catch (const IniWriteError &error) {
        if (FReportError)
            FReportError(QString::fromStdString(error.what()));
    }
}

void TdlgSchedules::MarkLogger(int logger, bool marked)
{
    // Looks the button up by object name, so a logger number with no button changes nothing.
    // Passing false removes the icon.
    QPushButton *button = findChild<QPushButton *>(QStringLiteral("btnLogger%1").arg(logger));
    if (button)
        button->setIcon(marked ? ImageList::icon(ImageList::Check) : QIcon());
}

void TdlgSchedules::LoadGrid()
{
    // Loading is not an edit: no cell change may reach the file.
    const QSignalBlocker blocker(tvSchedules);
    // Each list entry sets the day boxes of its own hour row; row.Hour is used as the grid row
    // index directly.
    for (const TSchedule &row : FSchedules.list(FIndex)) {
        for (int d = 1; d <= DaysPerWeek; ++d)
            tvSchedules->item(row.Hour, d)->setCheckState(row.day(d) ? Qt::Checked : Qt::Unchecked);
    }
}

void TdlgSchedules::btnLoggerClick(int logger)
{
    // The old number is kept so its mark can be cleared after the switch. Clicking the button
    // already shown clears and then resets the same mark, so it stays marked.
    const int old = FIndex;
    FIndex = logger;
    LoadGrid();
    MarkLogger(old, false);
    MarkLogger(FIndex, true);
}

void TdlgSchedules::cDayChange(QTableWidgetItem *item)
{
    // Changes that arrive while ready() is false are dropped. The cell's row is passed as the hour
    // and its column as the day.
    if (!ready() || item->column() == TitleColumn)
        return;
    store([&] { FSchedules.SetDay(FIndex, item->row(), item->column(), item->checkState() == Qt::Checked); });
}

void TdlgSchedules::btnSelectAllClick(bool on)
{
    // Clicks made before ready() do nothing.
    if (!ready())
        return;
    store([&] { FSchedules.SetWeek(FIndex, on); });
    // The grid shows the list, which took the change even when the file did not.
    LoadGrid();
}
