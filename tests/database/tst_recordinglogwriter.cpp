// The recording log written on its own thread and connection against a real
// server: in order, never holding the caller, through a frozen, killed or
// rejecting server, and drained at shutdown.
#include "database/RecordingLog.h"
#include "database/StationRecords.h"
#include "recording/TAudioRecordSession.h"
#include "support/PrivateMariaDb.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

QDateTime at(int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2026, 12, 13), QTime(hour, minute, second));
}

TAudioRecordSession recording(const QDateTime &startAt, const QString &file, const QString &encoder = "mp3",
                              std::uint32_t duration = 0)
{
    TAudioRecordSession r;
    r.Start_At = startAt;
    r.FilenameDB = file;
    r.EncoderName = encoder;
    r.Duration = duration;
    return r;
}

// The log with what it reports on this thread.
struct Log
{
    QStringList lines;
    QStringList errors;
    RecordingLog log;

    Log(const QString &configFile, const RecordingLog::Timing &timing)
        : log(configFile, timing)
    {
        QObject::connect(&log, &RecordingLog::logLine, &log, [this](const QString &line) { lines << line; });
        log.setErrorHandler([this](int code, const QString &message) { errors << QStringLiteral("%1 %2").arg(code).arg(message); });
    }

    void start(int logger, const TAudioRecordSession &r) { log.LogRecordStart(logger, r); }
    void duration(int logger, TAudioRecordSession r, std::uint32_t seconds)
    {
        r.Duration = seconds;
        log.LogRecordDuration(logger, r);
    }
    int count(const QString &line) const { return int(lines.count(line)); }
    int countStarting(const QString &prefix) const
    {
        int n = 0;
        for (const QString &line : lines)
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

} // namespace

class TestRecordingLogWriter : public QObject
{
    Q_OBJECT

    PrivateMariaDb m_server;
    QTemporaryDir m_dir;
    QString m_config;

    // Short bounds so an outage shows within a test; the read time-out
    // outlasts the freezes below.
    static RecordingLog::Timing timing(int readWriteSeconds = 20)
    {
        RecordingLog::Timing t;
        t.connectSeconds = 2;
        t.readWriteSeconds = readWriteSeconds;
        t.retry = 200ms;
        return t;
    }

    QStringList logRows()
    {
        const QString rows = m_server.value(QStringLiteral(
            "SELECT CONCAT_WS('|', station_id, start_at, filename, encoder, duration, reviewed, archived) "
            "FROM station_logs ORDER BY id"));
        return rows.isEmpty() ? QStringList() : rows.split(QLatin1Char('\n'));
    }

