// The schedules dialog: what it shows, what each click writes, and the switch.
#include "app/SettingsStore.h"
#include "platform/IniFile.h"
#include "recording/LoggerEngine.h"
#include "schedules/WeeklySchedules.h"
#include "support/EngineFixture.h"
#include "support/FakeAudioBackend.h"
#include "support/RecordingEventLog.h"
#include "support/TempProgramFolder.h"
#include "ui/TdlgSchedules.h"

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QtTest>

namespace {

// Builds one schedules dialog over a temp program folder and engine from EngineFixture<>, whose
// folder, engine and settings members the constructor uses. The order of steps matters: the
// schedule text is written before LoadSchedules reads it, and config.ini is written before the
// dialog exists, so every test starts from the same config baseline.
struct Fixture : EngineFixture<>
{
    // Declared before dialog, so it is built first and, as members are destroyed in reverse order,
    // outlives the dialog it was given to.
    WeeklySchedules schedules;
    // Collects, in order, each message the dialog passes to its error callback; tests expect it to
    // be empty or to hold exact messages.
    QStringList errors;
    std::unique_ptr<TdlgSchedules> dialog;

    // An empty file means nothing is written, so the lists load from whatever file already exists
    // (none in a fresh folder, where readFile then returns "(none)"). An empty schedulesFile or
    // configFile falls back to the path in the temp folder.
    explicit Fixture(const QByteArray &file = QByteArray(), const QString &schedulesFile = QString(),
                     const QString &configFile = QString())
        : schedules(schedulesFile.isEmpty() ? folder.binDir() + WeeklySchedules::FileName : schedulesFile, engine, settings)
    {
        if (!file.isEmpty())
            writeFile(file);
        schedules.LoadSchedules();
        // This exact text is what the switch tests expect config.ini to hold until the dialog
        // closes.
        folder.writeConfig("[AppSettings]\nConfirmExit=0\n");
        // The error callback captures this, so it works only while the fixture lives; the null
        // parent leaves the dialog owned by the unique_ptr alone.
        dialog = std::make_unique<TdlgSchedules>(schedules, settings,
                                                 configFile.isEmpty() ? folder.configFile() : configFile,
                                                 [this](const QString &message) { errors << message; }, nullptr);
    }

