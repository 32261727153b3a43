#include "EncoderProcess.h"

#include "CaptureTimeline.h"
#include "PcmRing.h"
#include "PcmTap.h"

#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

// A file needs no low latency: waking at most five times a second and handing
// the encoder a fifth of a second at once keeps both processes' wake-ups few.
// 16384 frames hold more than one interval at 48 kHz, so one write drains it.
constexpr std::size_t chunkFrames = 16384;
constexpr std::chrono::milliseconds pollInterval{200};
// How long a writer waiting for the capture's next block goes without looking
// whether its encoder ended or its capture stalled.
constexpr std::chrono::milliseconds idleCheck{1000};
// Room for the largest block a capture hands over at once (some sources give
// 2 s, 384 KB at 48 kHz stereo): a write into a full pipe would wake the
// writer each time the encoder takes a page. Unread bytes are not lost when
// the encoder dies (forgetUnread), and the kernel holds pages only for what
// waits, so the size costs nothing but memory while the encoder lags.
constexpr int pipeBytes = 1024 * 1024;

} // namespace

EncoderProcess::EncoderProcess(std::shared_ptr<const PcmRing> ring, std::uint64_t startFrame,
                               bool bigEndian)
    : m_ring(std::move(ring))
    , m_startFrame(startFrame)
    , m_bigEndian(bigEndian)
    , m_taken(startFrame)
    , m_fed(startFrame)
{
}

EncoderProcess::~EncoderProcess()
{
    if (!m_writer.joinable())
        return;
    stop();
    if (!waitFinished(finishTimeout))
        kill();
    m_writer.join();
}

void EncoderProcess::setTap(std::shared_ptr<PcmTap> tap, std::shared_ptr<const CaptureTimeline> timeline)
{
    m_tap = std::move(tap);
    m_timeline = std::move(timeline);
}

bool EncoderProcess::start(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return false;
    std::vector<QByteArray> encoded;
    for (const QString &argument : arguments)
        encoded.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    // Smaller where the system caps pipes lower; the default size still works.
    for (int size = pipeBytes; size > 64 * 1024 && fcntl(fds[1], F_SETPIPE_SZ, size) < 0; size /= 2) {
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    // We ignore SIGPIPE and the calling thread may block signals; the encoder
    // gets the defaults.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK
                                              | POSIX_SPAWN_SETPGROUP);

    pid_t pid = -1;
    const int result = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(fds[0]);
    if (result != 0) {
        close(fds[1]);
        return false;
    }
    m_pid = pid;
    m_pipe = fds[1];
    m_active.store(true);
    m_writer = std::thread(&EncoderProcess::run, this);
    return true;
}

void EncoderProcess::setDiedCallback(std::function<void()> died)
{
    const std::lock_guard lock(m_notifyMutex);
    m_died = std::move(died);
    if (m_died && m_deathUnreported && m_end.load() == openEnd) {
        m_deathUnreported = false;
        m_died();
    }
}

bool EncoderProcess::isActive() const
{
    return m_active.load();
}

std::uint64_t EncoderProcess::stop(std::optional<std::uint64_t> at)
{
    const std::lock_guard lock(m_notifyMutex);
    const std::lock_guard endLock(m_endMutex);
    m_active.store(false);
    if (const std::uint64_t end = m_end.load(); end != openEnd)
        return end;
    // The writer reports a death before it reaps, and reporting needs the
    // notify lock, so an unreported death still shows in hasExited(). A dead
    // program takes nothing more from the pipe, so the fed position is final.
    const bool dead = m_dead || (m_pid > 0 && hasExited());
    const std::uint64_t end = dead ? m_fed.load() : std::max(at.value_or(m_ring->writePosition()), m_taken);
    m_end.store(end, std::memory_order_release);
    m_ring->wakeReaders(); // the writer may be waiting for a block
    return end;
}

std::uint64_t EncoderProcess::fedPosition() const
{
    return m_fed.load();
}

bool EncoderProcess::waitFinished(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_finishMutex);
    return m_finishedChanged.wait_for(lock, timeout, [this] { return m_finished; });
}

void EncoderProcess::kill()
{
    const std::lock_guard lock(m_pidMutex);
    if (m_pid > 0 && !m_reaped)
        ::kill(m_pid, SIGKILL);
}

std::uint64_t EncoderProcess::lostFrames() const
{
    return m_lost.load();
}

EncoderProcess::Account EncoderProcess::account() const
{
    Account account;
    {
        const std::lock_guard lock(m_finishMutex);
        account.final = m_finished;
    }
    std::uint64_t until;
    {
        const std::lock_guard lock(m_notifyMutex);
        const std::uint64_t end = m_end.load();
        until = m_dead || end == openEnd ? m_fed.load() : end;
    }
    {
        const std::lock_guard lock(m_lostMutex);
        account.lost = m_lostStretches;
    }
    for (const auto &stretch : account.lost)
        account.lostFrames += stretch.second;
    const std::uint64_t span = until > m_startFrame ? until - m_startFrame : 0;
    account.frames = span > account.lostFrames ? span - account.lostFrames : 0;
    return account;
}

