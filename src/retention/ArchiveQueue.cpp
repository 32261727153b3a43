/*
 * Queues closed recordings for an external archive command and persists the queue in a
 * tab-separated state file. The constructor loads that file; fileClosed() and the start-up search
 * feed enqueue(), which writes a pending line and calls pump(). pump() posts either the search or
 * the earliest due job to the worker, and the continuation clears m_running, runs finishJob() and
 * pumps again, so only one task is ever in flight. finishJob() appends a done line or requeues the
 * job with a later due time from the pause function.
 */
#include "ArchiveQueue.h"

#include "platform/CommandLine.h"
#include "retention/ArchiveCommandRunner.h"
#include "retention/RecordFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace {

// Percent-encoding leaves no tab or newline in a field, so each record stays one line whose tab
// split load() can trust.
QByteArray field(const QString &text)
{
    return text.toUtf8().toPercentEncoding();
}

QString unfield(const QByteArray &encoded)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded));
}

} // namespace

std::chrono::milliseconds ArchiveQueue::defaultPause(int failures)
{
    // Failures 0 and 1 both give 30 s, the 3rd gives 30 s · 4 = 120 s, and from the 8th on the
    // hour cap holds.
    const int shift = std::min(failures - 1, 7); // 30 s · 2^7 > 1 h
    return std::min(std::chrono::milliseconds(30'000) * (1 << std::max(shift, 0)),
                    std::chrono::milliseconds(3'600'000));
}

ArchiveQueue::ArchiveQueue(QString stateFile, ArchiveCommandRunner &runner, RetryPause pause, QObject *parent)
    : QObject(parent)
    , m_stateFile(std::move(stateFile))
    , m_runner(runner)
    , m_pause(std::move(pause))
    , m_tasks(TaskQueue::Mode::OwnThread, "archive")
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &ArchiveQueue::pump);
    load();
}

ArchiveQueue::~ArchiveQueue()
{
    m_runner.cancel();
}

void ArchiveQueue::setCommand(const QString &command)
{
    m_command = command;
    pump();
}

QStringList ArchiveQueue::arguments(const QString &command, const QString &fullPath, const QString &relativeName,
                                    int logger)
{
    QStringList arguments = CommandLine::split(command);
    // Placeholders are replaced after splitting, so a path with blanks stays inside its one
    // argument.
    for (QString &argument : arguments) {
        argument.replace(QLatin1String("{file}"), fullPath)
            .replace(QLatin1String("{name}"), relativeName)
            .replace(QLatin1String("{logger}"), QString::number(logger));
    }
    return arguments;
}

QByteArray ArchiveQueue::pendingLine(const Job &job)
{
    // Five tab-separated fields, the count load() checks for.
    return "pending\t" + QByteArray::number(job.logger) + '\t' + field(job.recordFolder) + '\t'
           + field(job.relativeName) + '\t' + field(job.ledgerLine);
}

// The state file: "pending" lines for files whose command has not succeeded,
// "done" lines for those archived. Rewritten at start-up without what was
// archived and has since been deleted; appended to afterwards.
void ArchiveQueue::load()
{
    QFile file(m_stateFile);
    QMap<QString, Job> pending;
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            const QList<QByteArray> parts = file.readLine().trimmed().split('\t');
            // A done line removes an earlier pending line of the same path and keeps later ones
            // out, so a path whose command succeeded is not queued again.
            if (parts.size() == 2 && parts[0] == "done") {
                const QString path = unfield(parts[1]);
                m_done.insert(path);
                pending.remove(path);
            } else if (parts.size() == 5 && parts[0] == "pending") {
                Job job;
                job.logger = parts[1].toInt();
                job.recordFolder = unfield(parts[2]);
                job.relativeName = unfield(parts[3]);
                job.ledgerLine = unfield(parts[4]);
                if (!m_done.contains(job.fullPath()))
                    pending.insert(job.fullPath(), job);
            }
        }
        file.close();
    }
    // QSaveFile replaces the old file only on commit(), so an interrupted rewrite leaves the old
    // state in place.
    QSaveFile out(m_stateFile);
    if (!out.open(QIODevice::WriteOnly))
        return;
    for (auto it = m_done.begin(); it != m_done.end();) {
        // Done entries whose file no longer exists are dropped from disk and from m_done.
        if (QFileInfo::exists(*it)) {
            out.write("done\t" + field(*it) + '\n');
            ++it;
        } else {
            it = m_done.erase(it);
        }
    }
    for (const Job &job : std::as_const(pending)) {
        out.write(pendingLine(job) + '\n');
        m_jobs.append(job);
        m_waiting.insert(job.fullPath());
    }
    out.commit();
}

void ArchiveQueue::append(const QByteArray &line)
{
    QFile file(m_stateFile);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line + '\n');
}

void ArchiveQueue::resume(const QList<RetentionLogger> &loggers, const LedgerIndex &ledger,
                          const QDateTime &startedAt)
{
    // Only stored: pump() starts the search once no task runs and a command is set.
    m_resume = Resume{loggers, &ledger, startedAt};
    pump();
}

void ArchiveQueue::fileClosed(int logger, const QString &recordFolder, const QString &relativeName,
                              const QString &ledgerLine)
{
    Job job;
    job.logger = logger;
    job.recordFolder = recordFolder;
    job.relativeName = relativeName;
    job.ledgerLine = ledgerLine;
    enqueue(job);
}

