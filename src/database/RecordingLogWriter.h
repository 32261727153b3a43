#pragma once

#include "database/TAppDB.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class DatabaseError;
class RecordingLogQueue;
class TFIBDataQuery;
struct LogWrite;

// Runs the recording log's writes, oldest first, on a connection of its own.
// Lives on the recording log's worker thread: every call comes from there
// (queued), and it opens, uses and closes its connection there too, as Qt
// requires; it is deleted on that thread when it ends.
//
// A write that fails because the server cannot be reached (it refuses, is
// gone, does not answer in time) stays first in the queue and is tried again
// every `retry`; one that the server rejects is reported and dropped. An
// outage is reported once per kind, not per attempt, and its end says how
// many writes went in after it.
class RecordingLogWriter : public QObject
{
    Q_OBJECT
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

    struct Timing
    {
        int connectSeconds = TAppDB::DefaultConnectTimeout;
        int readWriteSeconds = TAppDB::DefaultReadWriteTimeout;
        std::chrono::milliseconds retry{5000};
    };

    static const QString Recovered;

    RecordingLogWriter(RecordingLogQueue &queue, const QString &configFile, const Timing &timing,
                       ReportSink report);
    ~RecordingLogWriter() override;

    // New writes are queued: writes them, unless an outage waits for its
    // next retry.
    void wake();
    // Writes what is queued, in order, until nothing is left or the server
    // cannot be reached.
    void writePending();

private:
    enum class Outcome { Written, Dropped, Failed };

    Outcome write(LogWrite &write);
    Outcome execute(LogWrite &write);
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
    // Made on first use, so on the writer's thread.
    std::unique_ptr<TAppDB> m_db;
    std::unique_ptr<TFIBDataQuery> m_query;
    QTimer m_retry;

    // What this outage has reported already; all false while the server answers.
    bool m_outage = false;
    bool m_errorShown = false;
    bool m_errorLogged = false;
    bool m_startFailedLogged = false;
    bool m_updateFailedLogged = false;
    // Writes since the server answered again; -1 when no outage ended.
    int m_recovered = -1;
};
