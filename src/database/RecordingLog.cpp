/*
 * Turns each recording event into a LogWrite in m_queue and drives one worker of its own
 * (m_tasks), which drains the queue through m_writer. m_writes counts write tasks posted and not
 * yet back. writeQueued posts a drain only when none is out, and each task's continuation either
 * arms the retry timer after an outage or posts another drain for writes that came in late.
 * Reports from the worker are batched under a mutex and delivered on this object's thread as
 * signals or through the error handler.
 */
#include "database/RecordingLog.h"

#include "platform/Clock.h"
#include "recording/TAudioRecordSession.h"

// The writer gets a reference to the queue and a report callback that only appends to m_reports,
// because it is called on the worker.
RecordingLog::RecordingLog(const QString &configFile, const Timing &timing)
    : m_retryAfter(timing.retry)
    , m_writer(std::make_unique<RecordingLogWriter>(m_queue, configFile, timing,
                                                    [this](const RecordingLogWriter::Report &report) { post(report); }))
    , m_tasks(TaskQueue::Mode::OwnThread, "recording log")
{
    // m_reachable is atomic because the worker sets it while reachable() reads it on the main
    // thread.
    m_writer->setReachedSink([this](bool reached) { m_reachable = reached; });
    // Single-shot: each retry fires once, and a continuation arms it again if the server still
    // does not answer.
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &RecordingLog::writeQueued);
}

RecordingLog::~RecordingLog()
{
    stop();
}

namespace {
// What a row needs of a recording; each kind of write uses its part of it.
LogWrite writeOf(LogWrite::Kind kind, int logger, const TAudioRecordSession &session)
{
    LogWrite write;
    write.kind = kind;
    write.logger = logger;
    write.startAt = session.Start_At;
    write.filenameDB = session.FilenameDB;
    write.encoderName = session.EncoderName;
    write.duration = session.Duration;
    return write;
}
} // namespace

void RecordingLog::LogRecordStart(int logger, const TAudioRecordSession &session)
{
    queue(writeOf(LogWrite::Kind::Start, logger, session));
}

void RecordingLog::LogRecordDuration(int logger, const TAudioRecordSession &session)
{
    queue(writeOf(LogWrite::Kind::Duration, logger, session));
}

void RecordingLog::LogRecoveredRecording(int logger, const TAudioRecordSession &session)
{
    queue(writeOf(LogWrite::Kind::Recovered, logger, session));
}

void RecordingLog::StoreIdentity(int logger, std::uint32_t typeId, std::uint32_t regionId)
{
    LogWrite write;
    write.kind = LogWrite::Kind::Identity;
    write.logger = logger;
    write.startAt = Clock::current().now();
    write.typeId = typeId;
    write.regionId = regionId;
    queue(write);
}

void RecordingLog::queue(const LogWrite &write)
{
    if (m_stopped)
        return;
    m_queue.push(write);
    // An outage's writes wait for the retry.
    if (!m_retry.isActive())
        writeQueued();
}

void RecordingLog::writeQueued()
{
    // While a write task is out, new entries wait in the queue; that task's continuation picks
    // them up.
    if (m_writes == 0)
        postWrite();
}

void RecordingLog::postWrite()
{
    if (m_stopped)
        return;
    ++m_writes;
    m_tasks.post([this]() -> TaskQueue::Continuation {
        // `retry` is true when the server could not be reached and the remaining writes must wait;
        // m_stopping lets the writer see that stop() is under way.
        const bool retry = m_writer->writePending(m_stopping);
        return [this, retry] {
            // Only the last task still out decides what happens next. After waitIdle's extra post
            // two tasks may be out, and the earlier one's continuation only decrements the count.
            if (--m_writes > 0 || m_stopped)
                return;
            if (retry)
                m_retry.start(m_retryAfter);
            else if (m_queue.size() > 0)
                postWrite(); // queued after the worker found the queue empty
        };
    });
}

void RecordingLog::probe()
{
    // Probes only when idle (no write out, no retry waiting, nothing queued), since a pending
    // write reaches the server anyway.
    if (m_stopped || m_writes > 0 || m_retry.isActive() || m_queue.size() > 0)
        return;
    m_tasks.post([this]() -> TaskQueue::Continuation {
        m_writer->probe();
        return nullptr;
    });
}

bool RecordingLog::waitIdle(std::chrono::milliseconds bound)
{
    // Now, even behind a write that runs or an outage's retry.
    m_retry.stop();
    postWrite();
    // Waits on the queue's condition rather than the task, so it returns once the queue is empty
    // with nothing in flight, or when `bound` runs out.
    const bool idle = m_queue.waitEmpty(bound);
    // Queued deliveries would otherwise wait for the event loop, which this blocking call holds
    // up.
    deliverReports();
    return idle;
}

void RecordingLog::stop()
{
    // Repeated calls return here, e.g. the destructor's call after an explicit stop().
    if (m_stopped)
        return;
    m_stopped = true;
    m_stopping = true;
    m_retry.stop();
    // The connection closes on the thread that opened it.
    m_tasks.post([this]() -> TaskQueue::Continuation {
        m_writer.reset();
        return nullptr;
    });
    // The read time-out bounds the statement that runs.
    m_tasks.finish(std::chrono::hours(1));
}

void RecordingLog::post(const RecordingLogWriter::Report &report)
{
    const std::lock_guard lock(m_reportsMutex);
    m_reports.append(report);
    // Only the first report of a batch schedules delivery; later ones join the list until
    // deliverReports swaps it out, so one queued call serves them all.
    if (m_reports.size() == 1)
        QMetaObject::invokeMethod(this, &RecordingLog::deliverReports, Qt::QueuedConnection);
}

void RecordingLog::deliverReports()
{
    QList<RecordingLogWriter::Report> reports;
    {
        const std::lock_guard lock(m_reportsMutex);
        // Swapping under the lock and handling the reports after releasing it lets the worker post
        // while the handlers run.
        reports.swap(m_reports);
    }
    for (const RecordingLogWriter::Report &report : std::as_const(reports)) {
        // answeredAgain takes precedence over the error flag, and an error with no handler set is
        // dropped.
        if (report.answeredAgain)
            emit answeredAgain();
        else if (report.error && m_error)
            m_error(report.code, report.text);
        else if (!report.error)
            emit logLine(report.text);
    }
}
