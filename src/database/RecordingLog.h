#pragma once

#include "database/RecordingLogQueue.h"
#include "database/RecordingLogWriter.h"
#include "platform/TaskQueue.h"
#include "recording/RecordingLogSink.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

struct TAudioRecordSession;

// The recording log as the engine's recordings feed it: a row when a file
// starts, its duration while it grows. Nothing the operator does waits on
// the database: the calls queue the write and return at once, and a worker
// of its own writes them in order through a connection of its own
// (section "Connection" of `configFile`, read at every connect as the main
// connection does).
//
// A server that cannot be reached loses nothing: its writes wait and are
// retried every `timing.retry` until it answers, a newer duration of a file
// replacing the one that waits. What goes wrong reaches the handlers on the thread that made this
// object (the main thread): activity-log lines, once per outage and kind, and
// a fatal error once per outage for the operator's box. A statement the
// server rejects gives a "MySQL ERROR!" line and is dropped.
//
// Thread rules: construct, call and destroy on the main thread. The worker
// touches only the queue and the writer with its connection.
class RecordingLog : public QObject, public RecordingLogSink
{
    Q_OBJECT
public:
    using ErrorHandler = std::function<void(int code, const QString &message)>;
    using Timing = RecordingLogWriter::Timing;

    explicit RecordingLog(const QString &configFile, const Timing &timing = {});
    // Ends the worker (stop()); what is still queued is not written.
    ~RecordingLog() override;

    RecordingLog(const RecordingLog &) = delete;
    RecordingLog &operator=(const RecordingLog &) = delete;

    // Fatal errors for the operator (the server is gone or refuses).
    void setErrorHandler(ErrorHandler handler) { m_error = std::move(handler); }

    // Queue a copy of what the row needs; ignored after stop().
    void LogRecordStart(int logger, const TAudioRecordSession &session) override;
    void LogRecordDuration(int logger, const TAudioRecordSession &session) override;
    void LogRecoveredRecording(int logger, const TAudioRecordSession &session) override;
    // The identity the operator gave a logger, for its row in station_settings.
    void StoreIdentity(int logger, std::uint32_t typeId, std::uint32_t regionId);

    // Writes what is queued now (an outage's retry does not wait for its
    // time) and waits until all of it is written or `bound` ran out; true
    // when nothing is left. Blocks the calling thread: for shutdown, after the
    // last durations. Reports made meanwhile reach the handlers before it
    // returns.
    bool waitIdle(std::chrono::milliseconds bound);
    // Asks the worker to end and waits for it: at most until the statement it
    // runs ends, which the read time-out bounds.
    void stop();

    // Writes waiting, not counting one being written.
    int pending() const { return m_queue.size(); }
    // The last attempt to reach the server succeeded.
    bool reachable() const { return m_reachable; }
    // Asks the worker to look at the server when it has nothing to write;
    // returns at once. Ignored after stop().
    void probe();

signals:
    // The server took a write again after an outage.
    void answeredAgain();
    void logLine(const QString &text);

private:
    void queue(const LogWrite &write);
    // Has the worker write what is queued, unless it does already.
    void writeQueued();
    void postWrite();
    // Any thread.
    void post(const RecordingLogWriter::Report &report);
    void deliverReports();

    ErrorHandler m_error;
    RecordingLogQueue m_queue;
    std::mutex m_reportsMutex;
    QList<RecordingLogWriter::Report> m_reports;
    const std::chrono::milliseconds m_retryAfter;
    QTimer m_retry;
    int m_writes = 0; // write tasks posted and not yet back
    bool m_stopped = false;
    std::atomic<bool> m_stopping{false};
    // The worker's; made here, used and deleted there.
    std::unique_ptr<RecordingLogWriter> m_writer;
    // Last, so it goes first: a write that runs ends while what it uses is there.
    TaskQueue m_tasks;
    std::atomic<bool> m_reachable{false};
};
