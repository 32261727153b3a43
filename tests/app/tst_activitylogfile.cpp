/*
 * Checks that ActivityLog hands each line, stamped with the ManualClock's time, to an
 * ActivityLogFile that keeps one file per day named by its date. The file keeps every line after
 * the window's list has been cleared. A folder that cannot be made fails the file write but not
 * the in-memory log. The default folder comes from XDG_STATE_HOME, or falls back to ~/.local/state
 * under the home folder.
 */
#include "app/ActivityLog.h"
#include "app/ActivityLogFile.h"
#include "support/ManualClock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns the whole file as UTF-8, or "<missing>" so that an absent file fails the comparison
// visibly.
QString read(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
}

} // namespace

class TestActivityLogFile : public QObject
{
    Q_OBJECT

private slots:
    void everyLineReachesTheFileOfItsDay()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("state/airvault"));
        // One second before the year ends, so the 2 s step below moves later lines into the next
        // day's file.
        ManualClock clock(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));
        ActivityLog log{ActivityLogFile(folder)};
        log.AddLogLine(QStringLiteral("Encoder [2] error! kode (1)"));
        clock.advanceMs(2000);
        // The non-ASCII text checks that the file is written as UTF-8.
        log.AddLogLine(QStringLiteral("Rekaman [1] lanjut: Jalan Sudirman – Ü"));
        // The window's log clears at 200 lines; the file keeps everything.
        for (int i = 0; i < 250; ++i)
            log.AddLogLine(QStringLiteral("baris %1").arg(i));

        QCOMPARE(read(folder + QStringLiteral("/activity-2026-12-31.log")),
                 QStringLiteral("2026-12-31 23:59:59 : Encoder [2] error! kode (1)\n"));
        const QStringList newYear =
            read(folder + QStringLiteral("/activity-2027-01-01.log")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // One line from before the loop plus the 250 loop lines.
        QCOMPARE(newYear.size(), 251);
        QCOMPARE(newYear.first(), QStringLiteral("2027-01-01 00:00:01 : Rekaman [1] lanjut: Jalan Sudirman – Ü"));
        QCOMPARE(newYear.last(), QStringLiteral("2027-01-01 00:00:01 : baris 249"));
        QVERIFY(log.count() < 250);
    }

    void aFolderThatCannotBeWrittenStopsNothing()
    {
        QTemporaryDir dir;
        // A file stands where the folder should be.
        const QString blocked = dir.filePath(QStringLiteral("airvault"));
        QFile block(blocked);
        QVERIFY(block.open(QIODevice::WriteOnly));
        block.close();
        ManualClock clock(QDateTime(QDate(2026, 12, 13), QTime(9, 0)));
        const ActivityLogFile file(blocked);
        // A file in the folder's place makes append report false.
        QVERIFY(!file.append(clock.now(), QStringLiteral("satu")));

        ActivityLog log{ActivityLogFile(blocked)};
        log.AddLogLine(QStringLiteral("dua"));
        // The line is still kept in memory although it could not be written out.
        QCOMPARE(log.count(), 1);
        QVERIFY(log.lines().first().endsWith(QStringLiteral(" : dua")));
    }

    void defaultFolderFollowsTheStateHome()
    {
        qputenv("XDG_STATE_HOME", "/srv/state");
        // A set XDG_STATE_HOME places the folder directly under it; once it is unset, the
        // home-folder fallback applies.
        QCOMPARE(ActivityLogFile::defaultFolder(), QStringLiteral("/srv/state/airvault"));
        qunsetenv("XDG_STATE_HOME");
        QCOMPARE(ActivityLogFile::defaultFolder(), QDir::homePath() + QStringLiteral("/.local/state/airvault"));
    }
};

QTEST_GUILESS_MAIN(TestActivityLogFile)
#include "tst_activitylogfile.moc"
