// The running program's metrics as the station's monitoring sees them: a real
// node-exporter reads the program's file through its textfile collector while
// logger 1 records from a private PulseAudio into a private database; the
// source is muted, the encoder killed, the metrics folder made read-only and
// the database stopped on the way.
#include "alerts/AlertCoordinator.h"
#include "metrics/MetricsPublisher.h"
#include "support/ExpositionText.h"
#include "support/PrivateMariaDb.h"
#include "support/PrivateNodeExporter.h"
#include "support/PrivatePulseServer.h"
#include "support/ProcessLookup.h"
#include "support/ProgramRig.h"
#include "support/RootOnly.h"
#include "support/SmallFileSystem.h"

#include <QtTest>

#include <sys/mount.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <csignal>
#include <mutex>
#include <thread>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Parses the metrics file over and over while the program replaces it.
class FileReader
{
public:
    explicit FileReader(const QString &path)
        : m_path(path)
        , m_thread([this] { run(); })
    {
    }
    ~FileReader() { stop(); }

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    int reads() const { return m_reads; }
    int distinct() const { return m_distinct; }
    QString failure()
    {
        const std::lock_guard lock(m_mutex);
        return m_failure;
    }

private:
    void run()
    {
        QByteArray last;
        while (!m_stop) {
            QFile file(m_path);
            // Often enough to meet every write, without taking a core from the audio.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!file.open(QIODevice::ReadOnly))
                continue; // not yet written
            const QByteArray text = file.readAll();
            ++m_reads;
            const ExpositionText parsed = ExpositionText::parse(text);
            if (!parsed.ok() || !parsed.has(QStringLiteral("airvault_up"))) {
                const std::lock_guard lock(m_mutex);
                m_failure = parsed.error + QStringLiteral(" in ") + QString::fromUtf8(text);
            }
            if (text != last)
                ++m_distinct;
            last = text;
        }
    }

    const QString m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_reads{0};
    std::atomic<int> m_distinct{0};
    std::mutex m_mutex;
    QString m_failure;
    std::thread m_thread;
};

} // namespace

class TestMetricsReal : public QObject
{
    Q_OBJECT

    PrivateMariaDb m_db;

    // Logger 1 records a tone from line 1 of `server`; the metrics go to `folder`.
    static std::unique_ptr<ProgramRig> recordingRig(const PrivateMariaDb &db, PrivatePulseServer &server,
                                                    const QString &folder)
    {
        if (!server.start()
            || !server.feed(1, QStringLiteral("sox"), PrivatePulseServer::sineArguments(440, 0.5, 440, 0.5)))
            return nullptr;
        auto rig = std::make_unique<ProgramRig>(db, 1, QStringLiteral(AIRVAULT_BIN_DIR),
                                                QStringLiteral("Monitor of Line_In_%1"));
        if (!rig->audioFlows(1))
            return nullptr;
        rig->engine().StartStopButton(1);
        QDir().mkpath(folder);
        rig->program->metrics().setSettings({folder});
        rig->program->metrics().start();
        return rig;
    }

    // Waits for the publisher's next write: what it wrote, parsed; nothing
    // when no write came or it failed.
    static std::optional<ExpositionText> nextWrite(ProgramRig &rig)
    {
        QSignalSpy written(&rig.program->metrics(), &MetricsPublisher::written);
        if (!written.wait(MetricsPublisher::IntervalMs + 5000) || !written.first().first().toBool())
            return std::nullopt;
        return ExpositionText::parse(readFile(rig.program->metrics().filePath()));
    }

    // Whether one of the next `writes` writes passes `test`.
    static bool someWrite(ProgramRig &rig, int writes, const std::function<bool(const ExpositionText &)> &test)
    {
        for (int i = 0; i < writes; ++i) {
            const std::optional<ExpositionText> written = nextWrite(rig);
            if (written && test(*written))
                return true;
        }
        return false;
    }

    // The next write that failed; false when a write succeeded or none came.
    static bool nextWriteFails(ProgramRig &rig)
    {
        QSignalSpy written(&rig.program->metrics(), &MetricsPublisher::written);
        return written.wait(MetricsPublisher::IntervalMs + 5000) && !written.first().first().toBool();
    }

private slots:
    void initTestCase() { QVERIFY2(m_db.start(), qPrintable(m_db.errorString())); }

