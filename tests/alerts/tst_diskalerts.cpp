/*
 * Mounts a 20 MB tmpfs as root and drives an AlertCoordinator through disk checks while the test
 * moves a ManualClock and grows a recording file. Three loggers are supervised before each check.
 * Loggers 1 and 2 point into the small disk, and logger 2's folder is never made. Logger 3 writes
 * on the temporary folder's own disk. Each check waits for disksChecked, then the test reads the
 * delivered AlertEvents and each logger's diskWarning text. initTestCase must mount before the
 * test runs, and cleanupTestCase unmounts only what it mounted.
 */
#include "alerts/AlertCoordinator.h"
#include "support/ManualClock.h"
#include "support/SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Fixed starting instant; the test moves the clock from here in one-minute steps, and alert times
// are compared against it.
const QDateTime Start(QDate(2026, 12, 13), QTime(3, 0));

// Counts a tool as successful only if it exits normally with code 0 within 20 s; a timeout, crash
// or non-zero code gives false.
bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// Record folders on a 20 MB filesystem the test mounts (as root): the
// forecast warns before it fills, and a full disk is an alert.
class tst_DiskAlerts : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_disk;
    bool m_mounted = false;

    // The spy is made before checkDisks is called and then waits for a later disksChecked, so
    // results are read only once the check has reported back; a check that never reports fails
    // after 20 s.
    void check(AlertCoordinator &alerts)
    {
        QSignalSpy checked(&alerts, &AlertCoordinator::disksChecked);
        alerts.checkDisks();
        QVERIFY(checked.wait(20000));
    }

private slots:
    void initTestCase()
    {
        // Drops the session bus address and points the runtime folder at a missing path, so
        // nothing from the user's desktop session is reachable during the test.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", "/nonexistent");
        // Every test in the class is skipped without root, because mounting needs it.
        if (::geteuid() != 0)
            QSKIP("mounting a small filesystem needs root");
        m_disk = m_dir.filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(m_disk));
        // A 20 MB disk is small enough to fill within the test with a few appends.
        m_mounted = runTool(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                      QStringLiteral("size=20m"), QStringLiteral("tmpfs"), m_disk});
        QVERIFY2(m_mounted, "mount -t tmpfs failed");
    }

    void cleanupTestCase()
    {
        // The lazy unmount detaches the disk even if something still holds a file on it; nothing
        // is unmounted if the mount failed.
        if (m_mounted)
            runTool(QStringLiteral("umount"), {QStringLiteral("-l"), m_disk});
    }

    void warnsBeforeItFillsThenFull()
    {
        ManualClock clock(Start);
        AlertCoordinator alerts;
        QList<AlertEvent> events;
        connect(&alerts, &AlertCoordinator::delivered, this, [&](const AlertEvent &e) { events.append(e); });

        QVERIFY(QDir().mkpath(m_disk + QStringLiteral("/logger1")));
        const QString file = m_disk + QStringLiteral("/logger1/0300.mp3");
        // Logger 3 sits on a different filesystem, so it never shares the small disk's alerts or
        // warnings.
        const QString other = m_dir.filePath(QStringLiteral("logger3/0300.mp3"));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("logger3"))));
        QVERIFY(SmallFileSystem::append(other, 1000));
        // Re-reports all three loggers before every check, with their folders and current files,
        // so each check sees the same set of loggers.
        const auto views = [&] {
            alerts.supervise(1, {LoggerState::Encoding, true, false, m_disk + QStringLiteral("/logger1"), file});
            // Not made yet: it counts where it will be made.
            alerts.supervise(2, {LoggerState::Encoding, true, false, m_disk + QStringLiteral("/logger2/x"), QString()});
            alerts.supervise(3, {LoggerState::Encoding, true, false, m_dir.filePath(QStringLiteral("logger3")), other});
        };

        // The first 1 MB only gives a starting size, so no growth rate is known at the first
        // check.
        QVERIFY(SmallFileSystem::append(file, 1 << 20));
        views();
        check(alerts);
        QVERIFY(events.isEmpty()); // no rate known yet

        // 4 MB a minute leaves about 15 MB for under four minutes.
        clock.set(Start.addSecs(60));
        QVERIFY(SmallFileSystem::append(file, 4 << 20));
        views();
        check(alerts);
        // One alert covers loggers 1 and 2 together because both folders lie on the same disk.
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].name, QStringLiteral("disk-low"));
        QCOMPARE(events[0].loggers, QStringLiteral("1, 2"));
        QVERIFY(events[0].critical);
        QVERIFY2(events[0].message.startsWith(QStringLiteral("Disk logger 1, 2 (%1/logger1) tinggal 1").arg(m_disk)),
                 qPrintable(events[0].message));
        QCOMPARE(alerts.diskWarning(2), QStringLiteral("DISK SISA 4 MENIT"));
        // Logger 3's disk is not the small one, so it gets no warning.
        QCOMPARE(alerts.diskWarning(3), QString());

        clock.set(Start.addSecs(120));
        // A 30 MB write cannot fit on a 20 MB disk; the failed append leaves it full.
        QVERIFY(!SmallFileSystem::append(file, 30 << 20)); // the write fails for lack of space
        views();
        check(alerts);
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[1].name, QStringLiteral("disk-full"));
        QCOMPARE(events[1].loggers, QStringLiteral("1, 2"));
        QVERIFY(events[1].critical);
        // The full alert carries the clock time at which the check saw the disk full.
        QCOMPARE(events[1].since, Start.addSecs(120));
        QCOMPARE(alerts.diskWarning(1), QStringLiteral("DISK PENUH"));

        // Emptied, it has room for the files again, but at the rate they
        // were last written (15 MB in a minute) not for long.
        QVERIFY(QFile::remove(file));
        clock.set(Start.addSecs(180));
        views();
        check(alerts);
        // Leaving the full state with a high known rate raises disk-low again, as a new third
        // event.
        QCOMPARE(events.size(), 3);
        QCOMPARE(events[2].name, QStringLiteral("disk-low"));
        QCOMPARE(alerts.diskWarning(1), QStringLiteral("DISK SISA 1 MENIT"));
    }
};

QTEST_GUILESS_MAIN(tst_DiskAlerts)
#include "tst_diskalerts.moc"
