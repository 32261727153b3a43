// Retention and the archive as the running program drives them, against a
// private PulseAudio and MariaDB and lame: the hourly cut starts a pass that
// removes only the logger's own files past the rule, and each closed file goes
// to the station's archive command; a pass over a large tree never holds up a
// cut; the disk guard makes room for four recording loggers, and a disk with
// nothing left to delete stops them only until room appears.
#include "alerts/AlertCoordinator.h"
#include "platform/Clock.h"
#include "recording/LedgerReader.h"
#include "recording/LedgerWriter.h"
#include "retention/RecordKeeping.h"
#include "support/AlertNotes.h"
#include "support/AudioProbe.h"
#include "support/OffsetClock.h"
#include "support/PrivateMariaDb.h"
#include "support/PrivatePulseServer.h"
#include "support/ProgramRig.h"
#include "support/RecordingTree.h"
#include "support/RootOnly.h"
#include "support/SmallFileSystem.h"

#include <QtTest>

namespace {

constexpr qint64 MiB = 1024 * 1024;
const QDate Today(2026, 12, 13);

QString dayName(int daysAgo)
{
    return Today.addDays(-daysAgo).toString(QStringLiteral("yyyy-MM-dd"));
}

// Writes a foreign file in 1 MB steps until the file system is full.
void fillUp(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray chunk(MiB, 'b');
    while (file.write(chunk) == chunk.size()) {
    }
}

} // namespace

class TestKeepingReal : public QObject
{
    Q_OBJECT

    PrivateMariaDb m_db;

    static void write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase() { QVERIFY2(m_db.start(), qPrintable(m_db.errorString())); }

