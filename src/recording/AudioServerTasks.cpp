/*
 * Provides a single worker queue. post either runs the work at once (Inline) or appends it to a
 * mutex-guarded deque that one named thread drains in order. After each task, its continuation is
 * queued back to this object's thread with invokeMethod. There m_pending is decremented, so busy()
 * stays true until that continuation has run.
 */
#include "AudioServerTasks.h"

#include <QMetaObject>

#include <pthread.h>

AudioServerTasks::AudioServerTasks(Mode mode)
    : m_mode(mode)
{
    if (m_mode == Mode::OwnThread)
        m_thread = std::thread([this] {
            // The thread name shows in debuggers and process listings.
            pthread_setname_np(pthread_self(), "audio-tasks");
            run();
        });
}

AudioServerTasks::~AudioServerTasks()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
        // Clearing the queue drops tasks not yet begun; join waits only for the one that runs.
        m_queue.clear();
    }
    m_wake.notify_one();
    m_thread.join();
}

void AudioServerTasks::post(Work work)
{
    if (m_mode == Mode::Inline) {
        if (Continuation done = work())
            done();
        return;
    }
    // Counted on the main thread before queuing; Inline mode never touches the count.
    ++m_pending;
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void AudioServerTasks::run()
{
    for (;;) {
        Work work;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
            // Quit is checked before the queue, so queued work never starts once quitting.
            if (m_quit)
                return;
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        Continuation done = work();
        // Posted even when the continuation is empty, so m_pending falls back once for every task.
        QMetaObject::invokeMethod(
            this,
            [this, done = std::move(done)] {
                --m_pending;
                if (done)
                    done();
            },
            Qt::QueuedConnection);
    }
}
