/*
 * Tests ArchiveQueue, which runs a configured archive command for each closed recording through an
 * ArchiveCommandRunner. It retries failures after a pause supplied by a RetryPause function and
 * keeps its state in a file, so waiting and archived files survive a restart. ScriptedRunner
 * stands in for the command with a list of outcomes and records each call's arguments and
 * environment. Fixture writes recordings under a temporary folder and records the failure count
 * each pause was asked for. Tests wait on the fileArchived and logLine signals through QSignalSpy.
 */
#include "retention/ArchiveCommandRunner.h"
#include "retention/ArchiveQueue.h"
#include "retention/LedgerFileIndex.h"
#include "support/RecordingTree.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <mutex>

namespace {

// Answers from a script of outcomes (the last repeats) and keeps every call.
class ScriptedRunner : public ArchiveCommandRunner
{
public:
    // One recorded invocation, as the queue built it.
    struct Call
    {
        QStringList arguments;
        QMap<QString, QString> environment;
    };

    explicit ScriptedRunner(QList<bool> script) : m_script(std::move(script)) {}

    Outcome run(const QStringList &arguments, const QMap<QString, QString> &environment) override
    {
        // The mutex lets run and calls be used from different threads without racing on the lists.
        std::lock_guard lock(m_mutex);
        m_calls.append({arguments, environment});
        // Outcomes are taken from the front until one remains, which then repeats: {false, false,
        // false, true} gives three failures, then success for every later call.
        const bool ok = m_script.size() > 1 ? m_script.takeFirst() : m_script.first();
        // A failed outcome carries this text, which then appears in the queue's failure log line.
        return {ok, ok ? QString() : QStringLiteral("status keluar 1")};
    }
    // Every run returns at once, so there is never anything to cancel.
    void cancel() override {}
    QList<Call> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    mutable std::mutex m_mutex;
    QList<bool> m_script;
    QList<Call> m_calls;
};

struct Fixture
{
    QTemporaryDir dir;
    QString rec = dir.path() + QStringLiteral("/rec1");
    QString state = dir.path() + QStringLiteral("/archive.state");
    QList<int> pauses; // the failures counts the pause was asked for

    ArchiveQueue::RetryPause pause()
    {
        // A 1 ms pause keeps the retries fast while still recording which failure count each pause
        // was for.
        return [this](int failures) {
            pauses.append(failures);
            return std::chrono::milliseconds(1);
        };
    }
    QString file(const QString &relative) const
    {
        // Writes the relative path itself as the file's contents and returns the full path.
        RecordingTree::writeFile(rec + QLatin1Char('/') + relative, relative.toUtf8());
        return rec + QLatin1Char('/') + relative;
    }
};

} // namespace

class TestArchiveQueue : public QObject
{
    Q_OBJECT

private slots:
    void commandLineAndEnvironmentNameTheFile()
    {
        // {file}, {logger} and {name} are filled in, and the quoted part containing a space stays
        // a single argument.
        QCOMPARE(ArchiveQueue::arguments(QStringLiteral("rclone copyto {file} \"s3 remote:bucket/logger{logger}/{name}\""),
                                         QStringLiteral("/rec/2026-12-12/2_14-00-00.mp3"),
                                         QStringLiteral("2026-12-12/2_14-00-00.mp3"), 2),
                 (QStringList{QStringLiteral("rclone"), QStringLiteral("copyto"),
                              QStringLiteral("/rec/2026-12-12/2_14-00-00.mp3"),
                              QStringLiteral("s3 remote:bucket/logger2/2026-12-12/2_14-00-00.mp3")}));
    }