void EncoderProcess::run()
{
    pthread_setname_np(pthread_self(), "encoder writer");
    // A write to a dead encoder must come back as EPIPE here, whatever handler
    // the rest of the process installed for SIGPIPE.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    const int channels = m_ring->channels();
    std::vector<std::int16_t> samples(chunkFrames * std::size_t(channels));
    std::uint64_t position = m_startFrame;
    bool died = false;
    std::uint64_t written = m_ring->writePosition();
    auto advancedAt = std::chrono::steady_clock::now();
    bool rested = false; // slept a poll interval since the last chunk
    for (;;) {
        std::uint64_t end;
        std::uint64_t limit;
        {
            // What is taken here is what a stop can no longer cut off.
            const std::lock_guard lock(m_endMutex);
            end = m_end.load(std::memory_order_acquire);
            limit = std::max(position, std::min({end, m_ring->writePosition(), position + chunkFrames}));
            m_taken = limit;
        }
        const std::uint64_t before = position;
        const PcmRing::ReadResult chunk = m_ring->read(position, limit, samples.data(), chunkFrames);
        if (chunk.lost > 0) {
            // Frames written before this read: everything since the start but what was lost.
            const std::lock_guard lock(m_lostMutex);
            m_lostStretches.push_back({before - m_startFrame - m_lost.load(), chunk.lost});
        }
        m_lost.fetch_add(chunk.lost);
        if (chunk.frames > 0) {
            const std::uint64_t first = position - chunk.frames;
            if (m_tap)
                m_tap->take(samples.data(), chunk.frames, m_timeline ? m_timeline->timeOf(first) : std::nullopt);
            const std::size_t count = chunk.frames * std::size_t(channels);
            for (std::size_t i = 0; i < count; ++i)
                samples[i] = m_bigEndian ? qToBigEndian(samples[i]) : qToLittleEndian(samples[i]);
            if (!writeAll(samples.data(), chunk.frames, first)) {
                died = true;
                break;
            }
            rested = false;
            continue;
        }
        if (position >= end)
            break;
        if (hasExited()) {
            died = true;
            break;
        }
        if (m_ring->writePosition() != written) {
            written = m_ring->writePosition();
            advancedAt = std::chrono::steady_clock::now();
        } else if (end != openEnd && std::chrono::steady_clock::now() - advancedAt >= stallLimit) {
            // The end waited for will not come soon (the capture stopped or
            // lost its source): the file ends with what came.
            const std::lock_guard lock(m_endMutex);
            m_end.store(position, std::memory_order_release);
            continue;
        }
        // A poll interval gathers small blocks into one write; when even that
        // brought nothing (the capture delivers large blocks while nobody
        // watches), the next block wakes the writer instead of a timer.
        if (rested)
            m_ring->waitBeyond(position, idleCheck);
        else
            std::this_thread::sleep_for(pollInterval);
        rested = true;
    }
    if (died) {
        forgetUnread();
        reportDeath();
    }
    close(m_pipe);
    m_pipe = -1;
    reap();
    if (m_tap)
        m_tap->finish();
    const std::lock_guard lock(m_finishMutex);
    m_finished = true;
    m_finishedChanged.notify_all();
}

bool EncoderProcess::writeAll(const std::int16_t *samples, std::size_t frames, std::uint64_t firstFrame)
{
    // Frames before the chunk were either fed or lost to the ring: both behind us.
    m_fed.store(firstFrame);
    const std::size_t frameBytes = std::size_t(m_ring->channels()) * sizeof(std::int16_t);
    const char *p = reinterpret_cast<const char *>(samples);
    std::size_t bytes = frames * frameBytes;
    std::size_t done = 0;
    while (bytes > 0) {
        const ssize_t written = ::write(m_pipe, p, bytes);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EPIPE) {
                // The encoder is gone; take the blocked signal that came with it.
                sigset_t pipeSignal;
                sigemptyset(&pipeSignal);
                sigaddset(&pipeSignal, SIGPIPE);
                const timespec noWait{};
                sigtimedwait(&pipeSignal, nullptr, &noWait);
            }
            return false;
        }
        p += written;
        bytes -= std::size_t(written);
        done += std::size_t(written);
        m_fed.store(firstFrame + done / frameBytes);
    }
    return true;
}

bool EncoderProcess::hasExited() const
{
    siginfo_t info{};
    return waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == m_pid;
}

void EncoderProcess::forgetUnread()
{
    // What still lies in the pipe never reached the dead encoder's file: its
    // successor starts with it. A frame read in part is counted as unread.
    int unread = 0;
    if (ioctl(m_pipe, FIONREAD, &unread) != 0 || unread <= 0)
        return;
    const std::uint64_t frameBytes = std::uint64_t(m_ring->channels()) * sizeof(std::int16_t);
    const std::uint64_t frames = (std::uint64_t(unread) + frameBytes - 1) / frameBytes;
    const std::uint64_t fed = m_fed.load();
    m_fed.store(fed > m_startFrame + frames ? fed - frames : m_startFrame);
}

void EncoderProcess::reportDeath()
{
    const std::lock_guard lock(m_notifyMutex);
    if (m_end.load() != openEnd)
        return; // stopped meanwhile: an end, not a death
    m_active.store(false);
    m_dead = true;
    if (m_died)
        m_died();
    else
        m_deathUnreported = true;
}

void EncoderProcess::reap()
{
    // Wait without reaping first, so kill() can never hit a recycled pid.
    siginfo_t info{};
    while (waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    const std::lock_guard lock(m_pidMutex);
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_reaped = true;
}
