#pragma once

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Runs the work that may wait on the audio server (device lists, bringing a
// device and its capture up) away from the main thread, one task at a time
// in the order posted, and hands each result back to the main thread, so a
// frozen server never stops the clock, the meters or a button.
class AudioServerTasks : public QObject
{
public:
    // What a task hands back; runs on the main thread.
    using Continuation = std::function<void()>;
    using Work = std::function<Continuation()>;

    // Inline runs each task and its continuation at once on the caller's
    // thread: tests over a backend in memory, where nothing can wait.
    enum class Mode { OwnThread, Inline };

    explicit AudioServerTasks(Mode mode);
    // Waits for the task that runs; tasks not yet begun are dropped.
    ~AudioServerTasks() override;

    // Main thread.
    void post(Work work);
    // Main thread: a task was posted whose continuation has not run yet.
    bool busy() const { return m_pending > 0; }

private:
    void run();

    const Mode m_mode;
    int m_pending = 0; // main thread only
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Work> m_queue;
    bool m_quit = false;
    std::thread m_thread;
};
