// What the collector gathers from the loggers, the alerts and the disks, over
// the engine with its backend in memory and a small filesystem the test
// mounts (as root) for the record folders.
#include "alerts/AlertCoordinator.h"
#include "app/ProgramVersion.h"
#include "database/RecordingLog.h"
#include "metrics/MetricsCollector.h"
#include "retention/RecordKeeping.h"
#include "support/EngineRig.h"
#include "support/RootOnly.h"
#include "support/SmallFileSystem.h"

#include <QtTest>

namespace {

const QDateTime Start(QDate(2026, 12, 13), QTime(3, 0));

// The engine's loggers with everything the collector reads; the recording
// log has no server to reach.
struct CollectorRig : EngineRig
{
    AlertCoordinator alerts;
    RecordingLog log;
    RecordKeeping keeping;
    MetricsCollector collector;

    CollectorRig()
        : EngineRig(Start)
        , log(folder.configFile())
        , keeping(settings, engine, folder.root() + QStringLiteral("archive-queue.jsonl"))
        , collector(settings, engine, alerts, log, keeping)
    {
    }

    // The alerts' view of a logger that records (or only should) into `recordFolder`.
    void supervise(int logger, LoggerState state, const QString &recordFolder, const QString &file = QString())
    {
        alerts.supervise(logger, {state, state == LoggerState::Encoding, true, recordFolder, file});
    }

    bool checkDisks()
    {
        QSignalSpy checked(&alerts, &AlertCoordinator::disksChecked);
        alerts.checkDisks();
        return checked.wait(20000);
    }
};

QStringList alertsOf(const MetricsSnapshot &s)
{
    QStringList alerts;
    for (const MetricsSnapshot::Alert &a : s.alerts)
        alerts.append(QStringLiteral("%1 %2").arg(a.logger).arg(a.kind));
    alerts.sort();
    return alerts;
}

} // namespace

class TestMetricsCollector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // No notifications from the alerts.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", "/nonexistent");
    }

    // Every logger, what it does, and the highest peaks between two snapshots.
    void loggersAndPeaks()
    {
        CollectorRig r;
        r.engine.StartCapture(1);
        r.warmUp();
        r.engine.StartStopButton(1);
        r.runSeconds(10);
        r.collector.meter(1, 16384, 100);
        r.collector.meter(1, 8000, 3277);

        MetricsSnapshot s = r.collector.snapshot();
        QVERIFY(s.up);
        QCOMPARE(s.version, ProgramVersion::number());
        QCOMPARE(s.loggers.size(), 4);
        const MetricsSnapshot::Logger &one = s.loggers.at(0);
        QCOMPARE(one.number, 1);
        QVERIFY(one.wanted && one.recording);
        QCOMPARE(one.state, LoggerState::Encoding);
        QCOMPARE(one.recordedSeconds, 10u);
        QCOMPARE(one.peakLeft, 16384u);
        QCOMPARE(one.peakRight, 3277u);
        const MetricsSnapshot::Logger &two = s.loggers.at(1);
        QCOMPARE(two.number, 2);
        QVERIFY(!two.wanted && !two.recording);
        QCOMPARE(two.state, LoggerState::Idle);
        QCOMPARE(two.peakLeft, std::nullopt);
        QCOMPARE(s.loggers.at(3).number, 4);
        QCOMPARE(alertsOf(s), QStringList());
        QCOMPARE(s.databaseUp, false);

        // The peaks start again with each snapshot.
        s = r.collector.snapshot();
        QCOMPARE(s.loggers.at(0).peakLeft, std::nullopt);
        r.collector.meter(1, 200, 300);
        QCOMPARE(r.collector.snapshot().loggers.at(0).peakRight, 300u);
    }

    // Active alerts by logger and the alert command's event name; a disk's
    // alert for each logger on it, with the disk under its mount point.
    void alertsAndDisks()
    {
        QTemporaryDir dir;
        const QString disk = dir.filePath(QStringLiteral("disk"));
        SmallFileSystem fs(disk, "20m");
        AIRVAULT_REQUIRE_ROOT_STEP(fs.mounted(), "mount a small file system");
        CollectorRig r;
        AlertSettings settings;
        settings.StoppedSeconds = 5;
        r.alerts.setSettings(settings);
        QVERIFY(QDir().mkpath(disk + QStringLiteral("/logger1")));
        const QString file = disk + QStringLiteral("/logger1/0300.mp3");
        QVERIFY(SmallFileSystem::append(file, 1 << 20));
        const auto views = [&] {
            r.supervise(1, LoggerState::Encoding, disk + QStringLiteral("/logger1"), file);
            r.supervise(2, LoggerState::EncoderFailed, disk + QStringLiteral("/logger2"));
            r.supervise(3, LoggerState::Encoding, dir.filePath(QStringLiteral("logger3")));
        };
        views();
        QVERIFY(r.checkDisks());
        MetricsSnapshot s = r.collector.snapshot();
        QCOMPARE(alertsOf(s), QStringList());
        const auto diskOf = [&disk](const MetricsSnapshot &snapshot) {
            for (const MetricsSnapshot::Disk &d : snapshot.disks)
                if (d.mountpoint == disk)
                    return std::optional<MetricsSnapshot::Disk>(d);
            return std::optional<MetricsSnapshot::Disk>();
        };
        QVERIFY(diskOf(s));
        QCOMPARE(diskOf(s)->secondsLeft, std::nullopt); // no growth seen yet
        QVERIFY(std::abs(diskOf(s)->freeBytes - fs.freeBytes()) < 64 * 1024);
        QCOMPARE(s.disks.size(), 2); // the small disk and the one of the temporary folder

        // A minute on: logger 2 has not recorded for longer than its 5 s,
        // and 4 MB a minute leaves its disk minutes.
        r.clock.set(Start.addSecs(60));
        QVERIFY(SmallFileSystem::append(file, 4 << 20));
        views();
        QVERIFY(r.checkDisks());
        s = r.collector.snapshot();
        QCOMPARE(alertsOf(s), (QStringList{QStringLiteral("1 disk-low"), QStringLiteral("2 disk-low"),
                                           QStringLiteral("2 stopped")}));
        QVERIFY(diskOf(s)->secondsLeft);
        QVERIFY2(*diskOf(s)->secondsLeft > 60 && *diskOf(s)->secondsLeft < 600,
                 qPrintable(QString::number(*diskOf(s)->secondsLeft)));

        r.clock.set(Start.addSecs(120));
        QVERIFY(!SmallFileSystem::append(file, 30 << 20));
        views();
        QVERIFY(r.checkDisks());
        s = r.collector.snapshot();
        QCOMPARE(alertsOf(s), (QStringList{QStringLiteral("1 disk-full"), QStringLiteral("2 disk-full"),
                                           QStringLiteral("2 stopped")}));
        QVERIFY(diskOf(s)->freeBytes < 1024 * 1024);
    }
};

QTEST_GUILESS_MAIN(TestMetricsCollector)
#include "tst_metricscollector.moc"
