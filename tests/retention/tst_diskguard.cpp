#include "retention/ArchiveRecord.h"
#include "retention/LedgerFileIndex.h"
#include "retention/RetentionPass.h"
#include "retention/RetentionSettings.h"
#include "support/RecordingTree.h"
#include "support/RootOnly.h"
#include "support/SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QDate Today(2026, 12, 13);
constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;
// Two loggers at 300 bytes a second: room for 2 hours is 4.3 MB, for 6
// hours 13 MB of the 20 MB filesystem.
constexpr double Rate = 300;

class NotArchived : public ArchiveRecord
{
public:
    QString missing;
    bool archived(const QString &fullPath) const override { return fullPath != missing; }
};

} // namespace

class TestDiskGuard : public QObject
{
    Q_OBJECT

private slots:
    void freesRoomBeforeTheDiskFillsNeverBelowTheFloor_data()
    {
        QTest::addColumn<bool>("required");
        QTest::newRow("archive not required") << false;
        QTest::newRow("one file not archived") << true;
    }

    void freesRoomBeforeTheDiskFillsNeverBelowTheFloor()
    {
        QFETCH(bool, required);
        QTemporaryDir dir;
        SmallFileSystem disk(dir.path() + QStringLiteral("/disk"), "20m");
        AIRVAULT_REQUIRE_ROOT_STEP(disk.mounted(), "mount a small tmpfs");
        const QString rec[2] = {disk.path() + QStringLiteral("/rec1"), disk.path() + QStringLiteral("/rec2")};

        // Ten days beyond the floor for each logger, 600 KB a file, logger 1
        // at midnight and logger 2 at six: oldest first across them is
        // 1, 2, 1, 2 ... day by day. Two young files under the floor.
        QStringList old;
        for (int age = 400; age > 390; --age) {
            const QString day = Today.addDays(-age).toString(QStringLiteral("yyyy-MM-dd"));
            for (int logger : {1, 2}) {
                const QString path = QStringLiteral("%1/%2/%3_%4-00-00.mp3")
                                         .arg(rec[logger - 1], day)
                                         .arg(logger)
                                         .arg(logger == 1 ? QStringLiteral("00") : QStringLiteral("06"));
                QVERIFY(RecordingTree::writeFile(path, QByteArray(600 * KiB, char(logger))));
                old.append(path);
            }
        }
        const QString day = Today.addDays(-10).toString(QStringLiteral("yyyy-MM-dd"));
        const QStringList young = {rec[0] + QStringLiteral("/%1/1_00-00-00.mp3").arg(day),
                                   rec[1] + QStringLiteral("/%1/2_00-00-00.mp3").arg(day)};
        for (const QString &path : young)
            QVERIFY(RecordingTree::writeFile(path, QByteArray(300 * KiB, 'y')));

        NotArchived archive;
        archive.missing = old.at(5); // logger 2, third day
        RetentionSettings settings;
        settings.ArchiveRequired = required;
        QStringList log;
        QList<RetentionPass::Shortage> shortages;
        LedgerFileIndex ledger;
        RetentionPass::Hooks hooks;
        hooks.ledger = &ledger;
        hooks.archive = &archive;
        hooks.log = [&](const QString &line) { log.append(line); };
        hooks.shortage = [&](const RetentionPass::Shortage &s) { shortages.append(s); };
        QSet<dev_t> told;
        hooks.toldShortages = &told;
        RetentionPass pass(settings, hooks);
        const QList<RetentionLogger> loggers = {{1, rec[0], Rate}, {2, rec[1], Rate}};

        // Today's recording grows 128 KB at a time; the guard looks after each step.
        const QString todays = rec[0] + QStringLiteral("/2026-12-13/1_00-00-00.mp3");
        QDir().mkpath(QFileInfo(todays).path());
        QFile writer(todays);
        QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
        const QByteArray chunk(128 * KiB, 't');
        qint64 written = 0;
        const qint64 roomAtStart = disk.freeBytes();
        int shortageAtStep = -1;
        int fullAtStep = -1;
        qint64 lowestFreeWhileDeletable = disk.freeBytes();
        for (int step = 0; step < 400 && fullAtStep < 0; ++step) {
            pass.guard(loggers, Today);
            const bool deletableLeft = std::any_of(old.cbegin(), old.cend(), [&](const QString &p) {
                return QFile::exists(p) && (!required || p != archive.missing);
            });
            if (deletableLeft)
                lowestFreeWhileDeletable = std::min(lowestFreeWhileDeletable, disk.freeBytes());
            if (!shortages.isEmpty() && shortageAtStep < 0)
                shortageAtStep = step;
            // What is gone is always the oldest: the files left are a tail of the list.
            qsizetype firstLeft = 0;
            while (firstLeft < old.size() && !QFile::exists(old[firstLeft])
                   && !(required && old[firstLeft] == archive.missing))
                ++firstLeft;
            for (qsizetype i = firstLeft; i < old.size(); ++i)
                QVERIFY2(QFile::exists(old[i]) || (required && i > old.indexOf(archive.missing)),
                         qPrintable(QStringLiteral("deleted out of order: ") + old[i]));
            const qint64 n = writer.write(chunk);
            written += std::max<qint64>(n, 0);
            if (n != chunk.size()) {
                // A short write ends at the limit; the next one says why.
                QCOMPARE(n < 0 ? writer.error() : (writer.write("x"), writer.error()), QFileDevice::ResourceError);
                fullAtStep = step;
            }
        }
        writer.close();

        // Room was made while there was anything to delete: never under two hours' worth.
        QVERIFY2(lowestFreeWhileDeletable >= qint64(Rate * 2 * 2 * 3600) - chunk.size(),
                 qPrintable(QString::number(lowestFreeWhileDeletable)));
        // Far more went in than there was room for at the start.
        QVERIFY2(written > roomAtStart + 10 * MiB, qPrintable(QString::number(written)));
        for (const QString &path : young)
            QVERIFY2(QFile::exists(path), qPrintable(QStringLiteral("under the floor, deleted: ") + path));
        QCOMPARE(QFile::exists(archive.missing), required);
        // Then nothing was left to delete: reported before the disk was full.
        QVERIFY(shortageAtStep >= 0);
        QVERIFY(fullAtStep > shortageAtStep);
        QCOMPARE(shortages.first().loggers, (QList<int>{1, 2}));
        QVERIFY(shortages.first().freeBytes < shortages.first().neededBytes);
        // Said once, however many passes found the shortage.
        QVERIFY(shortages.size() > 1);
        QCOMPARE(log.filter(QStringLiteral("tidak ada rekaman yang boleh dihapus (logger 1, 2)")).size(), 1);
        // Room again: its end is said once too.
        QVERIFY(QFile::remove(todays));
        pass.guard(loggers, Today);
        pass.guard(loggers, Today);
        QCOMPARE(log.filter(QStringLiteral("cukup lagi (logger 1, 2)")).size(), 1);
        QVERIFY(log.filter(QStringLiteral("Penjaga disk logger 1: ")).size() >= 1);
        QVERIFY(log.filter(QStringLiteral("Penjaga disk logger 2: ")).size() >= 1);
        qInfo("written %lld MiB; shortage at step %d, disk full at step %d", written / MiB, shortageAtStep,
              fullAtStep);
    }

    void staysOutOfTheWayWhileThereIsRoom()
    {
        QTemporaryDir dir;
        QVERIFY(RecordingTree::writeFile(dir.path() + QStringLiteral("/2024-01-01/1_00-00-00.mp3"), "old"));
        QStringList log;
        LedgerFileIndex ledger;
        RetentionPass::Hooks hooks;
        hooks.ledger = &ledger;
        hooks.log = [&](const QString &line) { log.append(line); };
        RetentionPass(RetentionSettings{}, hooks).guard({{1, dir.path(), Rate}}, Today);
        QVERIFY(QFile::exists(dir.path() + QStringLiteral("/2024-01-01/1_00-00-00.mp3")));
        QVERIFY(log.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDiskGuard)
#include "tst_diskguard.moc"
