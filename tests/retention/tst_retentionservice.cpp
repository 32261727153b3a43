/*
 * Checks that RetentionService runs passes on its own thread and how it handles requests made
 * while a pass runs. HeldLedger stops the pass inside its first ledger read, so a test can look at
 * the service while a pass is known to be running and then let it go. The first test times
 * afterCut over a tree of 10,000 files and checks what the pass removed and logged. The second
 * makes several requests against a held pass and checks how many passes follow and of which kind.
 */
#include "retention/LedgerFileIndex.h"
#include "retention/RetentionService.h"
#include "support/RecordingTree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <future>
#include <mutex>

namespace {

const QDate Today(2026, 12, 13);

// Holds the pass at its first ledger until the test lets it go.
class HeldLedger : public LedgerFileIndex
{
public:
    std::promise<void> go;
    // A shared future lets every ledger read wait on the same release; once go is set, later reads
    // pass straight through.
    std::shared_future<void> released = go.get_future().share();
    mutable std::promise<void> entered;
    mutable std::once_flag first;

    QSet<QString> filesOf(const QString &ledgerFile, int logger) const override
    {
        // A promise can be set only once, so only the first read reports entering.
        std::call_once(first, [this] { entered.set_value(); });
        released.wait();
        return LedgerFileIndex::filesOf(ledgerFile, logger);
    }
};

} // namespace

class TestRetentionService : public QObject
{
    Q_OBJECT

private slots:
    // The call made after a cut hands the pass over and returns; the pass
    // over 10,000 files runs on the retention thread meanwhile.
    void thePassOverTenThousandFilesRunsOnItsOwnThread()
    {
        QTemporaryDir dir;
        const QString rec = dir.path();
        int files = 0;
        int old = 0;
        // With 24 files a day, ages 0 to 415 are full and age 416 gets 16 files. Old files are
        // those older than 30 days: 385 × 24 + 16 = 9256.
        for (int age = 0; files < 10000; ++age) {
            const QDate day = Today.addDays(-age);
            const QString folder = rec + QLatin1Char('/') + day.toString(QStringLiteral("yyyy-MM-dd"));
            QDir().mkpath(folder);
            for (int hour = 0; hour < 24 && files < 10000; ++hour, ++files) {
                // Each file is opened and closed empty, which is why the expected line reports 0
                // byte.
                QFile file(folder + QStringLiteral("/1_%1-00-00.mp3").arg(hour, 2, 10, QLatin1Char('0')));
                QVERIFY(file.open(QIODevice::WriteOnly));
                old += age > 30 ? 1 : 0;
            }
        }
        // The tree's only ledger, and an empty one: the pass holds when it reads it.
        RecordingTree::writeLedger(rec + QStringLiteral("/2026-12-13"), Today, {});

        HeldLedger ledger;
        RetentionService service(ledger, nullptr, std::chrono::milliseconds(0));
        RetentionSettings settings;
        settings.KeepDays = 30;
        settings.MinimumDays = 30;
        service.setSettings(settings);
        QSignalSpy lines(&service, &RetentionService::logLine);
        QSignalSpy finished(&service, &RetentionService::passFinished);

        QElapsedTimer call;
        call.start();
        service.afterCut({{1, rec, 16000}}, Today);
        const qint64 callNs = call.nsecsElapsed();
        // The pass waits at its first ledger: it cannot have ended.
        QCoreApplication::processEvents();
        QCOMPARE(finished.size(), 0);
        QCOMPARE(service.deletedFiles(), 0u);
        ledger.go.set_value();

        QVERIFY(finished.wait(120000));
        // The first argument is true for a pass started by afterCut; the second test shows
        // checkDisk gives false.
        QCOMPARE(finished.first().at(0).toBool(), true);
        QCOMPARE(service.deletedFiles(), std::uint64_t(old));
        QCOMPARE(lines.size(), 1);
        const QString line = lines.first().first().toString();
        // Files 30 days old are not older than 30 days, so that day is the oldest kept.
        QVERIFY2(line.startsWith(QStringLiteral("Retensi logger 1: %1 file (0 byte) dihapus, hari tertua yang disimpan %2")
                                     .arg(old)
                                     .arg(Today.addDays(-30).toString(QStringLiteral("yyyy-MM-dd")))),
                 qPrintable(line));
        qInfo("afterCut returned in %.3f ms; the pass over 10000 files took %lld ms", double(callNs) / 1e6,
              finished.first().at(1).toLongLong());
    }

    // Requests made while a pass runs wait for it; the newer replaces the
    // older, and a full pass includes the guard's.
    void requestsWaitAndTheNewestCounts()
    {
        QTemporaryDir dir;
        const QString rec = dir.path();
        RecordingTree::writeLedger(rec + QStringLiteral("/2026-12-13"), Today, {});
        HeldLedger ledger;
        RetentionService service(ledger, nullptr, std::chrono::milliseconds(0));
        QSignalSpy finished(&service, &RetentionService::passFinished);
        service.afterCut({{1, rec, 0}}, Today);
        // Waits until the pass is inside the ledger, so the next three requests arrive while it
        // runs.
        ledger.entered.get_future().wait();
        service.checkDisk({{1, rec, 0}}, Today);
        service.afterCut({{1, rec, 0}}, Today);
        service.checkDisk({{1, rec, 0}}, Today);
        ledger.go.set_value();
        // The three waiting requests become a single pass, and a full one, because an afterCut was
        // among them.
        QTRY_COMPARE(finished.size(), 2);
        // Nothing else was queued: the next pass is the guard asked for now.
        service.checkDisk({{1, rec, 0}}, Today);
        QTRY_COMPARE(finished.size(), 3);
        const QList<bool> kinds = {finished.at(0).at(0).toBool(), finished.at(1).at(0).toBool(),
                                   finished.at(2).at(0).toBool()};
        QCOMPARE(kinds, (QList<bool>{true, true, false}));
    }
};

QTEST_GUILESS_MAIN(TestRetentionService)
#include "tst_retentionservice.moc"
