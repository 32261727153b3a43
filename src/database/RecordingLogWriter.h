#pragma once

#include "database/TAppDB.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class DatabaseError;
class RecordingLogQueue;
class TFIBDataQuery;
struct LogWrite;

// Runs the recording log's writes, oldest first, on a connection of its own.
// Used on the recording log's worker only: it opens, uses and closes its
// connection there, as Qt requires, and is deleted there.
//
// A write that fails because the server cannot be reached (it refuses, is
// gone, does not answer in time) stays first in the queue for the owner's
// next try; one that the server rejects is reported and dropped. An outage is
// reported once per kind, not per attempt, and its end says how many writes
// went in after it.
class RecordingLogWriter
{
public:
    struct Report
    {
        // An error for the operator's box; otherwise an activity-log line.
        bool error = false;
        int code = 0;
        QString text;
        // Neither: the server took a write again after an outage.
        bool answeredAgain = false;
    };
    // Called on the writer's thread.
    using ReportSink = std::function<void(const Report &report)>;
    // Whether the server was reached, at every attempt; on the writer's thread.
    using ReachedSink = std::function<void(bool reached)>;

    struct Timing
    {
        int connectSeconds = TAppDB::DefaultConnectTimeout;
        int readWriteSeconds = TAppDB::DefaultReadWriteTimeout;
        std::chrono::milliseconds retry{5000};
    };

    static const QString Recovered;

    RecordingLogWriter(RecordingLogQueue &queue, const QString &configFile, const Timing &timing,
                       ReportSink report);
    ~RecordingLogWriter();

    RecordingLogWriter(const RecordingLogWriter &) = delete;
    RecordingLogWriter &operator=(const RecordingLogWriter &) = delete;

    // Writes what is queued, in order, until nothing is left, the server
    // cannot be reached or `stop` is set; true when writes wait for a retry.
    bool writePending(const std::atomic<bool> &stop);
    // A light statement that tells whether the server answers; it reports
    // nothing but to the reached sink. The owner calls it only with nothing
    // to write and no retry waiting.
    void probe();
    void setReachedSink(ReachedSink sink) { m_reached = std::move(sink); }

private:
    enum class Outcome { Written, Dropped, Failed };

    Outcome write(LogWrite &write);
    Outcome execute(LogWrite &write);
    // The connection and its query, made on first use.
    void ensureConnection();
    // Hands an attempt's outcome to the reached sink.
    void reached(bool yes);
    void connectFailed(const LogWrite &write);
    void connectionLost(const DatabaseError &error);
    // The server took a write (or rejected it): an outage is over.
    void answered(bool written);
    void showError(int code, const QString &message);
    void line(const QString &text);

    RecordingLogQueue &m_queue;
    const QString m_configFile;
    const Timing m_timing;
    ReportSink m_report;
    ReachedSink m_reached;
    // Made on first use, so on the writer's thread.
    std::unique_ptr<TAppDB> m_db;
    std::unique_ptr<TFIBDataQuery> m_query;

    // What this outage has reported already; all false while the server answers.
    bool m_outage = false;
    bool m_errorShown = false;
    bool m_errorLogged = false;
    bool m_startFailedLogged = false;
    bool m_updateFailedLogged = false;
    // Writes since the server answered again; -1 when no outage ended.
    int m_recovered = -1;
};
