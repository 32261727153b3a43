/*
 * Tests RecordingLogQueue through push, take, finish, putBack, size and waitEmpty. The helpers
 * build LogWrite values of three kinds, and describe renders each one as a short string, so a
 * whole drain compares as one string list. The table rows check which writes the queue merges.
 * Durations of one logger and start time collapse to the last, a logger's identities collapse to
 * the last, starts never merge, and an old file's last duration stays ahead of the next file's
 * start. The other tests cover the write that is taken but not yet finished, and how putBack
 * reorders a failed write.
 */
#include "database/RecordingLogQueue.h"

#include <QtTest>

#include <thread>

namespace {

// The date is fixed and describe prints only the time, so rows differ by hour, minute and second
// alone.
QDateTime at(int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2026, 12, 13), QTime(hour, minute, second));
}

// The file name comes from the logger, e.g. logger 1 gives "1.mp3". The duration is left at its
// default, which describe shows as "=0".
LogWrite start(int logger, const QDateTime &startAt)
{
    LogWrite write;
    write.kind = LogWrite::Kind::Start;
    write.logger = logger;
    write.startAt = startAt;
    write.filenameDB = QStringLiteral("%1.mp3").arg(logger);
    return write;
}

LogWrite duration(int logger, const QDateTime &startAt, std::uint32_t seconds)
{
    LogWrite write;
    write.kind = LogWrite::Kind::Duration;
    write.logger = logger;
    write.startAt = startAt;
    write.duration = seconds;
    return write;
}

// Every identity gets the same start time, so two identities of one logger differ only in type and
// region. describe ignores the start time for identities.
LogWrite identity(int logger, std::uint32_t typeId, std::uint32_t regionId)
{
    LogWrite write;
    write.kind = LogWrite::Kind::Identity;
    write.logger = logger;
    write.startAt = at(9, 30);
    write.typeId = typeId;
    write.regionId = regionId;
    return write;
}

// Gives "id1=4,6" for an identity, and "start1@09:00:00=0" or "dur1@09:00:00=18" otherwise. Any
// kind other than Start or Identity prints as "dur".
QString describe(const LogWrite &write)
{
    if (write.kind == LogWrite::Kind::Identity)
        return QStringLiteral("id%1=%2,%3").arg(write.logger).arg(write.typeId).arg(write.regionId);
    return QStringLiteral("%1%2@%3=%4")
        .arg(write.kind == LogWrite::Kind::Start ? QStringLiteral("start") : QStringLiteral("dur"))
        .arg(write.logger)
        .arg(write.startAt.time().toString(QStringLiteral("hh:mm:ss")))
        .arg(write.duration);
}

// Everything left, oldest first, each taken and finished.
QStringList drain(RecordingLogQueue &queue)
{
    QStringList taken;
    // The loop ends when take returns an empty optional. finish follows every take because a taken
    // write still counts as busy until it is finished.
    while (const std::optional<LogWrite> write = queue.take()) {
        taken << describe(*write);
        queue.finish();
    }
    return taken;
}

} // namespace

class TestRecordingLogQueue : public QObject
{
    Q_OBJECT

private slots:
    void order_data()
    {
        QTest::addColumn<QList<LogWrite>>("pushed");
        QTest::addColumn<QStringList>("taken");

        // Four writes are pushed and two are held: the 6 and 12 second durations are replaced in
        // place by 18.
        QTest::newRow("a file's durations collapse to the last")
            << QList<LogWrite>{start(1, at(9)), duration(1, at(9), 6), duration(1, at(9), 12), duration(1, at(9), 18)}
            << QStringList{"start1@09:00:00=0", "dur1@09:00:00=18"};
        QTest::newRow("other loggers in the same second keep theirs")
            << QList<LogWrite>{start(1, at(10)), start(2, at(10)), duration(1, at(10), 6), duration(2, at(10), 7),
                               duration(1, at(10), 12)}
            << QStringList{"start1@10:00:00=0", "start2@10:00:00=0", "dur1@10:00:00=12", "dur2@10:00:00=7"};
        // The 3600 duration for 09:00 arrives after the 10:00 start. It still replaces the 09:00
        // duration that sits before that start, so the old file is closed first.
        QTest::newRow("the old file's last duration stays before the new file")
            << QList<LogWrite>{start(1, at(9)), duration(1, at(9), 6), start(1, at(10)), duration(1, at(9), 3600),
                               duration(1, at(10), 6)}
            << QStringList{"start1@09:00:00=0", "dur1@09:00:00=3600", "start1@10:00:00=0", "dur1@10:00:00=6"};
        // identity(1,4,6) takes the first slot from identity(1,2,3), ahead of the start. Logger
        // 2's identity is kept.
        QTest::newRow("a logger's identities collapse to the last, others keep theirs")
            << QList<LogWrite>{identity(1, 2, 3), start(1, at(9)), identity(2, 1, 1), identity(1, 4, 6)}
            << QStringList{"id1=4,6", "start1@09:00:00=0", "id2=1,1"};
        QTest::newRow("starts are never merged")
            << QList<LogWrite>{start(3, at(9)), start(3, at(9))}
            << QStringList{"start3@09:00:00=0", "start3@09:00:00=0"};
    }

