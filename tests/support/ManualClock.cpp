/*
 * Installs itself as the program's clock while it lives.
 */
#include "ManualClock.h"

ManualClock::ManualClock(const QDateTime &start)
    : m_now(start)
{
    Clock::install(this);
}

ManualClock::~ManualClock()
{
    Clock::install(nullptr);
}
