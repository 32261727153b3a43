#pragma once

#include "app/TAppSettings.h"
#include "app/WindowMessages.h"
#include "recording/EncoderNotifyEvent.h"
#include "recording/LoggerEngine.h"
#include "support/FakeAudioBackend.h"
#include "support/RecordingEventLog.h"
#include "support/TempProgramFolder.h"

#include <QCoreApplication>
#include <QList>
#include <QPair>

// An engine over the backend in memory, its audio-server tasks run inline
// (or when the test says, deferred), in a temp program folder, with `Events` writing down what it reports.
// The encoder reports posted to the window are collected; with `deliver`
// they reach the engine as they reach it from the program.
template <class Events = RecordingEventLog>
struct EngineFixture
{
    class ReportSink : public QObject
    {
    public:
        LoggerEngine *engine = nullptr;
        bool deliver = true;
        QList<QPair<int, AudioBackend::Handle>> reports;
        bool event(QEvent *e) override
        {
            if (int(e->type()) != MSG_ENCODER_NOTIFY)
                return QObject::event(e);
            const auto *notify = static_cast<EncoderNotifyEvent *>(e);
            reports.append({notify->status(), notify->encoder()});
            if (deliver && engine)
                engine->EncoderStatusMessage(notify->status(), notify->encoder());
            return true;
        }
    };

    TempProgramFolder folder;
    FakeAudioBackend backend;
    TAppSettings settings;
    Events events;
    ReportSink sink;
    LoggerEngine engine;

    explicit EngineFixture(TaskQueue::Mode tasks = TaskQueue::Mode::Inline)
        : engine{backend, settings, events, &sink, tasks}
    {
        sink.engine = &engine;
    }

    // Delivers the encoder reports the backend posted.
    void deliverReports() { QCoreApplication::sendPostedEvents(&sink); }
};