    void order()
    {
        QFETCH(QList<LogWrite>, pushed);
        QFETCH(QStringList, taken);
        RecordingLogQueue queue;
        for (const LogWrite &write : std::as_const(pushed))
            queue.push(write);
        // size is read before draining, so it counts entries after merging, e.g. 2 for the first
        // row, not the 4 pushed.
        QCOMPARE(queue.size(), taken.size());
        QCOMPARE(drain(queue), taken);
        QCOMPARE(queue.size(), 0);
    }

    // A duration in flight cannot be changed: a newer one waits behind it.
    void durationInFlightIsNotSuperseded()
    {
        RecordingLogQueue queue;
        queue.push(duration(1, at(9), 6));
        const std::optional<LogWrite> inFlight = queue.take();
        QVERIFY(inFlight);
        queue.push(duration(1, at(9), 12));
        // size does not count the taken duration, so the 12-second one is queued on its own
        // instead of merging into the write in flight.
        QCOMPARE(queue.size(), 1);
        queue.finish();
        QCOMPARE(drain(queue), QStringList{"dur1@09:00:00=12"});
    }

    void failedWriteGoesFirstAgain()
    {
        RecordingLogQueue queue;
        queue.push(start(1, at(9)));
        queue.push(start(2, at(9)));
        std::optional<LogWrite> write = queue.take();
        QVERIFY(write);
        // The caller marks the taken copy; putBack must keep that flag so the retry skips the
        // insert.
        write->rowInserted = true;
        queue.push(start(3, at(9)));
        // The write is put back after start3 was pushed, yet it is taken before start2 and start3.
        queue.putBack(*write);
        const std::optional<LogWrite> again = queue.take();
        QVERIFY(again);
        QCOMPARE(describe(*again), QStringLiteral("start1@09:00:00=0"));
        QVERIFY(again->rowInserted); // the retry does not insert the row twice
        queue.finish();
        QCOMPARE(drain(queue), (QStringList{"start2@09:00:00=0", "start3@09:00:00=0"}));
    }

    // A duration that failed is not put back over a newer one of its file.
    void failedDurationGivesWayToANewerOne()
    {
        RecordingLogQueue queue;
        queue.push(duration(1, at(9), 6));
        const std::optional<LogWrite> failed = queue.take();
        QVERIFY(failed);
        queue.push(duration(2, at(9), 7));
        // The newer duration for logger 1 is queued while the 6-second one is out.
        queue.push(duration(1, at(9), 12));
        // The failed 6-second write is dropped rather than put ahead of the 12-second one, so the
        // drain yields only logger 2's 7 and logger 1's 12.
        queue.putBack(*failed);
        QCOMPARE(drain(queue), (QStringList{"dur2@09:00:00=7", "dur1@09:00:00=12"}));
    }

    void waitEmptyCountsTheWriteInFlight()
    {
        RecordingLogQueue queue;
        // An empty queue with nothing in flight answers true at once, even with a zero bound.
        QVERIFY(queue.waitEmpty(std::chrono::milliseconds(0)));
        queue.push(start(1, at(9)));
        QVERIFY(!queue.waitEmpty(std::chrono::milliseconds(0)));
        QVERIFY(queue.take());
        QCOMPARE(queue.size(), 0);
        // size is 0, yet waitEmpty is still false because the taken write has not been finished.
        QVERIFY(!queue.waitEmpty(std::chrono::milliseconds(0)));
        // Another thread finishes it while this one waits.
        std::thread writer([&] { queue.finish(); });
        // Returns true once finish runs on the other thread, long before the one-minute bound.
        QVERIFY(queue.waitEmpty(std::chrono::minutes(1)));
        writer.join();
    }
};

QTEST_GUILESS_MAIN(TestRecordingLogQueue)
#include "tst_recordinglogqueue.moc"
