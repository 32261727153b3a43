/*
 * Checks MetricsFormatter by building snapshots, formatting them, and parsing the text back with
 * ExpositionText, so each assertion is about what a scraper would read rather than the raw bytes.
 * busySnapshot feeds most tests with one logger in each state plus disks, database, archive and
 * alerts. The tests cover strict well-formedness, exact values and types per series, series that
 * must be absent, one-hot logger states, agreement with the README's HELP and TYPE lines, the
 * reduced output when down, label escaping, and the peak-to-dBFS conversion.
 */
#include "metrics/MetricsFormatter.h"
#include "support/ExpositionText.h"

#include <QtTest>

#include <cmath>

namespace {

// Derives the flags from the state: wanted is 1 for every state but Idle and Capturing, and
// recording is 1 only for Encoding, so Capturing gives wanted 0 and recording 0, as the rows for
// logger 2 expect.
MetricsSnapshot::Logger loggerOf(int number, LoggerState state)
{
    MetricsSnapshot::Logger l;
    l.number = number;
    l.state = state;
    l.wanted = state != LoggerState::Idle && state != LoggerState::Capturing;
    l.recording = state == LoggerState::Encoding;
    return l;
}

// Four loggers in four states, a disk, a queue, alerts.
MetricsSnapshot busySnapshot()
{
    MetricsSnapshot s;
    s.version = QStringLiteral("2.0.1.67");
    MetricsSnapshot::Logger one = loggerOf(1, LoggerState::Encoding);
    one.recordedSeconds = 3600;
    one.lostFrames = 4410;
    one.encoderRestarts = 2;
    // Milliseconds since the epoch; samples expects 1765000000.123, the same instant in seconds.
    one.fileClosedMs = 1765000000123;
    // Full scale reads 0 dBFS; 3277/32768 is about 0.1, so the right channel reads 20*log10(0.1) =
    // -20 dBFS.
    one.peakLeft = 32768;
    one.peakRight = 3277;
    one.silent = true;
    one.shortTermLufs = -22.6;
    one.integratedLufs = -23.1;
    s.loggers = {one, loggerOf(2, LoggerState::Capturing), loggerOf(3, LoggerState::EncoderFailed),
                 loggerOf(4, LoggerState::SourceLost)};
    // The root disk has no forecast, so it gets free bytes but no disk_left_seconds series, which
    // absentAndExclusive checks.
    s.disks = {{QStringLiteral("/srv/rekaman"), 5'000'000'000, 7200.0}, {QStringLiteral("/"), 1'000'000, std::nullopt}};
    s.databaseQueueRows = 3;
    s.databaseUp = false;
    s.archivePendingFiles = 5;
    s.archiveFailures = 7;
    s.retentionDeletedFiles = 11;
    // Pairs of logger number and alert kind; logger 1 appears twice with different kinds, giving
    // two distinct alert_active series.
    s.alerts = {{1, QStringLiteral("silence")}, {3, QStringLiteral("stopped")}, {1, QStringLiteral("disk-low")}};
    return s;
}

} // namespace

// Lets QTest::addColumn and QFETCH carry a MetricsSnapshot through the data tables.
Q_DECLARE_METATYPE(MetricsSnapshot)

class TestMetricsFormatter : public QObject
{
    Q_OBJECT
private slots:
    // Every text the formatter makes reads back strictly: HELP and TYPE
    // before each family, families whole, no time stamps.
    void wellFormed_data()
    {
        QTest::addColumn<MetricsSnapshot>("snapshot");
        MetricsSnapshot down = busySnapshot();
        down.up = false;
        QTest::newRow("busy") << busySnapshot();
        QTest::newRow("no loggers") << MetricsSnapshot();
        QTest::newRow("down") << down;
    }
    void wellFormed()
    {
        QFETCH(MetricsSnapshot, snapshot);
        const QByteArray text = MetricsFormatter::format(snapshot);
        const ExpositionText parsed = ExpositionText::parse(text);
        QVERIFY2(parsed.ok(), qPrintable(parsed.error + QLatin1Char('\n') + QString::fromUtf8(text)));
        // A family without samples is left out, not announced empty.
        QCOMPARE(parsed.types.size(), text.count("# HELP "));
        for (const QString &name : parsed.order)
            QVERIFY2(!parsed.family(name).isEmpty(), qPrintable(name));
    }

    // The series of the busy snapshot, as the station's rules name them.
    void samples_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("type");
        const auto row = [](const char *key, double value, const char *type) {
            QTest::newRow(key) << QString::fromLatin1(key) << value << QString::fromLatin1(type);
        };
        row("airvault_up", 1, "gauge");
        row("airvault_build_info{version=\"2.0.1.67\"}", 1, "gauge");
        row("airvault_logger_wanted{logger=\"1\"}", 1, "gauge");
        row("airvault_logger_wanted{logger=\"2\"}", 0, "gauge");
        row("airvault_logger_recording{logger=\"1\"}", 1, "gauge");
        row("airvault_logger_recording{logger=\"3\"}", 0, "gauge");
        // The state family is one-hot: logger 1 gets recording 1 and also an explicit idle 0, so
        // every state is written for every logger.
        row("airvault_logger_state{logger=\"1\",state=\"recording\"}", 1, "gauge");
        row("airvault_logger_state{logger=\"1\",state=\"idle\"}", 0, "gauge");
        row("airvault_logger_state{logger=\"2\",state=\"idle\"}", 1, "gauge");
        row("airvault_logger_state{logger=\"3\",state=\"encoder_failed\"}", 1, "gauge");
        row("airvault_logger_state{logger=\"4\",state=\"source_lost\"}", 1, "gauge");
        row("airvault_silence{logger=\"1\"}", 1, "gauge");
        row("airvault_silence{logger=\"2\"}", 0, "gauge");
        row("airvault_recorded_seconds_total{logger=\"1\"}", 3600, "counter");
        row("airvault_lost_frames_total{logger=\"1\"}", 4410, "counter");
        row("airvault_encoder_restarts_total{logger=\"1\"}", 2, "counter");
        row("airvault_file_closed_timestamp_seconds{logger=\"1\"}", 1765000000.123, "gauge");
        row("airvault_level_dbfs{channel=\"left\",logger=\"1\"}", 0, "gauge");
        row("airvault_level_dbfs{channel=\"right\",logger=\"1\"}", -20.0, "gauge");
        row("airvault_loudness_short_term_lufs{logger=\"1\"}", -22.6, "gauge");
        row("airvault_loudness_integrated_lufs{logger=\"1\"}", -23.1, "gauge");
        row("airvault_disk_free_bytes{mountpoint=\"/srv/rekaman\"}", 5e9, "gauge");
        row("airvault_disk_free_bytes{mountpoint=\"/\"}", 1e6, "gauge");
        row("airvault_disk_left_seconds{mountpoint=\"/srv/rekaman\"}", 7200, "gauge");
        row("airvault_database_queue_rows", 3, "gauge");
        row("airvault_database_up", 0, "gauge");
        row("airvault_archive_pending_files", 5, "gauge");
        row("airvault_archive_failures_total", 7, "counter");
        row("airvault_retention_deleted_files_total", 11, "counter");
        row("airvault_alert_active{kind=\"silence\",logger=\"1\"}", 1, "gauge");
        row("airvault_alert_active{kind=\"stopped\",logger=\"3\"}", 1, "gauge");
        row("airvault_alert_active{kind=\"disk-low\",logger=\"1\"}", 1, "gauge");
    }
    void samples()
    {
        QFETCH(QString, key);
        QFETCH(double, value);
        QFETCH(QString, type);
        const ExpositionText parsed = ExpositionText::parse(MetricsFormatter::format(busySnapshot()));
        QVERIFY(parsed.ok());
        QVERIFY2(parsed.has(key), qPrintable(key));
        // The 0.01 tolerance absorbs the rounding in values such as -20.0 from 3277 and the
        // millisecond fraction of the timestamp.
        QVERIFY2(std::abs(parsed.value(key) - value) < 0.01, qPrintable(QString::number(parsed.value(key))));
        // The type is looked up by family name, the key up to the first brace, e.g.
        // "airvault_silence" for airvault_silence{logger="1"}.
        QCOMPARE(parsed.types.value(key.section(u'{', 0, 0)), type);
    }

    // Series that must not be there: no reading, no forecast, no file closed,
    // no alert; exactly one state per logger.
    void absentAndExclusive()
    {
        const ExpositionText parsed = ExpositionText::parse(MetricsFormatter::format(busySnapshot()));
        QVERIFY(parsed.ok());
        QVERIFY(!parsed.has(QStringLiteral("airvault_disk_left_seconds{mountpoint=\"/\"}")));
        QVERIFY(!parsed.has(QStringLiteral("airvault_file_closed_timestamp_seconds{logger=\"2\"}")));
        QVERIFY(!parsed.has(QStringLiteral("airvault_level_dbfs{channel=\"left\",logger=\"2\"}")));
        QVERIFY(!parsed.has(QStringLiteral("airvault_loudness_short_term_lufs{logger=\"2\"}")));
        QVERIFY(!parsed.has(QStringLiteral("airvault_loudness_integrated_lufs{logger=\"2\"}")));
        QCOMPARE(parsed.family(QStringLiteral("airvault_alert_active")).size(), 3);
        // 4 loggers times 4 states; the loop below then requires exactly one of each logger's four
        // to be 1.
        QCOMPARE(parsed.family(QStringLiteral("airvault_logger_state")).size(), 16);
        for (int n = 1; n <= 4; ++n) {
            double ones = 0;
            for (const char *state : {"recording", "encoder_failed", "source_lost", "idle"})
                ones += parsed.value(QStringLiteral("airvault_logger_state{logger=\"%1\",state=\"%2\"}")
                                         .arg(n)
                                         .arg(QLatin1String(state)));
            QCOMPARE(ones, 1.0);
        }
    }

    // The names are an interface: the README documents every family with its
    // HELP and TYPE lines as the program writes them.
    void readmeDocumentsEveryFamily()
    {
        // README lines are indented four spaces as a code block; only those starting with HELP or
        // TYPE for an airvault_ family are collected, and mid(4) strips the indent before
        // comparing.
        QFile readme(QStringLiteral(AIRVAULT_SOURCE_DIR "/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        QStringList documented;
        for (const QByteArray &line : readme.readAll().split('\n'))
            if (line.startsWith("    # HELP airvault_") || line.startsWith("    # TYPE airvault_"))
                documented.append(QString::fromUtf8(line.mid(4)));
        QStringList written;
        for (const QByteArray &line : MetricsFormatter::format(busySnapshot()).split('\n'))
            if (line.startsWith('#'))
                written.append(QString::fromUtf8(line));
        // 21 families, each with one HELP and one TYPE line; the README must list them in the same
        // order as the formatter writes them.
        QCOMPARE(written.size(), 2 * 21);
        QCOMPARE(documented, written);
    }

    // A clean exit: up 0 and the build, nothing that would read as live.
    void down()
    {
        MetricsSnapshot s = busySnapshot();
        s.up = false;
        const ExpositionText parsed = ExpositionText::parse(MetricsFormatter::format(s));
        QVERIFY(parsed.ok());
        // Only these two series survive when up is false; queue, logger and disk series that were
        // set in the snapshot are all dropped.
        QCOMPARE(parsed.samples.keys(),
                 (QStringList{QStringLiteral("airvault_build_info{version=\"2.0.1.67\"}"),
                              QStringLiteral("airvault_up")}));
        QCOMPARE(parsed.value(QStringLiteral("airvault_up")), 0.0);
    }

    void escaping_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << QStringLiteral("/srv/rekaman") << QStringLiteral("/srv/rekaman");
        // Inside the quoted label, double quote, backslash and line feed are escaped with a
        // backslash, while space, closing brace and non-ASCII UTF-8 stay as they are.
        QTest::newRow("quote") << QStringLiteral("/mnt/\"a\"") << QStringLiteral("/mnt/\\\"a\\\"");
        QTest::newRow("backslash") << QStringLiteral("/mnt/a\\b") << QStringLiteral("/mnt/a\\\\b");
        QTest::newRow("line feed") << QStringLiteral("/mnt/a\nb") << QStringLiteral("/mnt/a\\nb");
        QTest::newRow("space and brace") << QStringLiteral("/mnt/a b}") << QStringLiteral("/mnt/a b}");
        QTest::newRow("utf-8") << QStringLiteral("/mnt/rekaman-é") << QStringLiteral("/mnt/rekaman-é");
    }
    void escaping()
    {
        QFETCH(QString, value);
        QFETCH(QString, written);
        QCOMPARE(MetricsFormatter::escapeLabel(value), written);
        MetricsSnapshot s;
        // A single disk with no forecast routes the label through format, so the parser must read
        // back the escaped form as the series key.
        s.disks = {{value, 42, std::nullopt}};
        const QByteArray text = MetricsFormatter::format(s);
        const ExpositionText parsed = ExpositionText::parse(text);
        QVERIFY2(parsed.ok(), qPrintable(parsed.error));
        QCOMPARE(parsed.value(QStringLiteral("airvault_disk_free_bytes{mountpoint=\"%1\"}").arg(written)), 42.0);
    }

    void peaks_data()
    {
        QTest::addColumn<uint>("peak");
        QTest::addColumn<double>("dbfs");
        QTest::newRow("full scale") << 32768u << 0.0;
        // 20*log10(16384/32768) = 20*log10(0.5) = -6.02; for 1 it is 20*log10(1/32768) = -90.31; 0
        // has no finite logarithm and reads as minus infinity.
        QTest::newRow("half") << 16384u << -6.02;
        QTest::newRow("one") << 1u << -90.31;
        QTest::newRow("digital silence") << 0u << -std::numeric_limits<double>::infinity();
    }
    void peaks()
    {
        QFETCH(uint, peak);
        QFETCH(double, dbfs);
        MetricsSnapshot s;
        // A Capturing logger gets a level series once it has a peak reading; in busySnapshot
        // logger 2 has none, and absentAndExclusive finds no level series for it.
        MetricsSnapshot::Logger l = loggerOf(2, LoggerState::Capturing);
        l.peakLeft = peak;
        s.loggers = {l};
        const ExpositionText parsed = ExpositionText::parse(MetricsFormatter::format(s));
        QVERIFY(parsed.ok());
        const double read = parsed.value(QStringLiteral("airvault_level_dbfs{channel=\"left\",logger=\"2\"}"));
        // Infinities are checked by sign, since subtracting two infinities yields NaN and the
        // tolerance test would fail.
        if (std::isinf(dbfs))
            QVERIFY(std::isinf(read) && read < 0);
        else
            QVERIFY2(std::abs(read - dbfs) < 0.01, qPrintable(QString::number(read)));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestMetricsFormatter)
#include "tst_metricsformatter.moc"
