#pragma once

#include "app/TAppSettings.h"
#include "recording/LoggerEngine.h"
#include "support/FakeAudioBackend.h"
#include "support/RecordingEventLog.h"
#include "support/TempProgramFolder.h"

#include <QCoreApplication>

// An engine over the backend in memory, its audio-server tasks run inline
// (or when the test says, deferred), in a temp program folder, with `Events`
// writing down what it reports. The encoders' status reports wait among the
// posted events until deliverReports() or the event loop hands them over.
template <class Events = RecordingEventLog>
struct EngineFixture
{
    TempProgramFolder folder;
    FakeAudioBackend backend;
    TAppSettings settings;
    Events events;
    LoggerEngine engine;

    explicit EngineFixture(TaskQueue::Mode tasks = TaskQueue::Mode::Inline)
        : engine{backend, settings, events, tasks}
    {
        events.attach(engine);
    }

    void deliverReports() { QCoreApplication::sendPostedEvents(&engine); }
};
