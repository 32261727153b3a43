#pragma once

#include <QStringList>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class CaptureTimeline;
class PcmRing;
class PcmTap;

// An encoder program fed with a capture channel's PCM on its standard input.
// Its own writer thread drains the ring from the start frame into the pipe, so
// a slow encoder only falls behind in the ring and never holds up the capture.
// Its standard output and error go to /dev/null, and it runs in a process
// group of its own so that a terminal's Ctrl+C leaves the file to be finished.
class EncoderProcess
{
public:
    EncoderProcess(std::shared_ptr<const PcmRing> ring, std::uint64_t startFrame, bool bigEndian);
    // Stops the encoder if need be and waits for it to finish its file; a
    // program that takes longer than finishTimeout is killed.
    ~EncoderProcess();

    EncoderProcess(const EncoderProcess &) = delete;
    EncoderProcess &operator=(const EncoderProcess &) = delete;

    static constexpr std::chrono::milliseconds finishTimeout{10000};

    // Shows every block fed to the program to `tap`, timed by `timeline`
    // (which may be null); before start() only.
    void setTap(std::shared_ptr<PcmTap> tap, std::shared_ptr<const CaptureTimeline> timeline);

    // Starts the program; arguments[0] is its full path. False when it cannot be started.
    bool start(const QStringList &arguments);

    // Called on the writer thread when the program ends or stops reading before
    // stop(); never called once stop() has returned. A death before the callback
    // was set is reported at once by this call.
    void setDiedCallback(std::function<void()> died);

    // Started, not stopped and not dead.
    bool isActive() const;

    // Ends the input at `at`, or at the ring's current write position, and
    // returns where it ends: never before what the writer already took for the
    // pipe. The writer delivers everything up to there (a position still to be
    // captured is waited for, unless the capture stalls for stallLimit), closes
    // the pipe and reaps the program. For a program that had ended before,
    // returns fedPosition(), so a successor can start where this one's input
    // stopped. Does not wait.
    std::uint64_t stop(std::optional<std::uint64_t> at = std::nullopt);
    static constexpr std::chrono::milliseconds stallLimit{3000};

    // Ring position up to which every frame went whole into the pipe; once
    // the program has died, up to which it read from the pipe (what it left
    // there died with it). Any thread.
    std::uint64_t fedPosition() const;

    // Waits until the writer thread has reaped the program.
    bool waitFinished(std::chrono::milliseconds timeout);

    // SIGKILL for a program that does not finish.
    void kill();

    // Frames skipped because the encoder fell further behind than the ring holds.
    std::uint64_t lostFrames() const;

    // What went into the file so far. Once stopped, `frames` counts up to the
    // stop position; for a program that died, up to what it read. Any thread.
    struct Account
    {
        std::uint64_t frames = 0;
        std::uint64_t lostFrames = 0;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> lost; // [frame offset in the file, count]
        bool final = false; // the writer is done: nothing changes any more
    };
    Account account() const;

    std::uint64_t startFrame() const { return m_startFrame; }

    pid_t pid() const { return m_pid; }

private:
    static constexpr std::uint64_t openEnd = UINT64_MAX;

    void run();
    bool writeAll(const std::int16_t *samples, std::size_t frames, std::uint64_t firstFrame);
    bool hasExited() const;
    void forgetUnread();
    void reportDeath();
    void reap();

    const std::shared_ptr<const PcmRing> m_ring;
    const std::uint64_t m_startFrame;
    const bool m_bigEndian;
    std::shared_ptr<PcmTap> m_tap; // the writer's once started
    std::shared_ptr<const CaptureTimeline> m_timeline;

    pid_t m_pid = -1;
    int m_pipe = -1; // writer thread only, once started
    std::thread m_writer;
    std::atomic<bool> m_active{false};
    std::mutex m_endMutex; // orders stop() against the writer taking a chunk
    std::atomic<std::uint64_t> m_end{openEnd};
    std::uint64_t m_taken; // where the writer's latest chunk ends
    std::atomic<std::uint64_t> m_lost{0};
    std::atomic<std::uint64_t> m_fed;

    mutable std::mutex m_lostMutex;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_lostStretches;

    mutable std::mutex m_notifyMutex; // orders stop() against a death report
    std::function<void()> m_died;
    bool m_deathUnreported = false;
    bool m_dead = false; // ended before stop()

    std::mutex m_pidMutex; // a pid is signalled only until it is reaped
    bool m_reaped = false;

    mutable std::mutex m_finishMutex;
    std::condition_variable m_finishedChanged;
    bool m_finished = false;
};
