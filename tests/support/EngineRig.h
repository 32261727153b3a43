#pragma once

#include "recording/RecordingClock.h"
#include "support/EngineFixture.h"
#include "support/LoggerSetup.h"
#include "support/ManualClock.h"

// The shared engine fixture with its clock driven tick by tick by a manual
// clock, and two loggers on "Card 1" and "Card 2" with their devices
// initialised.
struct EngineRig : EngineFixture<>
{
    ManualClock clock;

    explicit EngineRig(const QDateTime &start)
        : clock(start)
    {
        for (int n = 1; n <= 2; ++n) {
            backend.devices.append({QStringLiteral("Card %1").arg(n), false, {}, false, false});
            setUpLogger(settings, n, QStringLiteral("Card %1").arg(n), folder.root() + QStringLiteral("rec%1").arg(n));
        }
        engine.InitAllDevices();
    }

    // Runs `count` ticks, the clock moving 45 ms before each.
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            clock.advanceMs(RecordingClock::IntervalMs);
            engine.clock().ClockTick();
        }
    }

    // Past the warm-up and the first comparison, which only takes the time.
    void warmUp() { tick(20); }

    void runSeconds(double seconds) { tick(int(seconds * 1000 / RecordingClock::IntervalMs)); }
};