    void thePauseGrowsToAnHour()
    {
        using std::chrono::milliseconds;
        // The pause doubles from 30 s with each failure and is capped at one hour: 3 failures give
        // 120 s, and 8 or 1000 give 3600 s.
        QCOMPARE(ArchiveQueue::defaultPause(1), milliseconds(30'000));
        QCOMPARE(ArchiveQueue::defaultPause(2), milliseconds(60'000));
        QCOMPARE(ArchiveQueue::defaultPause(3), milliseconds(120'000));
        QCOMPARE(ArchiveQueue::defaultPause(8), milliseconds(3'600'000));
        QCOMPARE(ArchiveQueue::defaultPause(1000), milliseconds(3'600'000));
    }

    void aCommandThatFailsThreeTimesIsRetriedUntilItSucceeds()
    {
        Fixture f;
        const QString path = f.file(QStringLiteral("2026-12-12/1_14-00-00.mp3"));
        ScriptedRunner runner({false, false, false, true});
        ArchiveQueue queue(f.state, runner, f.pause());
        queue.setCommand(QStringLiteral("copy {file}"));
        QSignalSpy archived(&queue, &ArchiveQueue::fileArchived);
        QSignalSpy lines(&queue, &ArchiveQueue::logLine);
        const QString ledgerLine = QStringLiteral(R"({"event":"close","logger":1,"file":"2026-12-12/1_14-00-00.mp3"})");
        queue.fileClosed(1, f.rec, QStringLiteral("2026-12-12/1_14-00-00.mp3"), ledgerLine);
        QVERIFY(archived.wait(10000));
        QCOMPARE(archived.first().first().toString(), path);
        QVERIFY(queue.archived(path));
        QCOMPARE(queue.waiting(), 0);
        // Three failures before the success, with pauses asked for after failures 1, 2 and 3.
        QCOMPARE(queue.failures(), 3u);
        QCOMPARE(f.pauses, (QList<int>{1, 2, 3}));
        const QList<ScriptedRunner::Call> calls = runner.calls();
        QCOMPARE(calls.size(), 4);
        QCOMPARE(calls.last().arguments, (QStringList{QStringLiteral("copy"), path}));
        // The environment carries the full path, the relative name, the logger number and the
        // ledger line given to fileClosed.
        QCOMPARE(calls.last().environment.value(QStringLiteral("AIRVAULT_FILE")), path);
        QCOMPARE(calls.last().environment.value(QStringLiteral("AIRVAULT_NAME")), QStringLiteral("2026-12-12/1_14-00-00.mp3"));
        QCOMPARE(calls.last().environment.value(QStringLiteral("AIRVAULT_LOGGER")), QStringLiteral("1"));
        QCOMPARE(calls.last().environment.value(QStringLiteral("AIRVAULT_LEDGER_LINE")), ledgerLine);
        // Four log lines: one per failure plus the final success line.
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines.at(0).first().toString().startsWith(QStringLiteral("Arsip: %1 gagal (status keluar 1)").arg(path)),
                 qPrintable(lines.at(0).first().toString()));
        QCOMPARE(lines.at(3).first().toString(), QStringLiteral("Arsip: %1 berhasil setelah 3 kali gagal").arg(path));
    }

    // What waited when the program ended is tried at the next start, and a
    // success is remembered; files it never saw close are found.
    void stateIsKeptAcrossRestarts()
    {
        Fixture f;
        const QString waiting = f.file(QStringLiteral("2026-12-12/1_13-00-00.mp3"));
        const QString done = f.file(QStringLiteral("2026-12-12/1_12-00-00.mp3"));
        {
            // The first call succeeds, marking "done" archived, and every later call fails, so
            // "waiting" stays queued.
            ScriptedRunner runner({true, false});
            ArchiveQueue queue(f.state, runner, f.pause());
            queue.setCommand(QStringLiteral("copy {file}"));
            QSignalSpy archived(&queue, &ArchiveQueue::fileArchived);
            QSignalSpy lines(&queue, &ArchiveQueue::logLine);
            queue.fileClosed(1, f.rec, QStringLiteral("2026-12-12/1_12-00-00.mp3"));
            QVERIFY(archived.wait(10000));
            queue.fileClosed(1, f.rec, QStringLiteral("2026-12-12/1_13-00-00.mp3"), QStringLiteral("{\"x\":1}"));
            // Leaving this block destroys the queue, and only the state file carries what it knew.
            QVERIFY(lines.wait(10000)); // its first failure
        }
        // Closed while the program was down (or as it crashed), and one
        // begun after the start, which fileClosed will bring.
        const QString missed = f.file(QStringLiteral("2026-12-12/1_14-00-00.mp3"));
        const QString older = f.file(QStringLiteral("2026-12-11/1_23-00-00.mp3"));
        f.file(QStringLiteral("2026-12-12/1_15-00-00.mp3"));
        f.file(QStringLiteral("2026-12-12/2_14-00-00.mp3")); // another logger's

        ScriptedRunner runner({true});
        LedgerFileIndex ledger;
        // A new queue reads the same state file and knows what was archived before.
        ArchiveQueue queue(f.state, runner, f.pause());
        QVERIFY(queue.archived(done));
        QVERIFY(!queue.archived(waiting));
        QSignalSpy archived(&queue, &ArchiveQueue::fileArchived);
        // Resume scans logger 1's folder with the given time. The file begun at that time and the
        // file of logger 2 are not picked up, while older unseen files are.
        queue.resume({{1, f.rec, 0}}, ledger, QDateTime(QDate(2026, 12, 12), QTime(15, 0, 0)));
        queue.setCommand(QStringLiteral("copy {file}"));
        QTRY_COMPARE(archived.size(), 3);
        QCOMPARE(queue.waiting(), 0);
        QStringList files;
        for (const ScriptedRunner::Call &call : runner.calls())
            files.append(call.environment.value(QStringLiteral("AIRVAULT_FILE")));
        // The file still waiting from before goes first, then the found files, oldest first.
        QCOMPARE(files, (QStringList{waiting, older, missed}));
        // The ledger line from the earlier run was kept in the state file.
        QCOMPARE(runner.calls().first().environment.value(QStringLiteral("AIRVAULT_LEDGER_LINE")), QStringLiteral("{\"x\":1}"));
    }
};

QTEST_GUILESS_MAIN(TestArchiveQueue)
#include "tst_archivequeue.moc"
