#include "metrics/MetricsFormatter.h"
#include "metrics/MetricsPublisher.h"
#include "metrics/MetricsSettings.h"
#include "support/ExpositionText.h"

#include <QtTest>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestMetricsPublisher : public QObject
{
    Q_OBJECT
private slots:
    // [Metrics] TextfileDir: a value is taken as it is, empty turns the
    // metrics off in silence; without the key the default folder is used when
    // the program may write there, else the metrics are off with one line.
    void settings_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("defaultExists");
        QTest::addColumn<QString>("expected"); // "default" for the default folder
        QTest::addColumn<int>("lines");
        QTest::newRow("no key, default there") << QByteArray() << true << QStringLiteral("default") << 0;
        QTest::newRow("no key, no default") << QByteArray() << false << QString() << 1;
        QTest::newRow("other key") << QByteArray("[Metrics]\nOther=1\n") << false << QString() << 1;
        QTest::newRow("empty") << QByteArray("[Metrics]\nTextfileDir=\n") << true << QString() << 0;
        QTest::newRow("own folder") << QByteArray("[Metrics]\nTextfileDir=/srv/metrik\n") << true
                                    << QStringLiteral("/srv/metrik") << 0;
    }
    void settings()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, defaultExists);
        QFETCH(QString, expected);
        QFETCH(int, lines);
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("config.ini"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
        file.close();
        const QString defaultDir = dir.filePath(QStringLiteral("node-exporter"));
        if (defaultExists)
            QVERIFY(QDir().mkpath(defaultDir));
        QStringList log;
        const MetricsSettings settings = MetricsSettings::load(config, &log, defaultDir);
        QCOMPARE(settings.TextfileDir, expected == QLatin1String("default") ? defaultDir : expected);
        QCOMPARE(settings.enabled(), !settings.TextfileDir.isEmpty());
        QCOMPARE(log.size(), lines);
        if (lines > 0)
            QVERIFY(log.first().contains(defaultDir));
    }

    // The file is the formatter's text, readable by node-exporter's own
    // user, and no temporary file is left beside it.
    void writesThroughRename()
    {
        QTemporaryDir dir;
        MetricsSnapshot snapshot;
        snapshot.version = QStringLiteral("9.9");
        snapshot.databaseQueueRows = 17;
        int taken = 0;
        MetricsPublisher publisher([&snapshot, &taken] {
            ++taken;
            return snapshot;
        });
        publisher.setSettings({dir.path()});
        QSignalSpy written(&publisher, &MetricsPublisher::written);
        publisher.start();
        QVERIFY(written.wait(5000));
        QCOMPARE(written.first().first().toBool(), true);
        const QString path = dir.filePath(MetricsPublisher::FileName);
        QCOMPARE(publisher.filePath(), path);
        QCOMPARE(readFile(path), MetricsFormatter::format(snapshot));
        QVERIFY(QFile::permissions(path) & QFile::ReadOther);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{MetricsPublisher::FileName});

        // A clean exit leaves airvault_up 0, the build, and nothing it had to ask for.
        QCOMPARE(taken, 1);
        publisher.finish(std::chrono::seconds(5));
        QCOMPARE(taken, 1);
        const ExpositionText last = ExpositionText::parse(readFile(path));
        QVERIFY(last.ok());
        QCOMPARE(last.value(QStringLiteral("airvault_up")), 0.0);
        QCOMPARE(last.value(QStringLiteral("airvault_build_info{version=\"9.9\"}")), 1.0);
        QVERIFY(!last.has(QStringLiteral("airvault_database_queue_rows")));
    }

    // A folder that cannot be written is told once, however many writes
    // fail; once it is back the file is written again, and that is told.
    void unwritableOnceThenResumes()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("textfile"));
        int rows = 0;
        MetricsPublisher publisher([&rows] {
            MetricsSnapshot s;
            s.databaseQueueRows = rows;
            return s;
        });
        publisher.setSettings({folder});
        QStringList lines;
        connect(&publisher, &MetricsPublisher::logLine, this, [&lines](const QString &line) { lines.append(line); });
        QSignalSpy written(&publisher, &MetricsPublisher::written);
        for (int i = 0; i < 3; ++i) {
            publisher.publish();
            QVERIFY(written.wait(5000));
            QCOMPARE(written.takeFirst().first().toBool(), false);
        }
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(folder), qPrintable(lines.first()));

        QVERIFY(QDir().mkpath(folder));
        rows = 4;
        publisher.publish();
        QVERIFY(written.wait(5000));
        QCOMPARE(written.takeFirst().first().toBool(), true);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.last().contains(QStringLiteral("ditulis lagi")));
        const ExpositionText fresh = ExpositionText::parse(readFile(publisher.filePath()));
        QCOMPARE(fresh.value(QStringLiteral("airvault_database_queue_rows")), 4.0);
    }

    // A write still waiting on its disk: the next one is let go rather than
    // queued behind it, so a hung folder piles nothing up.
    void skipsWhileAWriteWaits()
    {
        QTemporaryDir dir;
        int taken = 0;
        MetricsPublisher publisher(
            [&taken] {
                ++taken;
                return MetricsSnapshot();
            },
            TaskQueue::Mode::Deferred);
        publisher.setSettings({dir.path()});
        QSignalSpy written(&publisher, &MetricsPublisher::written);
        publisher.publish();
        publisher.publish();
        publisher.publish();
        QCOMPARE(taken, 1);
        QVERIFY(written.isEmpty());
        publisher.finish(std::chrono::milliseconds(0)); // the timer never ran: nothing more
        QCOMPARE(taken, 1);
    }

    // Off: nothing is taken, nothing written.
    void offWritesNothing()
    {
        int taken = 0;
        MetricsPublisher publisher([&taken] {
            ++taken;
            return MetricsSnapshot();
        });
        publisher.start();
        publisher.publish();
        publisher.finish(std::chrono::seconds(1));
        QCOMPARE(taken, 0);
        QVERIFY(publisher.filePath().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMetricsPublisher)
#include "tst_metricspublisher.moc"