    // node-exporter serves the program's series; the recorded seconds grow
    // by the time between two writes; a reader never sees half a file; a
    // clean exit says airvault_up 0.
    void scrapedThroughNodeExporter()
    {
        PrivatePulseServer server(1);
        QTemporaryDir metrics;
        std::unique_ptr<ProgramRig> rig = recordingRig(m_db, server, metrics.path());
        QVERIFY2(rig, qPrintable(server.errorString()));
        FileReader reader(rig->program->metrics().filePath());
        PrivateNodeExporter exporter(metrics.path());
        QVERIFY2(exporter.start(), qPrintable(exporter.errorString()));

        // The recording's first row is in: the database was reached.
        QVERIFY(someWrite(*rig, 2, [](const ExpositionText &w) {
            return w.value(QStringLiteral("airvault_database_up")) == 1.0;
        }));
        QElapsedTimer between;
        between.start();
        const ExpositionText first = ExpositionText::parse(exporter.scrape());
        QVERIFY2(first.ok(), qPrintable(first.error));
        QVERIFY(nextWrite(*rig));
        const qint64 elapsedMs = between.elapsed();
        const ExpositionText second = ExpositionText::parse(exporter.scrape());
        QVERIFY2(second.ok(), qPrintable(second.error));

        for (const ExpositionText *scraped : {&first, &second}) {
            QCOMPARE(scraped->value(QStringLiteral("airvault_up")), 1.0);
            QCOMPARE(scraped->value(QStringLiteral("airvault_logger_recording{logger=\"1\"}")), 1.0);
            QCOMPARE(scraped->value(QStringLiteral("airvault_logger_wanted{logger=\"1\"}")), 1.0);
            QCOMPARE(scraped->value(QStringLiteral("airvault_logger_wanted{logger=\"2\"}")), 0.0);
            QCOMPARE(scraped->value(QStringLiteral("airvault_logger_state{logger=\"1\",state=\"recording\"}")), 1.0);
            QCOMPARE(scraped->value(QStringLiteral("airvault_database_up")), 1.0);
            QVERIFY(!scraped->family(QStringLiteral("node_textfile_mtime_seconds")).isEmpty());
            // The collector reports a file it could not read with 1 here.
            const QMap<QString, double> errors = scraped->family(QStringLiteral("node_textfile_scrape_error"));
            for (double error : errors)
                QCOMPARE(error, 0.0);
        }
        const QString recorded = QStringLiteral("airvault_recorded_seconds_total{logger=\"1\"}");
        const double grown = second.value(recorded) - first.value(recorded);
        qInfo("recorded seconds %g -> %g over %lld ms between writes", first.value(recorded), second.value(recorded),
              elapsedMs);
        QVERIFY2(std::abs(grown - MetricsPublisher::IntervalMs / 1000.0) <= 1.0, qPrintable(QString::number(grown)));
        QVERIFY(first.has(QStringLiteral("airvault_level_dbfs{channel=\"left\",logger=\"1\"}")));
        // A 0.5 sine peaks near -6 dBFS.
        const double level = second.value(QStringLiteral("airvault_level_dbfs{channel=\"left\",logger=\"1\"}"));
        QVERIFY2(level > -9 && level < -3, qPrintable(QString::number(level)));
        // Loudness is measured: the 0.5 sine in both channels reads about -7 LUFS short-term.
        const double loudness = second.value(QStringLiteral("airvault_loudness_short_term_lufs{logger=\"1\"}"));
        QVERIFY2(loudness > -12 && loudness < -3, qPrintable(QString::number(loudness)));

        reader.stop();
        qInfo("reader parsed the file %d times, %d versions", reader.reads(), reader.distinct());
        QVERIFY2(reader.failure().isEmpty(), qPrintable(reader.failure()));
        QVERIFY(reader.reads() > 100);
        QVERIFY(reader.distinct() >= 2);

        rig->program->StopAllLoggers();
        const ExpositionText last = ExpositionText::parse(exporter.scrape());
        QCOMPARE(last.value(QStringLiteral("airvault_up")), 0.0);
        rig->finish();
    }

