/*
 * Runs posted work according to the mode and counts each post in m_pending until its continuation
 * has run. OwnThread tasks run on a worker thread, which hands their continuations back through
 * m_done and a queued call on the main thread. Deferred tasks wait in m_queue for runDeferred, and
 * Inline tasks run inside post itself.
 */
#include "TaskQueue.h"

#include <QMetaObject>

#include <pthread.h>

TaskQueue::TaskQueue(Mode mode, const char *threadName)
    : m_mode(mode)
{
    if (m_mode == Mode::OwnThread)
        m_thread = std::thread([this, threadName] {
            pthread_setname_np(pthread_self(), threadName);
            run();
        });
}

TaskQueue::~TaskQueue()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
        // Tasks not yet begun are dropped; the one running finishes before join returns.
        m_queue.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

void TaskQueue::pause(std::chrono::milliseconds duration)
{
    if (m_mode != Mode::OwnThread)
        return;
    std::unique_lock lock(m_mutex);
    // Returns early only when m_quit is set; outside OwnThread it does not wait at all.
    m_wake.wait_for(lock, duration, [this] { return m_quit; });
}

void TaskQueue::runDeferred()
{
    while (m_mode == Mode::Deferred && !m_queue.empty()) {
        const Work work = std::move(m_queue.front());
        m_queue.pop_front();
        const Continuation done = work();
        // The count drops before the continuation runs, so a continuation that posts again is
        // counted and run by this same loop.
        --m_pending;
        if (done)
            done();
    }
}

void TaskQueue::post(Work work)
{
    if (m_mode == Mode::Inline) {
        if (Continuation done = work())
            done();
        return;
    }
    ++m_pending;
    if (m_mode == Mode::Deferred) {
        m_queue.push_back(std::move(work));
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(work));
    }
    m_wake.notify_one();
}

bool TaskQueue::finish(std::chrono::milliseconds bound)
{
    bool idle = m_mode != Mode::Deferred || m_queue.empty();
    if (m_mode == Mode::OwnThread) {
        std::unique_lock lock(m_mutex);
        // Waits for an empty queue with no task in hand; m_working is set under the same lock as
        // the pop, so a task just taken still counts as running.
        idle = m_idle.wait_for(lock, bound, [this] { return m_queue.empty() && !m_working; });
    }
    runDone();
    return idle;
}

void TaskQueue::runDone()
{
    std::vector<Continuation> done;
    {
        const std::lock_guard lock(m_mutex);
        // Continuations run outside the lock, so one that posts again does not block on m_mutex.
        done.swap(m_done);
    }
    for (Continuation &continuation : done) {
        --m_pending;
        if (continuation)
            continuation();
    }
}

void TaskQueue::run()
{
    for (;;) {
        Work work;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
            if (m_quit)
                return;
            work = std::move(m_queue.front());
            m_queue.pop_front();
            m_working = true;
        }
        // The task runs without the lock, so post can queue more work meanwhile.
        Continuation done = work();
        bool first = false;
        {
            const std::lock_guard lock(m_mutex);
            first = m_done.empty();
            m_done.push_back(std::move(done));
            m_working = false;
        }
        m_idle.notify_all();
        // One delivery takes every continuation that is ready by then; a
        // finish() may have taken them already.
        if (first)
            QMetaObject::invokeMethod(this, [this] { runDone(); }, Qt::QueuedConnection);
    }
}
