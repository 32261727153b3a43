#pragma once

#include "platform/TaskQueue.h"
#include "retention/RetentionLogger.h"
#include "retention/RetentionPass.h"
#include "retention/RetentionSettings.h"

#include <QDate>
#include <QList>
#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class ArchiveRecord;
class LedgerIndex;

// Runs retention passes on a worker of its own, at a low priority and with a
// pause after each deletion, so that neither the hourly cut nor the window
// waits for a disk full of old files. Requests that arrive while a pass runs
// wait, a newer one of a kind replacing the older; a full pass includes the
// guard's work.
//
// Thread rules: construct, call and destroy on the main thread; the signals
// are emitted there. `ledger` and `archive` must outlive this object and
// answer from its worker.
class RetentionService : public QObject
{
    Q_OBJECT
public:
    RetentionService(const LedgerIndex &ledger, const ArchiveRecord *archive,
                     std::chrono::milliseconds pace = std::chrono::milliseconds(20), QObject *parent = nullptr);
    // Waits for a running pass, which then skips its pauses.
    ~RetentionService() override;

    void setSettings(const RetentionSettings &settings);

    // After each hourly cut: retention by age and the disk guard, one summary
    // line per logger. Returns at once.
    void afterCut(const QList<RetentionLogger> &loggers, const QDate &today);
    // The disk guard alone, cheap while the disks have room: call it often
    // (once a minute) so a filling disk is seen between cuts. Returns at once.
    void checkDisk(const QList<RetentionLogger> &loggers, const QDate &today);

    // Recordings deleted since the start, by age or by the guard; any thread.
    std::uint64_t deletedFiles() const { return m_deletedFiles; }

signals:
    void logLine(const QString &line);
    // A pass ended, after `milliseconds` of work.
    void passFinished(bool full, qint64 milliseconds);

private:
    struct Request
    {
        QList<RetentionLogger> loggers;
        QDate today;
    };
    void request(std::optional<Request> &slot, const QList<RetentionLogger> &loggers, const QDate &today);
    // Starts the waiting request's pass unless one runs.
    void startNext();
    // The worker: hands a call over to the main thread.
    void deliver(std::function<void()> call);

    const LedgerIndex &m_ledger;
    const ArchiveRecord *m_archive;
    const std::chrono::milliseconds m_pace;

    RetentionSettings m_settings;
    std::optional<Request> m_full;
    std::optional<Request> m_guard;
    bool m_running = false;
    std::atomic<std::uint64_t> m_deletedFiles{0}; // counted on the worker
    QSet<dev_t> m_toldShortages; // the worker's
    // Last, so it goes first: a running pass ends while what it uses is there.
    TaskQueue m_tasks;
};
