#pragma once

#include <QDateTime>

// The one source of "now" for the whole program. Tests put a fake clock in its
// place so that hours and days of recording run in seconds.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // The same instant without a local-time conversion, which costs a look at
    // the time-zone file; for callers that only need to see time pass.
    virtual qint64 msecsSinceEpoch() const { return now().toMSecsSinceEpoch(); }
    // Time that only runs forward, whatever is done to the wall clock: a step
    // of now() against it is a clock that was set.
    virtual qint64 monotonicMs() const = 0;

    // The clock in force; the system clock unless a test installed another.
    static const Clock &current();
    static void install(const Clock *clock); // nullptr restores the system clock
};
