#pragma once

#include "app/TAppSettings.h"
#include "metrics/MetricsSnapshot.h"

#include <array>
#include <cstdint>
#include <optional>

class AlertCoordinator;
class LoggerEngine;
class RecordKeeping;
class RecordingLog;

// Gathers what the metrics file tells from the objects that hold it, with
// cheap getters only, on the main thread; keeps the highest level peaks seen
// between two snapshots.
//
// Threads: main thread only.
class MetricsCollector
{
public:
    MetricsCollector(const TAppSettings &settings, const LoggerEngine &engine, const AlertCoordinator &alerts,
                     RecordingLog &recordingLog, const RecordKeeping &keeping);

    // Every level reading of a logger, 0..32768 per channel, as the clock takes them.
    void meter(int logger, int left, int right);
    // The present values; the peaks start again. With nothing queued, the
    // recording log is asked to look at the database.
    MetricsSnapshot snapshot();

private:
    struct Peak
    {
        std::optional<std::uint32_t> left;
        std::optional<std::uint32_t> right;
    };

    const TAppSettings &m_settings;
    const LoggerEngine &m_engine;
    const AlertCoordinator &m_alerts;
    RecordingLog &m_recordingLog;
    const RecordKeeping &m_keeping;
    std::array<Peak, LoggerCount> m_peaks;
};
