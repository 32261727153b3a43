#include "Clock.h"

#include <atomic>

namespace {

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 msecsSinceEpoch() const override { return QDateTime::currentMSecsSinceEpoch(); }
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
