/*
 * Runs the archive through real programs: ExternalArchiveRunner runs rclone copyto into a local
 * folder used as the remote, and every copy is compared byte by byte with its source. The command
 * is then changed to false so that one file fails to archive. Finally, a RetentionPass with
 * ArchiveRequired deletes old recordings only where queue.archived says they were archived. The
 * test is skipped when rclone is not on the path.
 */
#include "retention/ArchiveQueue.h"
#include "retention/ExternalArchiveRunner.h"
#include "retention/LedgerFileIndex.h"
#include "retention/RetentionPass.h"
#include "support/RecordingTree.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The archive through real programs: rclone's local backend as the remote,
// and a command that fails.
class TestArchiveRclone : public QObject
{
    Q_OBJECT

private slots:
    void eachClosedFileIsCopiedAndOnlyArchivedFilesGo()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("rclone")).isEmpty())
            QSKIP("rclone is not installed (scripts/install-deps.sh installs it)");
        QTemporaryDir dir;
        const QString rec = dir.path() + QStringLiteral("/rec1");
        const QString remote = dir.path() + QStringLiteral("/remote");
        // Points rclone at a config file inside the temporary folder; a plain local path as the
        // destination needs no remote defined there.
        qputenv("RCLONE_CONFIG", QFile::encodeName(dir.path() + QStringLiteral("/rclone.conf")));

        ExternalArchiveRunner runner;
        ArchiveQueue queue(dir.path() + QStringLiteral("/archive.state"), runner,
                           [](int) { return std::chrono::milliseconds(1); });
        queue.setCommand(QStringLiteral("rclone copyto {file} \"%1/logger{logger}/{name}\"").arg(remote));
        QSignalSpy archived(&queue, &ArchiveQueue::fileArchived);

        const QStringList names = {QStringLiteral("2024-01-01/1_00-00-00.mp3"),
                                   QStringLiteral("2024-01-01/1_01-00-00.mp3"),
                                   QStringLiteral("2024-01-02/1_00-00-00-2.m4a")};
        for (const QString &name : names) {
            QVERIFY(RecordingTree::writeFile(rec + QLatin1Char('/') + name, QByteArray(70000, name.at(12).toLatin1())));
            // Each file is written completely before the queue is told it closed, and its archive
            // is awaited before the next file is written.
            queue.fileClosed(1, rec, name);
            const qsizetype before = archived.size();
            QVERIFY(archived.size() > before || archived.wait(30000));
        }
        for (const QString &name : names) {
            QFile copy(remote + QStringLiteral("/logger1/") + name);
            QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(copy.fileName()));
            QFile original(rec + QLatin1Char('/') + name);
            QVERIFY(original.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), original.readAll());
        }

        // The remote refuses the next file.
        const QString refused = QStringLiteral("2024-01-02/1_01-00-00.mp3");
        QVERIFY(RecordingTree::writeFile(rec + QLatin1Char('/') + refused, "x"));
        // false exits with status 1, which the failure log line reports.
        queue.setCommand(QStringLiteral("false"));
        QSignalSpy lines(&queue, &ArchiveQueue::logLine);
        queue.fileClosed(1, rec, refused);
        QVERIFY(lines.wait(30000));
        QVERIFY2(lines.first().first().toString().contains(QStringLiteral("Perintah false gagal dengan status 1")),
                 qPrintable(lines.first().first().toString()));

        // Required: by age and by the guard, only what was archived goes.
        RetentionSettings settings;
        // All recordings are years older than the pass date, so age alone makes every one of them
        // a candidate.
        settings.KeepDays = 30;
        settings.MinimumDays = 30;
        settings.ArchiveRequired = true;
        LedgerFileIndex ledger;
        RetentionPass::Hooks hooks;
        hooks.ledger = &ledger;
        hooks.archive = &queue;
        hooks.log = [](const QString &) {};
        // An absurd rate puts the guard to work as well.
        RetentionPass(settings, hooks).run({{1, rec, 1e12}}, QDate(2026, 12, 13));
        for (const QString &name : names)
            QVERIFY(!QFile::exists(rec + QLatin1Char('/') + name));
        // The refused file survives both the age rule and the guard, because ArchiveRequired keeps
        // any file that queue.archived does not report.
        QVERIFY(QFile::exists(rec + QLatin1Char('/') + refused));
        QVERIFY(!queue.archived(rec + QLatin1Char('/') + refused));
    }
};

QTEST_GUILESS_MAIN(TestArchiveRclone)
#include "tst_archiverclone.moc"
