// The schedule lists and their file: reading, evaluation and edits.
#include "app/SettingsStore.h"
#include "platform/IniFile.h"
#include "recording/LoggerEngine.h"
#include "schedules/WeeklySchedules.h"
#include "support/EngineFixture.h"
#include "support/FakeAudioBackend.h"
#include "support/RecordingEventLog.h"
#include "support/TempProgramFolder.h"

#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>
#include <QtTest>

namespace {

// How often `name` was written or replaced since the last call, as the watch saw it.
int fileReplacements(int watch, const QString &name)
{
    // The caller opens the watch with IN_NONBLOCK, so read returns -1 once the queue is empty, and
    // the loop ends instead of blocking; events from several reads add up into one count.
    int count = 0;
    // The alignment lets the first record be read in place as an inotify_event; 64 KiB takes many
    // queued events in one read.
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char *p = buffer; p < buffer + n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(p);
            // Events on the watched folder itself carry no name (len 0) and are skipped. A file
            // written in place shows up as IN_CLOSE_WRITE under its own name. A file written
            // elsewhere and renamed in shows up as IN_MOVED_TO under the final name, and the
            // temporary file's close carries a different name.
            if (e->len > 0 && QString::fromUtf8(e->name) == name)
                ++count;
            // Each record is the fixed header followed by len bytes of padded name, so this step
            // lands on the next record.
            p += sizeof(inotify_event) + e->len;
        }
    }
    return count;
}

// EngineFixture supplies folder, engine and settings; the base is built before this member, so
// schedules gets live references.
struct Fixture : EngineFixture<>
{
    WeeklySchedules schedules{folder.binDir() + WeeklySchedules::FileName, engine, settings};