void ArchiveQueue::enqueue(const Job &job)
{
    // With no command the file is not queued; a path already waiting or archived is skipped, so a
    // file is never queued twice.
    if (m_command.isEmpty() || m_waiting.contains(job.fullPath()) || archived(job.fullPath()))
        return;
    m_jobs.append(job);
    m_waiting.insert(job.fullPath());
    append(pendingLine(job));
    pump();
}

bool ArchiveQueue::archived(const QString &fullPath) const
{
    std::lock_guard lock(m_doneMutex);
    return m_done.contains(fullPath);
}

int ArchiveQueue::waiting() const
{
    return int(m_waiting.size());
}

ArchiveQueue::Missed ArchiveQueue::findMissed(const Resume &resume)
{
    Missed missed;
    for (const RetentionLogger &logger : resume.loggers) {
        // An empty or root record folder is not scanned.
        if (logger.recordFolder.isEmpty() || logger.recordFolder == QLatin1String("/"))
            continue;
        RecordFolder folder(logger.logger, logger.recordFolder);
        RecordFolder::Scan scan = folder.scan(*resume.ledger);
        missed.problems.append(scan.problems);
        // Only the scan's deletable files are candidates, and the jobs made here carry no ledger
        // line.
        for (const OwnRecording &file : std::as_const(scan.deletable)) {
            if (file.startAt >= resume.startedAt)
                continue;
            Job job;
            job.logger = logger.logger;
            job.recordFolder = logger.recordFolder;
            job.relativeName = file.relativeName();
            missed.jobs.append(job);
        }
    }
    return missed;
}

void ArchiveQueue::pump()
{
    if (m_running || m_command.isEmpty())
        return;
    if (m_resume) {
        const Resume resume = *m_resume;
        // Reset before posting, so later pump() calls go on to the jobs.
        m_resume.reset();
        m_running = true;
        m_tasks.post([resume, this]() -> TaskQueue::Continuation {
            const Missed missed = findMissed(resume);
            return [this, missed] {
                m_running = false;
                for (const QString &line : missed.problems)
                    emit logLine(line);
                // Each found job goes through enqueue(), which skips what is already waiting or
                // archived and writes its pending line.
                for (const Job &job : missed.jobs)
                    enqueue(job);
                pump();
            };
        });
        return;
    }
    // New jobs keep the default due time, the clock's epoch, so they are due at once; min_element
    // returns the first of equal ones, keeping arrival order.
    const auto next = std::min_element(m_jobs.begin(), m_jobs.end(),
                                       [](const Job &a, const Job &b) { return a.due < b.due; });
    if (next == m_jobs.end())
        return;
    const auto now = std::chrono::steady_clock::now();
    if (next->due > now) {
        // Rounded up, so the timer never fires before the job is due.
        m_retry.start(int(std::chrono::ceil<std::chrono::milliseconds>(next->due - now).count()));
        return;
    }
    const Job job = *next;
    m_jobs.erase(next);
    m_running = true;
    // The command is copied into the task, so a later setCommand() does not change a job already
    // posted.
    m_tasks.post([this, job, command = m_command]() -> TaskQueue::Continuation {
        const QString path = job.fullPath();
        // Deleted by hand before it could be archived: nothing left to send.
        const bool missing = !QFileInfo::exists(path);
        ArchiveCommandRunner::Outcome outcome;
        if (!missing) {
            const QMap<QString, QString> environment{
                {QStringLiteral("AIRVAULT_FILE"), path},
                {QStringLiteral("AIRVAULT_NAME"), job.relativeName},
                {QStringLiteral("AIRVAULT_LOGGER"), QString::number(job.logger)},
                {QStringLiteral("AIRVAULT_LEDGER_LINE"), job.ledgerLine},
            };
            outcome = m_runner.run(arguments(command, path, job.relativeName, job.logger), environment);
        }
        return [this, job, missing, outcome] {
            m_running = false;
            finishJob(job, missing, outcome);
            pump();
        };
    });
}

void ArchiveQueue::finishJob(Job job, bool missing, const ArchiveCommandRunner::Outcome &outcome)
{
    const QString path = job.fullPath();
    // A missing file counts as finished: its done line ends the pending line, but it never enters
    // m_done, so archived() stays false for it.
    if (missing || outcome.succeeded) {
        m_waiting.remove(path);
        append("done\t" + field(path)); // ends its pending line
    }
    if (missing) {
        emit logLine(QStringLiteral("Arsip: %1 sudah tidak ada, tidak diarsipkan").arg(path));
        return;
    }
    if (outcome.succeeded) {
        {
            std::lock_guard lock(m_doneMutex);
            m_done.insert(path);
        }
        if (job.failures > 0)
            emit logLine(QStringLiteral("Arsip: %1 berhasil setelah %2 kali gagal").arg(path).arg(job.failures));
        emit fileArchived(path);
        return;
    }
    // A failed job keeps its m_waiting entry and its pending line and rejoins m_jobs with a later
    // due time; the next pump() arms the retry timer for it.
    ++job.failures;
    ++m_failures;
    const std::chrono::milliseconds pause = m_pause(job.failures);
    job.due = std::chrono::steady_clock::now() + pause;
    m_jobs.append(job);
    emit logLine(QStringLiteral("Arsip: %1 gagal (%2), dicoba lagi dalam %3 detik")
                     .arg(path, outcome.detail)
                     .arg(double(pause.count()) / 1000.0));
}
