/*
 * A mutex-guarded deque of LogWrites. The main thread pushes into it, and the worker takes one
 * write at a time, then either finishes it or puts it back. m_inFlight marks the taken write so
 * that waitEmpty counts it as pending until finish() or putBack().
 */
#include "database/RecordingLogQueue.h"

#include <algorithm>

void RecordingLogQueue::push(const LogWrite &write)
{
    const std::lock_guard lock(m_mutex);
    // A write that replaces a pending one overwrites it in place and keeps that position; a newer
    // duration, for instance, takes the waiting one's place.
    if (!supersede(write))
        m_writes.push_back(write);
}

std::optional<LogWrite> RecordingLogQueue::take()
{
    const std::lock_guard lock(m_mutex);
    if (m_writes.empty())
        return std::nullopt;
    LogWrite write = m_writes.front();
    m_writes.pop_front();
    m_inFlight = true;
    return write;
}

void RecordingLogQueue::finish()
{
    const std::lock_guard lock(m_mutex);
    m_inFlight = false;
    // Only a drained queue wakes waitEmpty; putBack never notifies, because the queue is not empty
    // at that point.
    if (m_writes.empty())
        m_emptied.notify_all();
}

// A failed write returns to the front to keep the order, unless a queued write already replaces
// it.
void RecordingLogQueue::putBack(const LogWrite &write)
{
    const std::lock_guard lock(m_mutex);
    m_inFlight = false;
    const bool newer = std::any_of(m_writes.begin(), m_writes.end(),
                                   [&](const LogWrite &pending) { return pending.replaces(write); });
    // A newer duration waits behind: the queue is not empty either way.
    if (!newer)
        m_writes.push_front(write);
}

bool RecordingLogQueue::waitEmpty(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    return m_emptied.wait_for(lock, bound, [this] { return m_writes.empty() && !m_inFlight; });
}

int RecordingLogQueue::size() const
{
    const std::lock_guard lock(m_mutex);
    return int(m_writes.size());
}

bool RecordingLogQueue::supersede(const LogWrite &write)
{
    for (LogWrite &pending : m_writes) {
        if (write.replaces(pending)) {
            pending = write;
            return true;
        }
    }
    return false;
}