    QString lastLogs()
    {
        return m_server.value(QStringLiteral(
            "SELECT GROUP_CONCAT(IFNULL(last_log, '-') ORDER BY id SEPARATOR '|') FROM station_settings"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_config = m_dir.filePath(QStringLiteral("config.ini"));
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        m_server.writeConnection(m_config);
    }

    void init()
    {
        if (!m_server.isRunning())
            QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QVERIFY2(m_server.reload(), qPrintable(m_server.errorString()));
    }

    void rowOfAStartedFile_data()
    {
        QTest::addColumn<int>("logger");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("encoder");
        QTest::newRow("mp3") << 1 << "2026-12-13/1_20261213_090000.mp3" << "mp3";
        QTest::newRow("aac") << 4 << "2026-12-13/4_20261213_090000.m4a" << "aac";
        QTest::newRow("quote in the file name") << 2 << "O'Brien's/2_20261213_090000.mp3" << "mp3";
        QTest::newRow("backslash in the file name") << 3 << "2026-12\\13\\" << "mp3";
    }

    void rowOfAStartedFile()
    {
        QFETCH(int, logger);
        QFETCH(QString, file);
        QFETCH(QString, encoder);

        Log log(m_config, timing());
        log.start(logger, recording(at(9), file, encoder));
        QTRY_COMPARE(logRows(), QStringList{QStringLiteral("%1|2026-12-13 09:00:00|%2|%3|0|0|0").arg(logger).arg(file, encoder)});
        QStringList lastLog(4, QStringLiteral("-"));
        lastLog[logger - 1] = QStringLiteral("2026-12-13 09:00:00");
        QTRY_COMPARE(lastLogs(), lastLog.join(QLatin1Char('|')));
        QVERIFY(log.lines.isEmpty());
    }

    // At a change of hour every logger starts a file at hh:00:00; each keeps
    // its own row and durations, and the old files get their last ones first.
    void rowsAndDurationsInOrder()
    {
        Log log(m_config, timing());
        const TAudioRecordSession nine = recording(at(9, 15, 30), QStringLiteral("a.mp3"));
        log.start(2, nine);
        for (const std::uint32_t seconds : {6u, 12u, 18u, 2670u})
            log.duration(2, nine, seconds);
        log.duration(2, recording(at(9, 15, 31), QString()), 1); // no such row: nothing changes
        for (int logger = 1; logger <= 4; ++logger)
            log.start(logger, recording(at(10), QStringLiteral("%1.mp3").arg(logger)));
        for (int tick = 1; tick <= 3; ++tick) {
            for (int logger = 1; logger <= 4; ++logger)
                log.duration(logger, recording(at(10), QString()), std::uint32_t(tick * 6 + logger));
        }
        QVERIFY(log.log.waitIdle(1min));
        QCOMPARE(logRows(), (QStringList{QStringLiteral("2|2026-12-13 09:15:30|a.mp3|mp3|2670|0|0"),
                                         QStringLiteral("1|2026-12-13 10:00:00|1.mp3|mp3|19|0|0"),
                                         QStringLiteral("2|2026-12-13 10:00:00|2.mp3|mp3|20|0|0"),
                                         QStringLiteral("3|2026-12-13 10:00:00|3.mp3|mp3|21|0|0"),
                                         QStringLiteral("4|2026-12-13 10:00:00|4.mp3|mp3|22|0|0")}));
        QCOMPARE(lastLogs(), QStringLiteral("2026-12-13 10:00:00|2026-12-13 10:00:00|2026-12-13 10:00:00|2026-12-13 10:00:00"));
        QVERIFY(log.lines.isEmpty());
    }

    // The calls return while the server answers nothing; were they to wait,
    // this test would hang.
    void frozenServerHoldsNoCaller()
    {
        Log log(m_config, timing());
        const TAudioRecordSession first = recording(at(8), QStringLiteral("first.mp3"));
        log.start(1, first);
        QVERIFY(log.log.waitIdle(1min)); // connected

        QVERIFY(m_server.pause());
        const TAudioRecordSession second = recording(at(9), QStringLiteral("second.mp3"));
        log.start(1, second);
        for (std::uint32_t tick = 1; tick <= 50; ++tick)
            log.duration(1, second, tick * 6);
        log.duration(1, first, 3600);
        QVERIFY(log.log.pending() >= 1);  // not written yet
        QVERIFY(log.log.pending() <= 3);  // the row, one duration per file
        QVERIFY(m_server.resume());

        QTRY_COMPARE(logRows(), (QStringList{QStringLiteral("1|2026-12-13 08:00:00|first.mp3|mp3|3600|0|0"),
                                             QStringLiteral("1|2026-12-13 09:00:00|second.mp3|mp3|300|0|0")}));
        QVERIFY(log.log.waitIdle(1min));
        QCOMPARE(lastLogs(), QStringLiteral("2026-12-13 09:00:00|-|-|-"));
        QVERIFY2(log.lines.isEmpty(), qPrintable(log.lines.join('\n')));
        QVERIFY(log.errors.isEmpty());
    }

    // The server dies while logger 1 records and logger 2 starts: what they
    // write meanwhile goes in when it is back, each file's durations
    // collapsed to the last, and the outage is reported once.
    void killedServerLosesNothing()
    {
        Log log(m_config, timing());
        const TAudioRecordSession one = recording(at(11), QStringLiteral("1.mp3"));
        log.start(1, one);
        log.duration(1, one, 6);
        QVERIFY(log.log.waitIdle(1min));

        QVERIFY(m_server.kill());
        for (std::uint32_t seconds = 12; seconds <= 60; seconds += 6)
            log.duration(1, one, seconds);
        const TAudioRecordSession two = recording(at(11, 0, 30), QStringLiteral("2.mp3"), QStringLiteral("aac"));
        log.start(2, two);
        log.duration(2, two, 6);
        log.duration(2, two, 12);

        // The stale connection fails first, then the reconnects fail.
        QTRY_COMPARE(log.count(StationRecords::UpdateLogFailed), 1);
        QVERIFY(!log.log.waitIdle(1500ms)); // retries go on meanwhile
        QCOMPARE(log.count(StationRecords::UpdateLogFailed), 1);
        QCOMPARE(log.countStarting(QStringLiteral("MySQL ERROR! kode : ")), 1);
        QCOMPARE(log.errors.size(), 1); // one box for the outage
        QVERIFY(log.log.pending() <= 3);

        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QTRY_COMPARE_WITH_TIMEOUT(logRows(), (QStringList{QStringLiteral("1|2026-12-13 11:00:00|1.mp3|mp3|60|0|0"),
                                                          QStringLiteral("2|2026-12-13 11:00:30|2.mp3|aac|12|0|0")}),
                                  20000);
        QVERIFY(log.log.waitIdle(1min));
        QCOMPARE(lastLogs(), QStringLiteral("2026-12-13 11:00:00|2026-12-13 11:00:30|-|-"));
        // Logger 1's last duration, logger 2's row and its last duration.
        QCOMPARE(log.count(QStringLiteral("Koneksi ke server MySQL pulih, 3 catatan log ditulis.")), 1);
        QCOMPARE(log.count(StationRecords::UpdateLogFailed), 1);
        QCOMPARE(log.count(StationRecords::StartLogFailed), 0);
        QCOMPARE(log.errors.size(), 1);
        const int code = log.errors.first().section(' ', 0, 0).toInt();
        QVERIFY2(code == 2002 || code == 2006 || code == 2013, qPrintable(log.errors.first()));
    }

    // With nothing to write, a probe tells whether the server answers, and
    // says nothing to the activity log or the operator either way.
    void probeFollowsTheServerWithNothingQueued()
    {
        Log log(m_config, timing());
        QVERIFY(!log.log.reachable()); // nothing tried yet
        log.log.probe();
        QTRY_VERIFY(log.log.reachable());

        QVERIFY(m_server.kill());
        log.log.probe();
        QTRY_VERIFY_WITH_TIMEOUT(!log.log.reachable(), 10000);
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT((log.log.probe(), log.log.reachable()), 20000);
        QCOMPARE(log.lines, QStringList());
        QCOMPARE(log.errors, QStringList());
    }

    // A write that fails marks the server unreachable, one that goes in reachable.
    void writesTellWhetherTheServerWasReached()
    {
        Log log(m_config, timing());
        const TAudioRecordSession one = recording(at(11), QStringLiteral("1.mp3"));
        log.start(1, one);
        QVERIFY(log.log.waitIdle(1min));
        QVERIFY(log.log.reachable());
        QVERIFY(m_server.kill());
        log.duration(1, one, 6);
        QTRY_VERIFY_WITH_TIMEOUT(!log.log.reachable(), 10000);
        QCOMPARE(log.log.pending(), 1);
        // A probe does not step in while a write waits for its retry.
        log.log.probe();
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QVERIFY(log.log.waitIdle(1min));
        QVERIFY(log.log.reachable());
    }

    // A server that cannot be reached from the start: the start line, once.
    void unreachableServerReportsEachKindOnce()
    {
        QVERIFY(m_server.stop());
        Log log(m_config, timing());
        const TAudioRecordSession r = recording(at(12), QStringLiteral("1.mp3"));
        log.start(1, r);
        log.duration(1, r, 6);
        QTRY_COMPARE(log.count(StationRecords::StartLogFailed), 1);
        QVERIFY(!log.log.waitIdle(1s));
        QCOMPARE(log.lines, QStringList{StationRecords::StartLogFailed});
        QCOMPARE(log.errors.size(), 1);
        QVERIFY2(log.errors.first().startsWith(QStringLiteral("2002 ")), qPrintable(log.errors.first()));

        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QTRY_COMPARE_WITH_TIMEOUT(logRows(), QStringList{QStringLiteral("1|2026-12-13 12:00:00|1.mp3|mp3|6|0|0")}, 20000);
        QVERIFY(log.log.waitIdle(1min));
        QCOMPARE(log.lines.last(), QStringLiteral("Koneksi ke server MySQL pulih, 2 catatan log ditulis."));
    }

    // A statement the server rejects is reported and dropped; the next write
    // goes on.
    void rejectedStatementIsDropped()
    {
        Log log(m_config, timing());
        const TAudioRecordSession bad = recording(at(13), QStringLiteral("bad.mp3"), QString(40, QLatin1Char('x')));
        const TAudioRecordSession good = recording(at(13, 0, 1), QStringLiteral("good.mp3"));
        log.start(1, bad);
        log.duration(1, bad, 6);
        log.start(2, good);
        log.duration(2, good, 6);
        QVERIFY(log.log.waitIdle(1min));
        QCOMPARE(logRows(), QStringList{QStringLiteral("2|2026-12-13 13:00:01|good.mp3|mp3|6|0|0")});
        QCOMPARE(log.countStarting(QStringLiteral("MySQL ERROR! kode : 1406, ")), 1);
        QCOMPARE(log.lines.size(), 1);
        QVERIFY(log.errors.isEmpty());

        QVERIFY(m_server.execute(QStringLiteral("DROP TABLE station_logs")));
        log.start(3, recording(at(14), QStringLiteral("3.mp3")));
        log.duration(3, recording(at(14), QString()), 6);
        QVERIFY(log.log.waitIdle(1min));
        QCOMPARE(log.countStarting(QStringLiteral("MySQL ERROR! kode : 1146, ")), 2); // each reported, none retried
        QCOMPARE(lastLogs(), QStringLiteral("-|2026-12-13 13:00:01|-|-"));
    }

    void shutdownDrains()
    {
        Log log(m_config, timing());
        for (int logger = 1; logger <= 4; ++logger) {
            const TAudioRecordSession r = recording(at(15), QStringLiteral("%1.mp3").arg(logger));
            log.start(logger, r);
            log.duration(logger, r, 3600);
        }
        QVERIFY(log.log.waitIdle(1min));
        log.log.stop();
        QCOMPARE(logRows().size(), 4);
        for (const QString &row : logRows())
            QVERIFY2(row.endsWith(QStringLiteral("|3600|0|0")), qPrintable(row));
        // After the end nothing more is queued.
        log.start(1, recording(at(16), QStringLiteral("late.mp3")));
        QCOMPARE(log.log.pending(), 0);
    }

    // A frozen server holds the exit for the drain's bound and the statement
    // in flight, which the read time-out ends.
    void shutdownWithFrozenServerEnds()
    {
        Log log(m_config, timing(2));
        const TAudioRecordSession r = recording(at(17), QStringLiteral("1.mp3"));
        log.start(1, r);
        QVERIFY(log.log.waitIdle(1min));
        QVERIFY(m_server.pause());
        log.duration(1, r, 3600);
        QVERIFY(!log.log.waitIdle(500ms));
        log.log.stop();
        QVERIFY(m_server.resume());
    }
};

QTEST_GUILESS_MAIN(TestRecordingLogWriter)
#include "tst_recordinglogwriter.moc"
