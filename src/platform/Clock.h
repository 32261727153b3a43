#pragma once

#include <QDateTime>

// The one source of "now" for the whole program. Tests put a fake clock in its
// place so that hours and days of recording run in seconds.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The clock in force; the system clock unless a test installed another.
    static const Clock &current();
    static void install(const Clock *clock); // nullptr restores the system clock
};
