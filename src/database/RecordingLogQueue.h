#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

// One write of the recording log: the row of a file that started, the
// duration of a file that grows, or the length of a file found after a crash,
// whose row may never have been written. Beside them goes the identity the
// operator gave a logger, stamped `startAt`, so it waits out an outage too.
struct LogWrite
{
    enum class Kind { Start, Duration, Recovered, Identity };

    Kind kind = Kind::Start;
    int logger = 0;
    QDateTime startAt;
    QString filenameDB;
    QString encoderName;
    std::uint32_t duration = 0;
    // A start whose row is in and whose last_log stamp is still to come, so
    // a retry does not insert the row twice.
    bool rowInserted = false;
    std::uint32_t typeId = 0;
    std::uint32_t regionId = 0;

    // A file's row is known by its logger and its start time.
    bool sameRow(const LogWrite &other) const { return logger == other.logger && startAt == other.startAt; }
    // Only the newest matters of a file's durations and of a logger's identities.
    bool replaces(const LogWrite &older) const
    {
        return kind == older.kind
               && ((kind == Kind::Duration && sameRow(older)) || (kind == Kind::Identity && logger == older.logger));
    }
};

// The writes that wait for the server, in the order they were made. Any
// thread may push; one writer takes them one at a time.
//
// A duration supersedes the pending duration of the same row, and an identity
// the pending one of its logger, so an outage of days holds at most one
// duration per file and one identity per logger (and one that is being written).
class RecordingLogQueue
{
public:
    void push(const LogWrite &write);

    // The oldest write, which counts as in flight until finish() or putBack().
    std::optional<LogWrite> take();
    // The write in flight is written or dropped.
    void finish();
    // The write in flight could not be written: it goes first again, unless a
    // newer duration of its row arrived meanwhile.
    void putBack(const LogWrite &write);

    // Waits until nothing is pending or in flight; false when `bound` ran out.
    bool waitEmpty(std::chrono::milliseconds bound);
    // Pending writes, not counting one in flight.
    int size() const;

private:
    bool supersede(const LogWrite &write);

    mutable std::mutex m_mutex;
    std::condition_variable m_emptied;
    std::deque<LogWrite> m_writes;
    bool m_inFlight = false;
};
