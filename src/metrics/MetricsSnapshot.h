#pragma once

#include "recording/LoggerState.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// What the metrics file tells at one moment: plain values, taken on the main
// thread and written out on a worker. Counters count from the program's start.
struct MetricsSnapshot
{
    struct Logger
    {
        int number = 0;
        bool wanted = false;    // the operator or a schedule wants it recording
        bool recording = false; // its encoder runs
        LoggerState state = LoggerState::Idle;
        bool silent = false;
        std::uint64_t recordedSeconds = 0;
        std::uint64_t lostFrames = 0;
        std::uint64_t encoderRestarts = 0;
        std::optional<std::int64_t> fileClosedMs; // the last file it closed
        // Highest peaks since the previous snapshot, 0..32768; none without a reading.
        std::optional<std::uint32_t> peakLeft;
        std::optional<std::uint32_t> peakRight;
        // LUFS, while its file is measured and not silent: the latest
        // short-term (3 s) loudness, and the last whole minute's integrated.
        std::optional<double> shortTermLufs;
        std::optional<double> integratedLufs;
    };

    struct Disk
    {
        QString mountpoint;
        std::int64_t freeBytes = 0;
        std::optional<double> secondsLeft; // none until the files were seen growing
    };

    struct Alert
    {
        int logger = 0;
        QString kind; // the alert command's event name
    };

    bool up = true;
    QString version;
    QList<Logger> loggers;
    QList<Disk> disks;
    int databaseQueueRows = 0;
    bool databaseUp = false;
    int archivePendingFiles = 0;
    std::uint64_t archiveFailures = 0;
    std::uint64_t retentionDeletedFiles = 0;
    QList<Alert> alerts;
};