    // QVERIFY returns from this helper, not from the test, so a failed open leaves the old
    // contents and the test fails later at its comparisons. Truncate keeps a shorter text from
    // leaving the old tail behind.
    void writeFile(const QByteArray &contents) const
    {
        QFile file(schedules.schedulesFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

    QByteArray readFile() const
    {
        QFile file(schedules.schedulesFile());
        // A missing or unreadable file reads as empty, the same as an empty file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Every cell that is on, as "logger/day/hour".
    QStringList onCells() const
    {
        // Cells come out by logger, then row order, then day, so expected lists follow that order;
        // for example, "1/1/0" comes before "2/3/5".
        QStringList cells;
        for (int n = 1; n <= LoggerCount; ++n) {
            for (const TSchedule &row : schedules.list(n)) {
                for (int d = 1; d <= DaysPerWeek; ++d) {
                    // Logger 3, day 2, hour 7 gives "3/2/7".
                    if (row.day(d))
                        cells << QStringLiteral("%1/%2/%3").arg(n).arg(d).arg(row.Hour);
                }
            }
        }
        return cells;
    }

    // Each list holds the hours 0 to 23 in order.
    bool listsAreWholeDays() const
    {
        for (int n = 1; n <= LoggerCount; ++n) {
            const QList<TSchedule> &rows = schedules.list(n);
            // Loading must give every logger 24 rows even when the file names no key for it, so
            // these checks run after every load.
            if (rows.size() != HoursPerDay)
                return false;
            for (int h = 0; h < HoursPerDay; ++h) {
                if (rows[h].Hour != h)
                    return false;
            }
        }
        return true;
    }
};

// at(1, 7, 30) is Sunday 13 December at 07:30, and at(7, 23, 59) is Saturday 19 December at 23:59.
QDateTime at(int day, int hour, int minute = 0, int second = 0)
{
    // 13 December 2026 is a Sunday: day d of that week is the (12 + d)th.
    return QDateTime(QDate(2026, 12, 12 + day), QTime(hour, minute, second));
}

TSchedule row(int hour, std::initializer_list<int> days)
{
    // Only the listed days are set here; row(23, {}) sets none.
    TSchedule r;
    r.Hour = std::uint16_t(hour);
    for (int d : days)
        r.setDay(d, true);
    return r;
}

} // namespace

class TestWeeklySchedules : public QObject
{
    Q_OBJECT

private slots:
    // Values read as integers: any nonzero number is on, including negative, hex and space-padded
    // values. Words, an empty value, trailing characters and a number too big for an int all read
    // as off.
    void valuesReadAsIntegers_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("on");
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("2") << QByteArray("2") << true;
        QTest::newRow("-1") << QByteArray("-1") << true;
        QTest::newRow("hex") << QByteArray("0x10") << true;
        QTest::newRow("spaced") << QByteArray("  1  ") << true;
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("yes") << QByteArray("yes") << false;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("trailing junk") << QByteArray("1x") << false;
        QTest::newRow("too big") << QByteArray("99999999999") << false;
    }

    void valuesReadAsIntegers()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, on);
        Fixture f;
        // CRLF line ends must read the same as LF.
        f.writeFile("[Logger-1]\r\nDay1-Hour9=" + value + "\r\n");
        f.schedules.LoadSchedules();
        QVERIFY(f.listsAreWholeDays());
        QCOMPARE(f.onCells(), on ? QStringList{"1/1/9"} : QStringList{});
    }

    // A folder at the file's path cannot be read as a file; loading must treat it like a missing
    // file.
    void missingOrUnreadableFileIsAllOff_data()
    {
        QTest::addColumn<bool>("folderInItsPlace");
        QTest::newRow("missing") << false;
        QTest::newRow("a folder in its place") << true;
    }

    void missingOrUnreadableFileIsAllOff()
    {
        QFETCH(bool, folderInItsPlace);
        Fixture f;
        if (folderInItsPlace)
            QVERIFY(QDir().mkpath(f.schedules.schedulesFile()));
        f.schedules.LoadSchedules();
        QVERIFY(f.listsAreWholeDays());
        QVERIFY(f.onCells().isEmpty());
        // Only the folder case is checked: if loading had written the file, the path would no
        // longer be that folder.
        QVERIFY(!folderInItsPlace || !QFileInfo(f.schedules.schedulesFile()).isFile()); // nothing written
    }

    void handEditedJunkHarmsNoLogger_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("on");
        // The bytes come from the index, so every run feeds the same junk. A valid logger 2
        // section follows to show that reading recovers after it.
        QByteArray junk(3000, '\0');
        for (int i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 7919 + 13) % 256);
        const QByteArray valid("\n[Logger-2]\nDay3-Hour5=1\n");
        QTest::newRow("junk bytes") << junk + valid << QStringList{"2/3/5"};
        QTest::newRow("logger 9") << QByteArray("[Logger-9]\nDay1-Hour9=1\n") + valid << QStringList{"2/3/5"};
        // Each key here is off the grid or badly formed: a day outside 1 to 7, an hour outside 0
        // to 23, a day that is not a number, or a key split from its "=1" across two lines. None
        // of them may set a cell.
        QTest::newRow("keys out of range")
            << QByteArray("[Logger-1]\nDay9-Hour99=1\nDayX-Hour3=1\nDay0-Hour3=1\nDay8-Hour3=1\nDay1-Hour24=1\n"
                          "Day1-Hour-1=1\nDay1-Hour3\n=1\n")
                   + valid
            << QStringList{"2/3/5"};
        QTest::newRow("other letter case") << QByteArray("[logger-4]\nday7-HOUR23=1\n") << QStringList{"4/7/23"};
        QTest::newRow("no section") << QByteArray("Day1-Hour9=1\n") << QStringList{};
        QTest::newRow("section without end") << QByteArray("[Logger-1\nDay1-Hour9=1\n") << QStringList{};
        // A megabyte of digits is too big for an int, so it reads as off, and the section after it
        // is still read.
        QTest::newRow("a very long line") << QByteArray("[Logger-1]\nDay1-Hour9=") + QByteArray(1 << 20, '1') + valid
                                          << QStringList{"2/3/5"};
    }

    void handEditedJunkHarmsNoLogger()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, on);
        Fixture f;
        f.writeFile(contents);
        f.schedules.LoadSchedules();
        QVERIFY(f.listsAreWholeDays());
        QCOMPARE(f.onCells(), on);
        // An edit next to the junk reads back, and the junk changes nothing else.
        f.schedules.SetDay(1, 0, 1, true);
        f.schedules.LoadSchedules();
        QCOMPARE(f.onCells(), QStringList{"1/1/0"} + on);
    }

    // A second load replaces the rows rather than merging them, so day 1 hour 9 from the first
    // file is gone.
    void loadingAgainReplacesTheRows()
    {
        Fixture f;
        f.writeFile("[Logger-1]\nDay1-Hour9=1\n");
        f.schedules.LoadSchedules();
        f.writeFile("[Logger-1]\nDay2-Hour9=1\n");
        f.schedules.LoadSchedules();
        QVERIFY(f.listsAreWholeDays());
        QCOMPARE(f.onCells(), QStringList{"1/2/9"});
    }

    void dayOfWeekCountsFromSunday_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("day");
        const QStringList names{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
        for (int d = 1; d <= 7; ++d)
            QTest::newRow(qPrintable(names[d - 1])) << QDate(2026, 12, 12 + d) << d;
        // Days run 1 for Sunday to 7 for Saturday; a null date gives 0.
        QTest::newRow("the zero date is a Saturday") << QDate(1899, 12, 30) << 7;
        QTest::newRow("null") << QDate() << 0;
    }

    void dayOfWeekCountsFromSunday()
    {
        QFETCH(QDate, date);
        QFETCH(int, day);
        QCOMPARE(WeeklySchedules::DayOfWeek(date), day);
    }

    void evaluationTakesHourAndDay_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<bool>("on");
        QTest::newRow("Monday 07:00:00") << at(2, 7) << true;
        QTest::newRow("Monday 07:59:59") << at(2, 7, 59, 59) << true;
        QTest::newRow("Monday 08:00:00") << at(2, 8) << false;
        QTest::newRow("Monday 06:59:59") << at(2, 6, 59, 59) << false;
        QTest::newRow("Sunday 07:30") << at(1, 7, 30) << false;
        QTest::newRow("Tuesday 07:30") << at(3, 7, 30) << false;
        QTest::newRow("Saturday 23:59 (second row of the hour)") << at(7, 23, 59) << true;
        QTest::newRow("no stored time yet") << QDateTime() << false;
    }

    void evaluationTakesHourAndDay()
    {
        QFETCH(QDateTime, time);
        QFETCH(bool, on);
        // Rows are found by their hour, not their place; an hour's row that is
        // off for the day does not hide a later row of the same hour.
        const QList<TSchedule> list{row(23, {}), row(7, {2}), row(0, {1}), row(23, {7})};
        QCOMPARE(WeeklySchedules::IsScheduledAt(list, time), on);
    }

    void cellEditGoesToListAndFileAtOnce()
    {
        Fixture f;
        f.schedules.LoadSchedules();
        // The edit lands in memory and in the file in the same call.
        f.schedules.SetDay(3, 7, 2, true);
        QCOMPARE(f.onCells(), QStringList{"3/2/7"});
        QCOMPARE(f.readFile(), QByteArray("[Logger-3]\nDay2-Hour7=1\n"));
        f.schedules.SetDay(3, 7, 2, false);
        // Turning a cell off writes "=0" rather than removing the key.
        QCOMPARE(f.readFile(), QByteArray("[Logger-3]\nDay2-Hour7=0\n"));
        QVERIFY(f.onCells().isEmpty());
    }

    void wholeWeekIsWrittenInOneReplacement()
    {
        Fixture f;
        f.writeFile("[Logger-1]\nDay4-Hour4=1\n[Logger-3]\nDay1-Hour1=1\n");
        f.schedules.LoadSchedules();
        // The whole week is one replacement of the file, not 168.
        const int watch = inotify_init1(IN_NONBLOCK);
        QVERIFY(watch >= 0);
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(f.folder.binDir()).constData(), IN_MOVED_TO | IN_CLOSE_WRITE) >= 0);
        f.schedules.SetWeek(2, true);
        // 168 cells (24 hours times 7 days) must reach the file in a single write or rename.
        QCOMPARE(fileReplacements(watch, WeeklySchedules::FileName), 1);
        ::close(watch);
        QStringList expected;
        for (int h = 0; h < 24; ++h) {
            for (int d = 1; d <= 7; ++d)
                expected << QStringLiteral("Day%1-Hour%2=1").arg(d).arg(h);
        }
        const QString text = QString::fromUtf8(f.readFile());
        // Everything after the header is taken, so this relies on logger 2's section coming after
        // the sections already in the file.
        const QString logger2 = text.section("[Logger-2]\n", 1);
        QCOMPARE(logger2.split('\n', Qt::SkipEmptyParts), expected);
        QVERIFY(text.startsWith("[Logger-1]\nDay4-Hour4=1\n[Logger-3]\nDay1-Hour1=1\n"));
        QCOMPARE(f.onCells().size(), 2 + 168);

        f.schedules.SetWeek(2, false);
        // Exactly 168 keys read "=0" because the two cells of the other loggers stay "=1".
        QCOMPARE(QString::fromUtf8(f.readFile()).count("=0"), 168);
        QCOMPARE(f.onCells(), (QStringList{"1/4/4", "3/1/1"}));

        // What was written is what a new start reads.
        WeeklySchedules again(f.schedules.schedulesFile(), f.engine, f.settings);
        f.schedules.SetDay(4, 23, 7, true);
        again.LoadSchedules();
        QVERIFY(again.list(4)[23].day(7));
        QVERIFY(!again.list(2)[0].day(1));
    }

    void unwritableFileKeepsTheEditInMemory()
    {
        Fixture f;
        f.schedules.LoadSchedules();
        // The folder "gone" does not exist, so every write to this path fails.
        WeeklySchedules lost(f.folder.root() + "gone/" + WeeklySchedules::FileName, f.engine, f.settings);
        lost.LoadSchedules();
        QVERIFY_THROWS_EXCEPTION(IniWriteError, lost.SetDay(1, 9, 1, true));
        // The failed write throws, yet the list keeps the cell turned on.
        QVERIFY(lost.list(1)[9].day(1));
        try {
            lost.SetWeek(2, true);
            QFAIL("no error");
        } catch (const IniWriteError &e) {
            // The message is the fixed text followed by the file's path.
            QCOMPARE(QString::fromStdString(e.what()), "Tidak dapat menulis ke " + lost.schedulesFile());
        }
        for (const TSchedule &r : lost.list(2))
            QCOMPARE(r.Days, (std::array<bool, 7>{true, true, true, true, true, true, true}));
        // A failed write must not create the missing folder.
        QVERIFY(!QFileInfo::exists(f.folder.root() + "gone"));
    }

    void switchIsStoredOnlyWhenChanged()
    {
        Fixture f;
        f.folder.writeConfig("[AppSettings]\nConfirmExit=0\n");
        const SettingsStore store(f.folder.configFile());
        // It returns false and writes nothing when the value equals the current setting, which
        // starts off here.
        QVERIFY(!f.schedules.SetScheduleEnabled(false, store));
        QCOMPARE(f.folder.readConfig(), QByteArray("[AppSettings]\nConfirmExit=0\n"));
        QVERIFY(f.schedules.SetScheduleEnabled(true, store));
        QVERIFY(f.settings.ScheduleEnabled);
        // The key is added to the existing [AppSettings] section, and the keys already there are
        // kept.
        QCOMPARE(f.folder.readConfig(), QByteArray("[AppSettings]\nConfirmExit=0\nScheduleEnabled=1\n"));
        QVERIFY(f.schedules.SetScheduleEnabled(false, store));
        // Turning the switch off writes 0 rather than removing the key, and the settings store
        // reads that back as off.
        QCOMPARE(f.folder.readConfig(), QByteArray("[AppSettings]\nConfirmExit=0\nScheduleEnabled=0\n"));
        TAppSettings read;
        store.LoadSettings(read, QPoint(), nullptr);
        QVERIFY(!read.ScheduleEnabled);
    }
};

QTEST_GUILESS_MAIN(TestWeeklySchedules)
#include "tst_weeklyschedules.moc"
