/*
 * Holds the process-wide clock as an atomic pointer that defaults to a static SystemClock.
 * install() stores with release and current() loads with acquire, so a reader sees the installed
 * clock fully built. Only a pointer is kept, so an installed clock must outlive its use.
 */
#include "Clock.h"

#include <atomic>
#include <chrono>

namespace {

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 msecsSinceEpoch() const override { return QDateTime::currentMSecsSinceEpoch(); }
    qint64 monotonicMs() const override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

const SystemClock systemClock;
std::atomic<const Clock *> installed{&systemClock};

} // namespace

const Clock &Clock::current()
{
    return *installed.load(std::memory_order_acquire);
}

void Clock::install(const Clock *clock)
{
    installed.store(clock ? clock : &systemClock, std::memory_order_release);
}
