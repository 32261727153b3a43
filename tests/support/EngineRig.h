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

    // Runs `count` ticks, the clock moving TickMs before each: more often
    // than the timer ticks, so no second goes by unseen whatever the phase.
    static constexpr int TickMs = 45;
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            clock.advanceMs(TickMs);
            engine.clock().ClockTick();
        }
    }

    // Past the first tick, which only takes the time.
    void warmUp() { tick(20); }

    void runSeconds(double seconds) { tick(int(seconds * 1000 / TickMs)); }
};
