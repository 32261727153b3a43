#pragma once

#include "platform/TaskQueue.h"
#include "retention/ArchiveCommandRunner.h"
#include "retention/ArchiveRecord.h"
#include "retention/RetentionLogger.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

class LedgerIndex;

// [Archive] Command, run once for every file a logger closes, on a worker of
// its own, one command at a time. The command line is split like an encoder's
// (double quotes around blanks); {file}, {name} and {logger} in an argument
// become the file's full path, its name relative to the record folder and
// the logger's number, and the environment carries the same as AIRVAULT_FILE,
// AIRVAULT_NAME and AIRVAULT_LOGGER, with the file's ledger line as
// AIRVAULT_LEDGER_LINE when there is one. A command that fails is tried again
// after a pause that grows with each failure.
//
// The state file keeps what is waiting and what was archived, so a restart
// forgets nothing: a file whose command had not yet succeeded is tried again,
// and resume() also finds files the program never saw close (it was down or
// crashed): every own file of the loggers' record folders that is neither
// archived nor waiting, oldest first.
//
// Thread rules: construct, call and destroy on the main thread, signals are
// emitted there; archived() answers any thread. The worker runs the commands
// and the start-up search and touches nothing else. `runner` must outlive this.
class ArchiveQueue : public QObject, public ArchiveRecord
{
    Q_OBJECT
public:
    // Pause before the next try after the `failures`th failure in a row.
    using RetryPause = std::function<std::chrono::milliseconds(int failures)>;
    // 30 s, doubling, at most an hour.
    static std::chrono::milliseconds defaultPause(int failures);

    ArchiveQueue(QString stateFile, ArchiveCommandRunner &runner, RetryPause pause = defaultPause,
                 QObject *parent = nullptr);
    // Ends the command that runs (the runner's cancel()) and the worker;
    // what waits stays in the state file for the next start.
    ~ArchiveQueue() override;

    // The command line; empty stops archiving new files.
    void setCommand(const QString &command);

    // At start-up, before the loggers start: files closed while the program
    // was down (see above) join the queue, found on the worker.
    // Files started at `startedAt` or later are left for fileClosed().
    // `ledger` must outlive this object.
    void resume(const QList<RetentionLogger> &loggers, const LedgerIndex &ledger, const QDateTime &startedAt);

    // A logger closed a file; `relativeName` as the recording log has it.
    void fileClosed(int logger, const QString &recordFolder, const QString &relativeName,
                    const QString &ledgerLine = QString());

    bool archived(const QString &fullPath) const override;
    // Files waiting for a command that succeeds.
    int waiting() const;
    // Commands that failed since the start; any thread.
    std::uint64_t failures() const { return m_failures; }

    // The command's arguments for one file.
    static QStringList arguments(const QString &command, const QString &fullPath, const QString &relativeName,
                                 int logger);

signals:
    void logLine(const QString &line);
    // The command succeeded for the file.
    void fileArchived(const QString &fullPath);

private:
    struct Job
    {
        int logger = 0;
        QString recordFolder;
        QString relativeName;
        QString ledgerLine;
        int failures = 0;
        std::chrono::steady_clock::time_point due;

        QString fullPath() const { return recordFolder + QLatin1Char('/') + relativeName; }
    };

    struct Resume
    {
        QList<RetentionLogger> loggers;
        const LedgerIndex *ledger = nullptr;
        QDateTime startedAt;
    };
    // What the start-up search found.
    struct Missed
    {
        QStringList problems;
        QList<Job> jobs;
    };

    void load();
    void append(const QByteArray &line);
    static QByteArray pendingLine(const Job &job);
    void enqueue(const Job &job);
    // Starts the start-up search or the job that is due, unless one runs;
    // a job due later arms the retry timer.
    void pump();
    void finishJob(Job job, bool missing, const ArchiveCommandRunner::Outcome &outcome);
    // The worker.
    static Missed findMissed(const Resume &resume);

    const QString m_stateFile;
    ArchiveCommandRunner &m_runner;
    const RetryPause m_pause;

    QString m_command;
    QList<Job> m_jobs;
    QSet<QString> m_waiting; // full paths of m_jobs and the job that runs
    mutable std::mutex m_doneMutex;
    QSet<QString> m_done; // under m_doneMutex
    std::optional<Resume> m_resume; // the start-up search, once
    bool m_running = false;
    QTimer m_retry;
    // Last, so it goes first: the command that runs ends while what it reports to is there.
    TaskQueue m_tasks;
    std::atomic<std::uint64_t> m_failures{0};
};
