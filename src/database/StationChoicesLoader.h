#pragma once

#include "database/StationChoices.h"
#include "platform/TaskQueue.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Reads the station choices on a worker of its own, through a connection of
// its own (section "Connection" of `configFile`), so a dialog that lists them
// opens at once however the server answers, and the clock never waits on it.
//
// Thread rules: construct, call and destroy on the main thread; the answer
// comes back there.
class StationChoicesLoader
{
public:
    // What a load gives: the lists, or nothing when the server did not give them.
    using Result = std::optional<StationChoices>;
    using Done = std::function<void(const Result &)>;

    // A frozen server holds a load this long at most, and so the program's end.
    static constexpr int ReadSeconds = 5;

    StationChoicesLoader(QString configFile, TaskQueue::Mode mode = TaskQueue::Mode::OwnThread);

    // `done` runs on the main thread unless `context` is gone by then.
    void load(QObject *context, Done done);

private:
    const QString m_configFile;
    TaskQueue m_tasks;
};