    void writeFile(const QByteArray &contents) const
    {
        // Truncate, so no text from an earlier write survives past the new end.
        QFile f(schedules.schedulesFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(contents);
    }

    QByteArray readFile() const
    {
        QFile f(schedules.schedulesFile());
        // "(none)" differs from an empty file, so a test can tell that no write created the file
        // at all.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }

    template <typename T>
    T *child(const QString &name) const
    {
        // Looks a widget up by object name; it yields null when no child of type T has that name.
        return dialog->findChild<T *>(name);
    }
    QTableWidget *grid() const { return child<QTableWidget>("tvSchedules"); }
    QPushButton *button(const QString &name) const { return child<QPushButton>(name); }
    QCheckBox *enabled() const { return child<QCheckBox>("edScheduleEnabled"); }

    // Shown and past its deferred loading, which marks the shown logger.
    bool open()
    {
        dialog->show();
        // The first logger button gets its icon only once the deferred load has run. Waiting on
        // it, for qWaitFor's default five seconds, keeps tests from reading a half-filled grid;
        // false means the load never finished.
        return QTest::qWaitFor([this] { return !button("btnLogger1")->icon().isNull(); });
    }

    QList<int> markedLoggers() const
    {
        // A logger counts as marked when its button carries a non-null icon; after clicking
        // btnLogger4 this yields {4}.
        QList<int> marked;
        for (int n = 1; n <= LoggerCount; ++n) {
            if (!button(QStringLiteral("btnLogger%1").arg(n))->icon().isNull())
                marked << n;
        }
        return marked;
    }

    // The checked cells as "day/hour".
    QStringList checkedCells() const
    {
        QStringList cells;
        // Rows are hours 0 to 23, and columns 1 to 7 are days, with column 0 holding the hour
        // labels. Walking hour by hour lists "1/9" before "7/23", and a full grid yields 24 × 7 =
        // 168 entries.
        for (int h = 0; h < 24; ++h) {
            for (int d = 1; d <= 7; ++d) {
                if (grid()->item(h, d)->checkState() == Qt::Checked)
                    cells << QStringLiteral("%1/%2").arg(d).arg(h);
            }
        }
        return cells;
    }

    // A click on the check box of a cell, as the operator makes it.
    void clickCell(int hour, int day) const
    {
        QTableWidget *view = grid();
        QTableWidgetItem *item = view->item(hour, day);
        // Scrolling first keeps the item's rectangle inside the viewport, so the click lands on
        // the cell and not outside the visible area.
        view->scrollToItem(item);
        // The option mimics how the view paints this item with a check indicator. The style then
        // returns the same box it draws, and the click toggles the check as a user's click would,
        // rather than hitting the cell's text area.
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = view->visualItemRect(item);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
        // visualItemRect is in viewport coordinates, so the click goes to the viewport rather than
        // to the table widget itself.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    }
};

} // namespace

// Each slot builds its own Fixture, so no dialog, file or error list carries over between tests.
class TestDlgSchedules : public QObject
{
    Q_OBJECT

private slots:
    void opensOnLoggerOne()
    {
        // Only logger 1's cells should show; logger 2's Day2-Hour3 stays in the file but not on
        // the grid.
        Fixture f("[Logger-1]\nDay1-Hour9=1\nDay7-Hour23=1\n[Logger-2]\nDay2-Hour3=1\n");
        f.settings.ScheduleEnabled = true;
        QVERIFY(f.open());
        QCOMPARE(f.dialog->windowTitle(), QStringLiteral("Schedules"));
        QCOMPARE(f.dialog->size(), QSize(377, 440));
        QCOMPARE(f.dialog->shownLogger(), 1);
        QCOMPARE(f.markedLoggers(), QList<int>{1});
        QCOMPARE(f.checkedCells(), (QStringList{"1/9", "7/23"}));
        QVERIFY(f.enabled()->isChecked());
        QCOMPARE(f.enabled()->text(), QStringLiteral("Akitf"));

        QTableWidget *grid = f.grid();
        QCOMPARE(grid->rowCount(), 24);
        QCOMPARE(grid->columnCount(), 8);
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("00"));
        QCOMPARE(grid->item(23, 0)->text(), QStringLiteral("23"));
        QStringList days;
        // Column 1 is QLocale day 7 (Sunday) and column 2 is day 1 (Monday), so file key DayN maps
        // to column N with Day1 as Sunday. This matches Day2-Hour7 being the Monday 07 cell in the
        // next test.
        for (int d = 1; d <= 7; ++d)
            days << grid->horizontalHeaderItem(d)->text();
        const QLocale locale;
        QCOMPARE(days, (QStringList{locale.dayName(7, QLocale::ShortFormat), locale.dayName(1, QLocale::ShortFormat),
                                    locale.dayName(2, QLocale::ShortFormat), locale.dayName(3, QLocale::ShortFormat),
                                    locale.dayName(4, QLocale::ShortFormat), locale.dayName(5, QLocale::ShortFormat),
                                    locale.dayName(6, QLocale::ShortFormat)}));
        QCOMPARE(f.button("btnSelectAll")->text(), QStringLiteral("Semua (24-Jam 7-hari)"));
        QCOMPARE(f.button("btnSelectNone")->text(), QStringLiteral("Kosongkan"));
        QCOMPARE(f.button("btnClose")->text(), QStringLiteral("Close"));
        // Loading the grid is no edit.
        QCOMPARE(f.readFile(), QByteArray("[Logger-1]\nDay1-Hour9=1\nDay7-Hour23=1\n[Logger-2]\nDay2-Hour3=1\n"));
    }

    void tickingACellWritesItAtOnce()
    {
        Fixture f;
        QVERIFY(f.open());
        // No file exists yet, so "(none)" after the switch proves that showing a logger never
        // creates the file.
        f.button("btnLogger3")->click();
        QCOMPARE(f.readFile(), QByteArray("(none)")); // switching loggers writes nothing
        f.clickCell(7, 2);                             // Monday 07
        // One click writes just that key under the shown logger's section, at once and without any
        // Save. The list is indexed by hour first, then asked for the day.
        QCOMPARE(f.readFile(), QByteArray("[Logger-3]\nDay2-Hour7=1\n"));
        QVERIFY(f.schedules.list(3)[7].day(2));
        QCOMPARE(f.checkedCells(), QStringList{"2/7"});
        f.clickCell(7, 2);
        // Unticking writes the key as 0 rather than removing it.
        QCOMPARE(f.readFile(), QByteArray("[Logger-3]\nDay2-Hour7=0\n"));
        QVERIFY(!f.schedules.list(3)[7].day(2));
        QVERIFY(f.dialog->isVisible());
        QVERIFY(f.errors.isEmpty());
    }

    void switchingLoggersShowsTheirListsAndWritesNothing()
    {
        const QByteArray file("[Logger-1]\nDay1-Hour9=1\n[Logger-2]\nDay2-Hour3=1\n");
        Fixture f(file);
        QVERIFY(f.open());
        f.button("btnLogger2")->click();
        QCOMPARE(f.markedLoggers(), QList<int>{2});
        QCOMPARE(f.checkedCells(), QStringList{"2/3"});
        f.button("btnLogger4")->click();
        QCOMPARE(f.markedLoggers(), QList<int>{4});
        QVERIFY(f.checkedCells().isEmpty());
        // Clicking the logger already shown keeps it as the only marked one.
        f.button("btnLogger4")->click();
        QCOMPARE(f.markedLoggers(), QList<int>{4});
        f.button("btnLogger1")->click();
        QCOMPARE(f.dialog->shownLogger(), 1);
        QCOMPARE(f.checkedCells(), QStringList{"1/9"});
        // After four switches the file is byte for byte what was loaded.
        QCOMPARE(f.readFile(), file);
    }

    void fillButtonsWriteTheShownLoggerOnly()
    {
        const QByteArray others("[Logger-1]\nDay1-Hour9=1\n[Logger-3]\nDay5-Hour5=1\n");
        Fixture f(others);
        QVERIFY(f.open());
        f.button("btnLogger2")->click();
        // Select All applies only to logger 2, the logger shown.
        f.button("btnSelectAll")->click();
        QCOMPARE(f.checkedCells().size(), 168);
        const IniFile ini(f.schedules.schedulesFile());
        for (int h = 0; h < 24; ++h) {
            for (int d = 1; d <= 7; ++d) {
                QCOMPARE(ini.readString("Logger-2", WeeklySchedules::KeyName(d, h), "(missing)"), QStringLiteral("1"));
                QVERIFY(f.schedules.list(2)[h].day(d));
            }
        }
        QVERIFY(f.readFile().startsWith(others));
        // others holds four newlines; the new [Logger-2] header adds one and the 168 keys add one
        // each, giving 4 + 1 + 168 = 173.
        QCOMPARE(f.readFile().count('\n'), others.count('\n') + 1 + 168);

        f.button("btnSelectNone")->click();
        QVERIFY(f.checkedCells().isEmpty());
        // Select None rewrites all 168 keys as 0 rather than deleting them. others has only "=1"
        // values, so each "=0" counted belongs to logger 2.
        QCOMPARE(f.readFile().count("=0"), 168);
        QVERIFY(f.readFile().startsWith(others));
        for (const TSchedule &row : f.schedules.list(2))
            QCOMPARE(row.Days, (std::array<bool, 7>{}));
        QCOMPARE(f.schedules.list(1)[9].day(1), true);
        QCOMPARE(f.schedules.list(3)[5].day(5), true);
        f.button("btnLogger1")->click();
        QCOMPARE(f.checkedCells(), QStringList{"1/9"});
    }

    void switchIsStoredWhenTheDialogCloses_data()
    {
        QTest::addColumn<bool>("initially");
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<QString>("how");
        // Each way of closing gets a switched-on row and a switched-off row, making seven rows
        // with the unchanged one.
        for (const QString how : {"button", "close box", "escape"}) {
            QTest::addRow("switched on, %s", qPrintable(how)) << false << true << how;
            QTest::addRow("switched off, %s", qPrintable(how)) << true << true << how;
        }
        QTest::newRow("unchanged") << true << false << "button";
    }

    void switchIsStoredWhenTheDialogCloses()
    {
        QFETCH(bool, initially);
        QFETCH(bool, toggle);
        QFETCH(QString, how);
        Fixture f;
        f.settings.ScheduleEnabled = initially;
        QVERIFY(f.open());
        if (toggle)
            f.enabled()->click();
        // Ticking the switch alone leaves config.ini untouched; the value is stored only once the
        // dialog closes.
        QCOMPARE(f.folder.readConfig(), QByteArray("[AppSettings]\nConfirmExit=0\n")); // not before it closes
        if (how == "button")
            f.button("btnClose")->click();
        else if (how == "close box")
            f.dialog->close();
        else
            QTest::keyClick(f.dialog.get(), Qt::Key_Escape);
        QTRY_VERIFY(!f.dialog->isVisible());
        // All three ways of closing, the Close button included, end the dialog as Rejected.
        QCOMPARE(f.dialog->result(), int(QDialog::Rejected));
        // The switch ends opposite to where it started only when toggled. Starting on and toggled
        // gives false and writes ScheduleEnabled=0; when untoggled, no key is written at all.
        const bool now = initially != toggle;
        QCOMPARE(f.settings.ScheduleEnabled, now);
        QCOMPARE(f.folder.readConfig(), toggle ? QByteArray("[AppSettings]\nConfirmExit=0\nScheduleEnabled=") + (now ? "1" : "0") + "\n"
                                               : QByteArray("[AppSettings]\nConfirmExit=0\n"));
        QCOMPARE(WeeklySchedules::ScheduleStateCaption(f.settings.ScheduleEnabled),
                 now ? QStringLiteral("Schedules : ON") : QStringLiteral("Schedules : OFF"));
    }

    void unwritableScheduleFileKeepsTheDialogOpen()
    {
        TempProgramFolder elsewhere;
        // The path sits in a "gone" folder that never exists, so every write to it fails.
        const QString lost = elsewhere.root() + "gone/" + WeeklySchedules::FileName;
        Fixture f(QByteArray(), lost);
        QVERIFY(f.open());
        f.clickCell(9, 1);
        // One failed write gives one message carrying the full path.
        QCOMPARE(f.errors, QStringList{"Tidak dapat menulis ke " + lost});
        QVERIFY(f.dialog->isVisible());
        // The list took the edit, and the grid shows the list.
        QVERIFY(f.schedules.list(1)[9].day(1));
        QCOMPARE(f.checkedCells(), QStringList{"1/9"});
        f.button("btnSelectAll")->click();
        // Select All adds a single message, not one per cell, which brings the total to two.
        QCOMPARE(f.errors.size(), 2);
        QCOMPARE(f.checkedCells().size(), 168);
        QVERIFY(f.dialog->isVisible());
        f.button("btnClose")->click();
        QTRY_VERIFY(!f.dialog->isVisible());
        // The dialog reports the failure but never creates the missing folder.
        QVERIFY(!QFileInfo::exists(elsewhere.root() + "gone"));
    }

    void unwritableConfigIsReportedAndTheSwitchHolds()
    {
        TempProgramFolder elsewhere;
        const QString lost = elsewhere.root() + "gone/config.ini";
        Fixture f(QByteArray(), QString(), lost);
        QVERIFY(f.open());
        // The click flips the in-memory switch to true. The failed write on close is reported, and
        // the setting keeps its new value.
        f.enabled()->click();
        f.button("btnClose")->click();
        QTRY_VERIFY(!f.dialog->isVisible());
        QCOMPARE(f.errors, QStringList{"Tidak dapat menulis ke " + lost});
        QVERIFY(f.settings.ScheduleEnabled);
    }
};

QTEST_MAIN(TestDlgSchedules)
#include "tst_dlgschedules.moc"