    void hourlyCutRemovesOldOwnFilesAndClosedFilesAreArchived()
    {
        const QDate day(2026, 12, 13);
        OffsetClock clock(QDateTime(day, QTime(9, 59, 56)));
        PrivatePulseServer server(1, PrivatePulseServer::Lines::Tones);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        ProgramRig rig(m_db, 1);
        const QString folder = rig.recordFolder(1);
        const QString archive = rig.folder.root() + "archive";
        QVERIFY(QDir().mkpath(archive));
        write(folder + "/2026-10-01/1_10-00-00.mp3", "old enough to go");
        write(folder + "/2026-10-01/2_10-00-00.mp3", "another logger's");
        write(folder + "/2026-10-01/notes.txt", "not a recording");
        write(folder + "/2026-12-01/1_10-00-00.mp3", "young enough to stay");

        RetentionSettings keep;
        keep.KeepDays = 30;
        keep.MinimumDays = 30;
        keep.ArchiveCommand = QStringLiteral("/bin/cp {file} %1/").arg(archive);
        rig.program->keeping().setSettings(keep);
        QVERIFY(rig.audioFlows(1));
        rig.engine().StartStopButton(1);
        QTRY_VERIFY_WITH_TIMEOUT(rig.engine().logger(1).session().Filename.endsWith("1_10-00-00.mp3"), 15000);
        const QString first = filesOf(folder).filter("2026-12-13/1_09-59").value(0);
        QVERIFY(!first.isEmpty());

        // The pass after the cut: logger 1's own old file goes, nothing else.
        QTRY_VERIFY(!QFileInfo::exists(folder + "/2026-10-01/1_10-00-00.mp3"));
        QTRY_VERIFY(!rig.lines().filter("Retensi logger 1: 1 file").isEmpty());
        QVERIFY(rig.lines().filter("Retensi logger 1: 1 file").first().endsWith("hari tertua yang disimpan 2026-12-01"));
        QCOMPARE(contents(folder + "/2026-10-01/2_10-00-00.mp3"), QByteArray("another logger's"));
        QCOMPARE(contents(folder + "/2026-10-01/notes.txt"), QByteArray("not a recording"));
        QCOMPARE(contents(folder + "/2026-12-01/1_10-00-00.mp3"), QByteArray("young enough to stay"));

        // The file the cut closed went to the archive whole.
        const QString copy = archive + '/' + QFileInfo(first).fileName();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(copy).size() == QFileInfo(first).size() && QFileInfo(copy).size() > 0, 15000);
        QCOMPARE(contents(copy), contents(first));
        rig.engine().StartStopButton(1);
    }

    // The pass after the ten o'clock cut works through 10,000 files that stay
    // and 300 that go, at its gentle pace, while the clock reaches eleven: the
    // eleven o'clock cut falls on the hour and the files join sample to sample.
    void cutIsOnTimeWhileAPassWorksThroughALargeTree()
    {
        QTemporaryDir tree;
        const QString folder = tree.path() + "/logger1";
        for (int daysAgo = 1; daysAgo < 30; ++daysAgo)
            for (int i = 0; i < 345; ++i)
                QVERIFY(RecordingTree::writeFile(
                    QStringLiteral("%1/%2/%3.mp3").arg(folder, dayName(daysAgo), QTime(0, 0).addSecs(i * 250).toString("1_HH-mm-ss")),
                    "kept"));
        QStringList old;
        for (int daysAgo = 100; daysAgo < 110; ++daysAgo)
            for (int i = 0; i < 30; ++i) {
                old.append(QStringLiteral("%1/%2/%3.mp3").arg(folder, dayName(daysAgo), QTime(0, 0).addSecs(i * 120).toString("1_HH-mm-ss")));
                QVERIFY(RecordingTree::writeFile(old.last(), "old"));
            }
        TempProgramFolder programs;
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/passthrough_encoder", programs.binDir() + "lame"));
        PrivatePulseServer server(1);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QVERIFY(server.feed(1, QCoreApplication::applicationDirPath() + "/pcm_pattern", {"ramp"}));
        OffsetClock clock(QDateTime(Today, QTime(9, 59, 55)));
        ProgramRig rig(m_db, 1, programs.binDir(), QStringLiteral("Monitor of Line_In_%1"));
        rig.program->settings().station(1).RecordFolder = folder;
        RetentionSettings keep;
        keep.KeepDays = 30;
        keep.MinimumDays = 30;
        rig.program->keeping().setSettings(keep);
        QVERIFY(rig.audioFlows(1));
        rig.engine().StartStopButton(1);
        const Logger &logger = rig.engine().logger(1);
        QTRY_VERIFY_WITH_TIMEOUT(logger.session().Filename.endsWith("1_10-00-00.mp3"), 15000);
        // The pass has begun deleting; an hour later, by the clock, it still works.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(old.last()), 15000);
        const qint64 offsetBefore = clock.offsetMs();
        clock.jumpTo(QDateTime(Today, QTime(10, 59, 59)));
        const qint64 jumped = clock.offsetMs() - offsetBefore;
        QTRY_VERIFY_WITH_TIMEOUT(logger.session().Filename.endsWith("1_11-00-00.mp3"), 15000);
        QVERIFY2(rig.lines().filter("Retensi logger 1:").isEmpty(), "the pass ended before the second cut");
        QTRY_VERIFY_WITH_TIMEOUT(!rig.lines().filter("Retensi logger 1: 300 file").isEmpty(), 60000);
        rig.engine().StartStopButton(1);
        rig.finish();

        const QStringList files = filesOf(folder).filter(Today.toString("yyyy-MM-dd") + '/');
        QCOMPARE(files.size(), 3);
        const QByteArray joined = joinedContents(files);
        QVERIFY(joined.size() > 4 * 48000 * 4);
        QCOMPARE(AudioProbe::rampBreaks(AudioProbe::channelOfRaw(joined, 2, 0)), 0);
        // The ledger times samples by the clock as it read when the capture
        // began, so eleven o'clock is where it was before the jump.
        const QList<LedgerLine> lines = LedgerReader::read(LedgerWriter::pathFor(folder + '/' + Today.toString("yyyy-MM-dd"), Today)).lines;
        const QList<QPair<QString, QDateTime>> cuts{{"1_10-00-00.mp3", QDateTime(Today, QTime(10, 0))},
                                                    {"1_11-00-00.mp3", QDateTime(Today, QTime(11, 0)).addMSecs(-jumped)}};
        for (const auto &[name, hour] : cuts) {
            const auto open = std::find_if(lines.cbegin(), lines.cend(), [&](const LedgerLine &line) {
                return line.event == LedgerLine::Event::Open && line.file.endsWith(name);
            });
            QVERIFY2(open != lines.cend(), qPrintable(name));
            const qint64 late = hour.msecsTo(open->firstSample);
            qInfo("%s: first sample %lld ms after the hour", qPrintable(name), late);
            QVERIFY(std::abs(late) < 500);
        }
        QCOMPARE(filesOf(folder).size(), 29 * 345 + 3);
    }

    // A clock that cannot be trusted deletes nothing: started two years
    // ahead of the ledgers, or set back an hour while the program runs. The
    // hourly pass waits, the log and the alert command say why, and once the
    // operator vouches for the clock the next pass deletes by the rule.
    void aClockInDoubtDeletesNothingUntilConfirmed_data()
    {
        QTest::addColumn<bool>("aheadAtStart");
        QTest::addColumn<int>("deletedByRule");
        // Two years ahead, every day of the tree lies past 30 days.
        QTest::newRow("started two years ahead") << true << 400;
        QTest::newRow("set back an hour while running") << false << 370;
    }
    void aClockInDoubtDeletesNothingUntilConfirmed()
    {
        QFETCH(bool, aheadAtStart);
        QFETCH(int, deletedByRule);
        QTemporaryDir tree;
        const QString folder = tree.path() + "/logger1";
        QStringList files;
        for (int daysAgo = 1; daysAgo <= 400; ++daysAgo) {
            files.append(QStringLiteral("%1/%2/1_00-00-00.mp3").arg(folder, dayName(daysAgo)));
            QVERIFY(RecordingTree::writeFile(files.last(), "kept by the rule or not"));
            RecordingTree::writeLedger(folder + '/' + dayName(daysAgo), Today.addDays(-daysAgo),
                                       {{1, dayName(daysAgo) + "/1_00-00-00.mp3"}});
        }
        const QDate clockDay = aheadAtStart ? Today.addYears(2) : Today;
        OffsetClock clock(QDateTime(clockDay, aheadAtStart ? QTime(9, 59, 56) : QTime(11, 4, 0)));
        PrivatePulseServer server(1, PrivatePulseServer::Lines::Tones);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        ProgramRig rig(m_db, 1);
        rig.program->settings().station(1).RecordFolder = folder;
        const AlertNotes noted(rig.folder);
        AlertSettings alerts;
        alerts.Command = noted.command();
        rig.program->alerts().setSettings(alerts);
        RetentionSettings keep;
        keep.KeepDays = 30;
        keep.MinimumDays = 30;
        rig.program->keeping().setSettings(keep);
        // As at start, now that the folder with its ledgers is the logger's.
        rig.program->keeping().resume();
        QCOMPARE(rig.program->keeping().clockStatus().trusted, !aheadAtStart);
        QVERIFY(rig.audioFlows(1));
        rig.engine().StartStopButton(1);
        const Logger &logger = rig.engine().logger(1);
        QTRY_VERIFY_WITH_TIMEOUT(logger.state() == LoggerState::Encoding, 15000);
        if (!aheadAtStart)
            clock.stepTo(QDateTime(Today, QTime(9, 59, 56)));
        QTRY_VERIFY_WITH_TIMEOUT(logger.session().Filename.endsWith("1_10-00-00.mp3"), 15000);
        QTRY_VERIFY(!rig.lines().filter("Retensi ditunda: jam sistem diragukan").isEmpty());
        QCOMPARE(rig.lines().filter("Jam sistem diragukan sejak").size(), 1);
        QVERIFY(rig.lines().filter("Jam sistem diragukan sejak").first().contains(
            aheadAtStart ? "setelah catatan rekaman terakhir" : "jam sistem mundur 1 jam"));
        QTRY_COMPARE(noted.lines(), QStringList{"clock 1"});
        for (const QString &file : std::as_const(files))
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));

        rig.program->keeping().confirmClock();
        QTRY_COMPARE(noted.lines(), (QStringList{"clock 1", "clock-ok 1"}));
        QVERIFY(rig.lines().filter("Jam sistem dipercaya lagi").value(0).contains("dikonfirmasi operator"));
        clock.jumpTo(QDateTime(clockDay, QTime(10, 59, 57)));
        QTRY_VERIFY_WITH_TIMEOUT(logger.session().Filename.endsWith("1_11-00-00.mp3"), 15000);
        const QString summary = QStringLiteral("Retensi logger 1: %1 file").arg(deletedByRule);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.lines().filter(summary).isEmpty(), 60000);
        for (int daysAgo = 1; daysAgo <= 400; ++daysAgo)
            QVERIFY2(QFileInfo::exists(files[daysAgo - 1]) == (daysAgo <= 400 - deletedByRule),
                     qPrintable(files[daysAgo - 1]));
        rig.engine().StartStopButton(1);
        rig.finish();
    }

    // Four loggers at 32 kbit/s write 16 kB/s onto one 400 MB file system
    // that holds ten old files of 30 MB beyond the floor and a young one of
    // each logger: the guard deletes the nine oldest, to room for six hours.
    // Then a foreign file fills the disk: the loggers stop and wait to retry,
    // the guard still counts them and frees the last old file, they record
    // into that room, and it says that nothing else may go. Another foreign
    // file takes the rest; the loggers record again by themselves once the
    // test frees room.
    void diskGuardMakesRoomForFourLoggersAndAFullDiskRecovers()
    {
        // Mounted before the program starts and unmounted after it ends.
        QTemporaryDir diskFolder;
        const SmallFileSystem disk(diskFolder.path() + "/disk", "400m");
        AIRVAULT_REQUIRE_ROOT_STEP(disk.mounted(), "mount a small file system");
        OffsetClock clock(QDateTime(Today, QTime(10, 20, 30)));
        PrivatePulseServer server(4, PrivatePulseServer::Lines::Tones);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        ProgramRig rig(m_db, 4);
        const auto folderOf = [&](int n) { return disk.path() + QStringLiteral("/logger%1").arg(n); };
        QStringList young;
        for (int n = 1; n <= 4; ++n) {
            TStation &s = rig.program->settings().station(n);
            s.RecordFolder = folderOf(n);
            s.Bitrate = 32;
            young.append(QStringLiteral("%1/%2/%3_00-00-00.mp3").arg(folderOf(n), dayName(10)).arg(n));
            QVERIFY(RecordingTree::writeFile(young.last(), QByteArray(5 * MiB, 'y')));
        }
        QStringList old;
        for (int i = 0; i < 10; ++i) {
            const int n = i % 4 + 1;
            old.append(QStringLiteral("%1/%2/%3_00-00-00.mp3").arg(folderOf(n), dayName(400 - i)).arg(n));
            QVERIFY(RecordingTree::writeFile(old.last(), QByteArray(30 * MiB, 'o')));
        }
        const QString notes = folderOf(1) + "/notes.txt";
        QVERIFY(RecordingTree::writeFile(notes, "not a recording"));
        constexpr qint64 sixHours = 4 * 4000 * 6 * 3600;

        for (int n = 1; n <= 4; ++n) {
            QVERIFY(rig.audioFlows(n));
            rig.engine().StartStopButton(n);
        }
        for (int n = 1; n <= 4; ++n)
            QTRY_COMPARE(rig.engine().logger(n).state(), LoggerState::Encoding);
        clock.jumpTo(QDateTime(Today, QTime(10, 20, 59)));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(old[8]), 20000);
        for (int n = 1; n <= 4; ++n)
            QTRY_VERIFY(!rig.lines().filter(QStringLiteral("Penjaga disk logger %1: ").arg(n)).isEmpty());
        QVERIFY(QFileInfo::exists(old[9]));
        QVERIFY2(disk.freeBytes() >= sixHours - 10 * MiB, qPrintable(QString::number(disk.freeBytes())));

        // The disk fills with the last old file still there: the encoders fail
        // and wait to retry, and the guard still counts what they will write.
        const auto failures = [&](int n) { return rig.lines().filter(QStringLiteral("Encoder [%1] error!").arg(n)).size(); };
        QList<qsizetype> failedBefore;
        const auto noteFailures = [&] {
            failedBefore.clear();
            for (int n = 1; n <= 4; ++n)
                failedBefore.append(failures(n));
        };
        const auto allFailedAgain = [&] {
            for (int n = 1; n <= 4; ++n)
                if (failures(n) <= failedBefore[n - 1])
                    return false;
            return true;
        };
        noteFailures();
        fillUp(disk.path() + "/foreign-1");
        QTRY_VERIFY_WITH_TIMEOUT(allFailedAgain(), 30000);
        clock.jumpTo(QDateTime(Today, QTime(10, 21, 59)));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(old[9]), 20000);
        QTRY_VERIFY(!rig.lines().filter("tidak ada rekaman yang boleh dihapus (logger 1, 2, 3, 4)").isEmpty());
        // The room it made takes the loggers' audio again.
        for (int n = 1; n <= 4; ++n)
            QTRY_VERIFY_WITH_TIMEOUT(rig.engine().logger(n).state() == LoggerState::Encoding, 30000);
        noteFailures();
        fillUp(disk.path() + "/foreign-2");
        QTRY_VERIFY_WITH_TIMEOUT(allFailedAgain(), 30000);
        rig.program->alerts().checkDisks();
        QTRY_VERIFY(rig.program->alerts().diskWarning(1) == QStringLiteral("DISK PENUH"));
        QTRY_VERIFY(!rig.lines().filter(QRegularExpression("Disk logger 1, 2, 3, 4 .* penuh sejak")).isEmpty());

        // Room again: each logger records by itself, into a file that keeps growing.
        QVERIFY(QFile::remove(disk.path() + "/foreign-1") && QFile::remove(disk.path() + "/foreign-2"));
        const auto recording = [&](int n) {
            const Logger &logger = rig.engine().logger(n);
            return logger.state() == LoggerState::Encoding ? logger.session().Filename : QString();
        };
        for (int n = 1; n <= 4; ++n) {
            // A file begun while the disk was still full may yet fail: watch
            // whichever file the logger writes until one grows.
            QString file;
            qint64 size = 0;
            const auto grows = [&] {
                const QString now = recording(n);
                const qint64 nowSize = QFileInfo(now).size();
                if (now.isEmpty() || now != file) {
                    file = now;
                    size = nowSize;
                    return false;
                }
                return nowSize > size + 8 * 1024;
            };
            QTRY_VERIFY_WITH_TIMEOUT(grows(), 60000);
        }
        for (const QString &path : std::as_const(young))
            QVERIFY2(QFileInfo(path).size() == 5 * MiB, qPrintable(path));
        QCOMPARE(QFileInfo(notes).size(), qint64(15));
        for (int n = 1; n <= 4; ++n)
            rig.engine().StartStopButton(n);
        rig.finish();
    }
};

QTEST_MAIN(TestKeepingReal)
#include "tst_keepingreal.moc"