    // Silence shows from the write after it is detected until the write
    // after the sound came back; a killed encoder counts one restart.
    void silenceAndEncoderRestart()
    {
        PrivatePulseServer server(1);
        QTemporaryDir metrics;
        std::unique_ptr<ProgramRig> rig = recordingRig(m_db, server, metrics.path());
        QVERIFY2(rig, qPrintable(server.errorString()));
        AlertSettings alerts;
        alerts.SilenceSeconds = 5;
        rig->program->alerts().setSettings(alerts);
        const QString silence = QStringLiteral("airvault_silence{logger=\"1\"}");
        const QString silenceAlert = QStringLiteral("airvault_alert_active{kind=\"silence\",logger=\"1\"}");
        std::optional<ExpositionText> written = nextWrite(*rig);
        QVERIFY(written);
        QCOMPARE(written->value(silence), 0.0);

        QVERIFY(server.muteLine(1, true));
        QTRY_VERIFY_WITH_TIMEOUT(rig->program->alerts().isSilent(1), 15000);
        written = nextWrite(*rig);
        QVERIFY(written);
        QCOMPARE(written->value(silence), 1.0);
        QCOMPARE(written->value(silenceAlert), 1.0);

        QVERIFY(server.muteLine(1, false));
        QTRY_VERIFY_WITH_TIMEOUT(!rig->program->alerts().isSilent(1), 15000);
        written = nextWrite(*rig);
        QVERIFY(written);
        QCOMPARE(written->value(silence), 0.0);
        QVERIFY(!written->has(silenceAlert));

        const QString restarts = QStringLiteral("airvault_encoder_restarts_total{logger=\"1\"}");
        const double before = written->value(restarts);
        QCOMPARE(before, 0.0);
        const QString file = rig->engine().logger(1).session().Filename;
        const pid_t pid = pidOf(file);
        QVERIFY2(pid > 0, qPrintable(file));
        ::kill(pid, SIGKILL);
        QTRY_VERIFY(rig->engine().logger(1).session().Filename != file && rig->engine().logger(1).IsEncoderActive());
        written = nextWrite(*rig);
        QVERIFY(written);
        QCOMPARE(written->value(restarts), before + 1);
        QCOMPARE(written->value(QStringLiteral("airvault_logger_recording{logger=\"1\"}")), 1.0);
        QVERIFY(written->value(QStringLiteral("airvault_file_closed_timestamp_seconds{logger=\"1\"}"))
                > QDateTime::currentSecsSinceEpoch() - 30);
        rig->finish();
    }

    // A metrics folder that turns read-only is told once; once writable
    // again the file is fresh, and node-exporter serves it.
    void readOnlyFolderIsToldOnceAndWritingResumes()
    {
        QTemporaryDir base;
        const QString folder = base.filePath(QStringLiteral("textfile"));
        SmallFileSystem fs(folder, "1m");
        AIRVAULT_REQUIRE_ROOT_STEP(fs.mounted(), "mount a small file system");
        PrivatePulseServer server(1);
        std::unique_ptr<ProgramRig> rig = recordingRig(m_db, server, folder);
        QVERIFY2(rig, qPrintable(server.errorString()));
        PrivateNodeExporter exporter(folder);
        QVERIFY2(exporter.start(), qPrintable(exporter.errorString()));
        const std::optional<ExpositionText> before = nextWrite(*rig);
        QVERIFY(before);

        const QByteArray path = QFile::encodeName(folder);
        AIRVAULT_REQUIRE_ROOT_STEP(::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0,
                                   "make the folder read-only");
        QVERIFY(nextWriteFails(*rig));
        QVERIFY(nextWriteFails(*rig));
        const QStringList told = rig->lines().filter(QStringLiteral("Metrik Prometheus"));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QStringLiteral("tidak dapat ditulis")), qPrintable(told.first()));

        QVERIFY(::mount(nullptr, path.constData(), nullptr, MS_REMOUNT, "size=1m") == 0);
        const std::optional<ExpositionText> after = nextWrite(*rig);
        QVERIFY(after);
        const QString recorded = QStringLiteral("airvault_recorded_seconds_total{logger=\"1\"}");
        QVERIFY(after->value(recorded) >= before->value(recorded) + 40);
        QCOMPARE(rig->lines().filter(QStringLiteral("Metrik Prometheus")).size(), 2);
        QCOMPARE(ExpositionText::parse(exporter.scrape()).value(recorded), after->value(recorded));
        rig->finish();
    }

    // While the database is away: down, and the recording log's writes wait;
    // both come back with it.
    void databaseStoppedAndBack()
    {
        PrivatePulseServer server(1);
        QTemporaryDir metrics;
        std::unique_ptr<ProgramRig> rig = recordingRig(m_db, server, metrics.path());
        QVERIFY2(rig, qPrintable(server.errorString()));
        const auto reachedWithNothingWaiting = [](const ExpositionText &w) {
            return w.value(QStringLiteral("airvault_database_up")) == 1.0
                   && w.value(QStringLiteral("airvault_database_queue_rows")) == 0.0;
        };
        QVERIFY(someWrite(*rig, 2, reachedWithNothingWaiting));

        QVERIFY2(m_db.stop(), qPrintable(m_db.errorString()));
        // The next duration fails and waits; a write after that tells it.
        QVERIFY(someWrite(*rig, 4, [](const ExpositionText &w) {
            return w.value(QStringLiteral("airvault_database_up")) == 0.0
                   && w.value(QStringLiteral("airvault_database_queue_rows")) > 0;
        }));
        QVERIFY2(m_db.start(), qPrintable(m_db.errorString()));
        QVERIFY(someWrite(*rig, 4, reachedWithNothingWaiting));
        rig->finish();
    }
};

QTEST_MAIN(TestMetricsReal)
#include "tst_metricsreal.moc"
