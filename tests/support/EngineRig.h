#pragma once

#include "app/TAppSettings.h"
#include "app/WindowMessages.h"
#include "recording/EncoderNotifyEvent.h"
#include "recording/LoggerEngine.h"
#include "recording/RecordingClock.h"
#include "support/FakeAudioBackend.h"
#include "support/LoggerSetup.h"
#include "support/ManualClock.h"
#include "support/RecordingEventLog.h"
#include "support/TempProgramFolder.h"

#include <QCoreApplication>

// An engine over the fake backend, its clock driven tick by tick by a manual
// clock, and two loggers on "Card 1" and "Card 2" with their devices
// initialised. Encoder reports reach the engine as they reach it from the window.
struct EngineRig
{
    // Hands the engine the encoder reports posted to the window.
    class ReportSink : public QObject
    {
    public:
        LoggerEngine *engine = nullptr;
        bool event(QEvent *e) override
        {
            if (int(e->type()) != MSG_ENCODER_NOTIFY || !engine)
                return QObject::event(e);
            const auto *notify = static_cast<EncoderNotifyEvent *>(e);
            engine->EncoderStatusMessage(notify->status(), notify->encoder());
            return true;
        }
    };

    TempProgramFolder folder;
    ManualClock clock;
    FakeAudioBackend backend;
    TAppSettings settings;
    RecordingEventLog events;
    ReportSink sink;
    LoggerEngine engine{backend, settings, events, &sink};

    explicit EngineRig(const QDateTime &start)
        : clock(start)
    {
        sink.engine = &engine;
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

    // Delivers the encoder reports the backend posted.
    void deliverReports() { QCoreApplication::sendPostedEvents(&sink); }
};
