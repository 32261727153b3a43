#pragma once

#include "retention/ArchiveQueue.h"
#include "retention/ClockWatch.h"
#include "retention/ExternalArchiveRunner.h"
#include "retention/LedgerFileIndex.h"
#include "retention/RetentionLogger.h"
#include "retention/RetentionService.h"
#include "retention/RetentionSettings.h"

#include <QObject>

struct LedgerLine;
class LoggerEngine;
struct TAppSettings;

// Retention, the disk guard and the archive as the running program drives
// them: settings at start-up and from the dialog, the archive's catch-up
// before the loggers record, a pass after each hourly cut, the guard once a
// minute, and each closed file handed to the archive. Nothing is deleted
// while the clock is in doubt. The work itself runs on the retention and
// archive threads; every call returns at once.
//
// Threads: main thread only.
class RecordKeeping : public QObject
{
    Q_OBJECT
public:
    // `stateFile`: where the archive keeps what waits across restarts.
    RecordKeeping(const TAppSettings &settings, const LoggerEngine &engine, const QString &stateFile);

    // Start-up: [Retention] and [Archive] of config.ini; what was read wrong is logged.
    void load(const QString &configFile);
    void setSettings(const RetentionSettings &settings);
    // Before the loggers record: the clock is judged against the ledgers, and
    // files closed while the program was down join the archive.
    void resume();
    void afterCut();
    void everyMinute();
    // A file's close line was written.
    void fileClosed(const LedgerLine &close, const QString &recordFolder);

    const ClockWatch::Status &clockStatus() const { return m_clock.status(); }
    // For the station's monitoring: files waiting for the archive, archive
    // commands that failed and recordings deleted since the start.
    int archiveWaiting() const { return m_archive.waiting(); }
    std::uint64_t archiveFailures() const { return m_archive.failures(); }
    std::uint64_t deletedFiles() const { return m_retention.deletedFiles(); }
    // The operator says the clock is right.
    void confirmClock();

signals:
    void logLine(const QString &line);
    // The clock came into doubt or was trusted again; `byOperator` when confirmed.
    void clockChanged(const ClockWatch::Status &status, bool byOperator);

private:
    QList<RetentionLogger> loggers() const;
    // False while the clock is in doubt.
    bool clockTrusted();
    void report(ClockWatch::Change change, bool byOperator);

    const TAppSettings &m_settings;
    const LoggerEngine &m_engine;
    RetentionSettings m_retentionSettings;
    ClockWatch m_clock;
    LedgerFileIndex m_index;
    ExternalArchiveRunner m_runner;
    ArchiveQueue m_archive;
    // Last, so it goes first: a pass that runs still sees the archive and the index.
    RetentionService m_retention;
};
