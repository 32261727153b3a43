#pragma once

#include "metrics/MetricsSettings.h"
#include "metrics/MetricsSnapshot.h"
#include "platform/TaskQueue.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

// Writes the program's metrics for node-exporter's textfile collector every
// IntervalMs: the snapshot is taken on the main thread, the file is written
// on a worker as a temporary file in the same folder renamed over
// FileName, so the collector never reads half a file. A folder that cannot
// be written is reported once; the writes go on and the end of the trouble
// is reported too. A write that still waits on the disk when the next is
// due lets that one go.
//
// Threads: construct, call and destroy on the main thread; the worker
// touches only the text and the folder it was handed.
class MetricsPublisher : public QObject
{
    Q_OBJECT
public:
    static constexpr int IntervalMs = 15000;
    static const QString FileName;

    using Source = std::function<MetricsSnapshot()>;

    explicit MetricsPublisher(Source source, TaskQueue::Mode tasks = TaskQueue::Mode::OwnThread,
                              QObject *parent = nullptr);
    ~MetricsPublisher() override;

    // Start-up: section [Metrics] of config.ini; what it says is logged.
    void load(const QString &configFile);
    void setSettings(const MetricsSettings &settings) { m_settings = settings; }
    // The file node-exporter reads; empty while off.
    QString filePath() const;

    // Writes now and every IntervalMs from now on.
    void start();
    // A clean exit: the writes stop and the file says airvault_up 0; waits for
    // that write at most `bound`.
    void finish(std::chrono::milliseconds bound);
    // Takes a snapshot and queues its write; public for tests.
    void publish();

    // Worker: writes `text` into `folder` as FileName through a temporary
    // file; the reason when it failed, else empty.
    static QString writeFile(const QString &folder, const QByteArray &text);

signals:
    void logLine(const QString &line);
    // A write ended; `ok` when the file was replaced.
    void written(bool ok);

private:
    void write(const MetricsSnapshot &snapshot);
    void writeEnded(const QString &error);

    Source m_source;
    MetricsSettings m_settings;
    QTimer m_timer;
    bool m_failing = false;
    QString m_version; // as last written, for the exit's file
    // Last, so it goes first: a write still under way ends before the rest.
    TaskQueue m_tasks;
};
