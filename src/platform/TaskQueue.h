#pragma once

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The program's one way to run work off the main thread: work that may wait
// (on the audio server, a disk, a decoder, a command) runs on the queue's own
// thread, one task at a time in the order posted, and each result is handed
// back to the main thread, so nothing that waits ever stops the clock, the
// meters or a button.
//
// Threads: construct, post and destroy on the main thread; a task runs on the
// queue's thread and touches only what its owner gives to that thread; its
// continuation runs on the main thread.
class TaskQueue : public QObject
{
public:
    // What a task hands back; runs on the main thread.
    using Continuation = std::function<void()>;
    using Work = std::function<Continuation()>;

    // Inline runs each task and its continuation at once on the caller's
    // thread: tests over a backend in memory, where nothing can wait.
    // Deferred keeps them until runDeferred(): such tests, with a task that
    // waits while the operator goes on.
    enum class Mode { OwnThread, Inline, Deferred };

    // `threadName`: at most 15 characters, as the kernel shows it.
    TaskQueue(Mode mode, const char *threadName);
    // Waits for the task that runs; tasks not yet begun are dropped.
    ~TaskQueue() override;

    // Main thread.
    void post(Work work);
    // Main thread: a task was posted whose continuation has not run yet.
    bool busy() const { return m_pending > 0; }
    // Main thread, for shutdown: waits until every task posted so far has run
    // or `bound` ran out, then runs the continuations that are ready; true
    // when nothing is left.
    bool finish(std::chrono::milliseconds bound);
    // Deferred mode: runs what was posted, and what that posts, in order,
    // each task with its continuation.
    void runDeferred();

    // The queue's thread, inside a task: waits `duration`, or less once the
    // queue is being destroyed, so a paced task ends without its pauses.
    void pause(std::chrono::milliseconds duration);

private:
    void run();
    void runDone();

    const Mode m_mode;
    int m_pending = 0; // main thread only
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Work> m_queue;
    bool m_working = false;
    std::vector<Continuation> m_done; // ready for the main thread
    bool m_quit = false;
    std::thread m_thread;
};
